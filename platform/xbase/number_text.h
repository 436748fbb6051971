#pragma once
// Numbers as the fields store them: right-aligned decimal text with "." whatever the user's locale.
// For the engine and the readers over it.

#include <string_view>

namespace xbase {

// Parses the leading number of `text` after blanks (as VAL() does); 0 when there is none.
double parseNumber(std::string_view text);

// Writes `n` right-aligned in `width` characters with `decimals` places into `out`. Returns false when it
// does not fit (out is then left as asterisks).
bool formatNumber(double n, int width, int decimals, char* out);

}  // namespace xbase
