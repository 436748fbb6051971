#pragma once
// File names as the program list stores them: in the tables' single-byte code page (Windows-1252).

#include <string>
#include <string_view>

namespace agent {

// UTF-8 text (the file system's names) to Windows-1252. A character the code page lacks, a byte that
// is not valid UTF-8 and every control character (which could end or forge a line) become "?".
std::string toTableCodePage(std::string_view utf8);

// A registry text as a character field stores it. A REGEDIT4 file saved as UTF-8 (by an editor, or
// written on this system) holds "J\xC3\xBCrgen" where an export from the workstation holds the code
// page's "J\xFCrgen": text that is valid UTF-8 with characters beyond ASCII is converted, any other
// is taken to be in the code page already.
std::string registryTextToTableCodePage(std::string text);

}  // namespace agent
