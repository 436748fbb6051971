/*
 * Converts between table bytes and QString one byte to one character, using the engine's DOS 437
 * or Windows 1252 tables.
 */
#include "platform/data/code_page.h"

#include "platform/xbase/code_page.h"

namespace data {

CodePage codePageFromMark(unsigned char mark) {
    // Any mark the engine does not recognise as DOS 437 is read as Windows 1252.
    return xbase::isDos437(mark) ? CodePage::Dos437 : CodePage::Windows1252;
}

QString decodeText(std::string_view bytes, CodePage page) {
    const bool dos437 = page == CodePage::Dos437;
    // The string has one character per byte and every slot is filled by the loop.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes)
        *out++ = QChar(xbase::unicodeOf(static_cast<unsigned char>(c), dos437));
    return text;
}

QByteArray encodeText(const QString& text, CodePage page) {
    const bool dos437 = page == CodePage::Dos437;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const int b = xbase::byteOf(ch.unicode(), dos437);
        // A character with no byte in the code page becomes '?', so the output has one byte per
        // UTF-16 unit of the text.
        bytes.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return bytes;
}

}  // namespace data
