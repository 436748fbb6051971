#pragma once
// Index keys as stored: fixed-length byte strings that compare with memcmp in the order the values
// sort. Character keys are the text padded with blanks; numbers and dates are IEEE doubles turned so
// their bytes sort by value; logicals are "T" or "F". Descending tags store the same keys and are read
// backwards.

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase::cdx {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

// The byte trailing runs of which leaf nodes leave out: blanks in character keys, zero bytes otherwise.
inline uint8_t padByte(KeyType t) {
    return t == KeyType::Character ? ' ' : 0;
}

// The stored key length of each non-character type.
inline constexpr int kNumericKeyLen = 8;
inline constexpr int kLogicalKeyLen = 1;

std::string encodeCharacter(std::string_view text, int keyLen);  // truncated or blank-padded
std::string encodeNumber(double value);
std::string encodeDate(int32_t julianDay);  // 0, the empty date, sorts first
std::string encodeLogical(bool value);

double decodeNumber(std::string_view key);  // inverse of encodeNumber; 0 for a key of the wrong size

}  // namespace xbase::cdx
