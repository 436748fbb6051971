#include "admin/password_values.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "core/password.h"
#include "platform/data/code_page.h"
#include "platform/xbase/table.h"

namespace admin {

bool holdsPasswords(const QString& tableFile, const QString& field) {
    return QFileInfo(tableFile).fileName().compare(QLatin1String("STAF.DBF"), Qt::CaseInsensitive) == 0 &&
           field.trimmed().compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0;
}

std::function<void(std::span<char> record)> passwordHasher(const xbase::Table& destination) {
    if (!holdsPasswords(QString::fromStdString(destination.path().filename().string()),
                        QStringLiteral("PASSWORD")))
        return {};
    const auto& header = destination.header();
    const int index = header.fieldIndex("PASSWORD");
    if (index < 0 || header.fields[size_t(index)].type != 'C')
        return {};
    const xbase::FieldDescriptor field = header.fields[size_t(index)];
    const data::CodePage page = data::codePageFromMark(header.codePage);
    return [field, page](std::span<char> record) {
        char* value = record.data() + field.offset;
        const QString stored = data::decodeText(std::string_view(value, size_t(field.width)), page);
        QString clear = stored;
        while (clear.endsWith(QLatin1Char(' ')))
            clear.chop(1);
        if (clear.isEmpty() || core::isPasswordHash(clear))
            return;
        const QByteArray hashed = data::encodeText(core::hashPassword(clear), page);
        std::memset(value, ' ', size_t(field.width));
        std::memcpy(value, hashed.constData(), std::min(size_t(hashed.size()), size_t(field.width)));
    };
}

}  // namespace admin
