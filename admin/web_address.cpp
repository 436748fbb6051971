#include "admin/web_address.h"

#include <QRegularExpression>
#include <QUrl>

namespace admin {

std::optional<QString> webAddress(const QString& typed) {
    const QString text = typed.trimmed();
    static const QRegularExpression web(QStringLiteral("^https?://"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (web.match(text).hasMatch()) {
        const QUrl url(text);
        if (url.isValid() && !url.host().isEmpty())
            return text;
        return std::nullopt;
    }
    // Labels separated by dots, an optional port, then a path, query or fragment: a host, never a
    // file name ("/etc", "C:\x", "..\x") nor another scheme ("file:", "mailto:").
    static const QRegularExpression host(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+"
        "(?::[0-9]{1,5})?(?:[/?#][^\\\\]*)?$"));
    if (!host.match(text).hasMatch())
        return std::nullopt;
    const QString address = QStringLiteral("http://") + text;
    if (!QUrl(address).isValid())
        return std::nullopt;
    return address;
}

}  // namespace admin
