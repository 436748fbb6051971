#pragma once
// Text of the tables is stored in Windows-1252; these convert it for code that reads or writes tables
// without the data-set layer (settings readers, vkinit).

#include <QString>
#include <string>
#include <string_view>

namespace core {

QString fromWindows1252(std::string_view bytes);
// Characters Windows-1252 lacks become "?".
std::string toWindows1252(const QString& text);

}  // namespace core
