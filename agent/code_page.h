#pragma once
// File names as the program list stores them: in the tables' single-byte code page (Windows-1252).

#include <string>
#include <string_view>

namespace agent {

// UTF-8 text (the file system's names) to Windows-1252. A character the code page lacks, a byte that
// is not valid UTF-8 and every control character (which could end or forge a line) become "?".
std::string toTableCodePage(std::string_view utf8);

}  // namespace agent
