#include "core/captured_text.h"

#include <QStringDecoder>

#include "core/rich_text.h"
#include "platform/data/code_page.h"

namespace core {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);  // converts now; the result is only checked
    return !decoder.hasError() && !decoded.isNull();
}

bool hasNonAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

CapturedText decodeCaptured(const QByteArray& bytes) {
    CapturedText result;
    if (isRichText(bytes)) {
        result.format.kind = CapturedFormat::Kind::RichText;
        result.text = richTextToPlain(bytes);
        return result;
    }
    QByteArray body = bytes;
    if (body.startsWith(kUtf8Bom)) {
        result.format.byteOrderMark = true;
        body.remove(0, kUtf8Bom.size());
    }
    if (result.format.byteOrderMark || (hasNonAscii(body) && isValidUtf8(body))) {
        result.format.encoding = CapturedFormat::Encoding::Utf8;
        result.text = QString::fromUtf8(body);
    } else {
        // Workstation files are Windows text; every byte maps to a character and back.
        result.text = data::decodeText(std::string_view(body.constData(), size_t(body.size())),
                                       data::CodePage::Windows1252);
    }
    result.format.crlf = result.text.contains(QStringLiteral("\r\n"));
    if (result.format.crlf)
        result.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QByteArray encodeCaptured(const QString& text, const CapturedFormat& format) {
    if (format.kind == CapturedFormat::Kind::RichText)
        return plainToRichText(text);
    QString lines = text;
    if (format.crlf) {
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    }
    if (format.encoding == CapturedFormat::Encoding::Utf8)
        return (format.byteOrderMark ? kUtf8Bom : QByteArray()) + lines.toUtf8();
    return data::encodeText(lines, data::CodePage::Windows1252);
}

}  // namespace core
