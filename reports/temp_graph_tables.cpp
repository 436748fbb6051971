#include "reports/temp_graph_tables.h"

#include <QFile>

#include "platform/xbase/file_names.h"

namespace reports {

QString NewTempTableName() {
    for (int n = 1;; ++n) {
        const QString name = QString::number(n) + QStringLiteral(".dbf");
        if (!xbase::fileExists(name.toStdString()))
            return name;
    }
}

QString copyGraphTemplate(const QString& templateName) {
    const auto source = xbase::resolvePath(templateName.toStdString());
    if (!QFile::exists(QString::fromStdString(source.string())))
        return {};
    const QString target = NewTempTableName();
    // QFile::copy refuses an existing target and writes to a scratch file first.
    if (!QFile::copy(QString::fromStdString(source.string()), target))
        return {};
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return target;
}

void removeTempTable(const QString& name) {
    if (!name.isEmpty())
        QFile::remove(name);
}

}  // namespace reports
