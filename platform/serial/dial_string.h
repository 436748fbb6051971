#pragma once
// The characters of a stored telephone number that may reach a modem. Every user of a modem
// (the telephone dialer, the pager) builds its dial commands from this filter only, so that no
// stored text can smuggle a further modem command onto the line.

#include <string>
#include <string_view>

namespace serial {

// Keeps digits, * # , W P T ! @ and the blanks, dashes and parentheses a modem ignores; drops
// everything else (a line break above all, which would let the rest of the text run as a further
// modem command). The text is taken byte by byte: no byte of a multi-byte character is kept.
std::string dialCharacters(std::string_view number);

}  // namespace serial
