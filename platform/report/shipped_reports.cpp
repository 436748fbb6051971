#include "platform/report/shipped_reports.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "platform/report/value.h"

namespace report {

QStringList shippedReportNames() {
    return {QStringLiteral("WO.RPT"),       QStringLiteral("PO.RPT"),      QStringLiteral("WOSTATUS.RPT"),
            QStringLiteral("WOASSIGN.RPT"), QStringLiteral("WOCOMPL.RPT"), QStringLiteral("WSLIST.RPT"),
            QStringLiteral("POLIST.RPT"),   QStringLiteral("PORECV.RPT")};
}

QByteArray shippedReport(const QString& name) {
    if (!shippedReportNames().contains(name))
        return {};
    QFile file(QStringLiteral(":/report/shipped/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeShippedReports(const QString& directory) {
    for (const QString& name : shippedReportNames()) {
        const QByteArray bytes = shippedReport(name);
        const QString path = QDir(directory).absoluteFilePath(name);
        QSaveFile file(path);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit())
            throw Error(QStringLiteral("File %1 could not be written: %2").arg(path, file.errorString()));
    }
}

}  // namespace report
