#pragma once
// The block format of the alphanumeric paging protocol spoken to paging terminals: a block is
// STX, fields each ended by CR, an end mark, a three-character checksum and CR. Texts are 7-bit
// printable characters; other characters are escaped or replaced before they go into a field.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pager::tap {

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char ETB = 0x17;
inline constexpr char SUB = 0x1A;
inline constexpr char ESC = 0x1B;
inline constexpr char RS = 0x1E;
inline constexpr char US = 0x1F;
inline constexpr char CR = 0x0D;

// The longest block a terminal must accept, from STX to the closing CR.
inline constexpr std::size_t kMaxBlockLength = 250;

// The three checksum characters of a block: the sum of the 7-bit values of every character from
// STX through the end mark, its low twelve bits split into three nibbles, each added to '0'.
std::string checksum(std::string_view blockWithoutChecksum);

// A field text as the terminal takes it (input is UTF-8): a line break (CR, LF or CR LF) becomes
// one blank, so a field never ends early; other control characters are sent as SUB followed by
// the character plus 0x40; DEL and each character outside 7-bit ASCII become '?'.
std::string escapeField(std::string_view utf8Text);

// One complete block of the given (already escaped) fields, closed by ETX and its checksum.
std::string block(const std::vector<std::string>& fields);

// Splits an escaped message into pieces of at most `maxChars` characters, never between SUB and
// the character it escapes. An empty message gives one empty piece.
std::vector<std::string> splitMessage(std::string_view escaped, std::size_t maxChars);

// The most message characters one block can carry next to a pager ID of this (escaped) length.
std::size_t messageRoom(std::size_t escapedPagerIdLength);

}  // namespace pager::tap
