#include "core/audit_file_names.h"

#include <QDir>

#include "platform/xbase/file_names.h"

namespace core {

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') ||
            ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    }
    return true;
}

std::optional<QString> capturedFileName(qint64 wsNum, int index) {
    if (wsNum < 0 || index < 1 || index > kCapturedFileCount)
        return std::nullopt;
    const QString name = QStringLiteral("%1.F%2").arg(wsNum).arg(index);
    return isPlainFileName(name) ? std::optional<QString>(name) : std::nullopt;
}

std::optional<QString> programListFileName(qint64 wsNum) {
    if (wsNum < 0)
        return std::nullopt;
    const QString name = QStringLiteral("FI%1.dbf").arg(wsNum);
    return isPlainFileName(name) ? std::optional<QString>(name) : std::nullopt;
}

QString auditDataFilePath(const QString& name, const QString& dataDirectory) {
    if (!isPlainFileName(name))
        return {};
    const QString base = dataDirectory.isEmpty() ? QStringLiteral(".") : dataDirectory;
    const QString wanted =
        base + QLatin1Char('/') + QLatin1String(kAuditDataDirectory) + QLatin1Char('/') + name;
    return QString::fromStdString(xbase::resolvePath(wanted.toStdString()).string());
}

}  // namespace core
