#pragma once
// Text in tables is stored as single bytes in the table's code page; the program works in Unicode.
// The code page byte of the table header says which: Windows-1252 (new tables) or DOS 437.

#include <QByteArray>
#include <QString>
#include <string_view>

namespace data {

enum class CodePage { Windows1252, Dos437 };

// The code page a header's code-page mark stands for: 0x01 is DOS 437; 0x03 and anything we do not
// know (including 0, no mark) are read as Windows-1252.
CodePage codePageFromMark(unsigned char mark);

QString decodeText(std::string_view bytes, CodePage page);
// Characters the code page cannot hold become '?'.
QByteArray encodeText(const QString& text, CodePage page);

}  // namespace data
