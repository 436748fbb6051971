#include "platform/xbase/cdx_key.h"

#include <bit>
#include <cstring>

namespace xbase::cdx {

std::string encodeCharacter(std::string_view text, int keyLen) {
    std::string key(size_t(keyLen), ' ');
    std::memcpy(key.data(), text.data(), std::min(text.size(), key.size()));
    return key;
}

std::string encodeNumber(double value) {
    if (value == 0)
        value = 0;  // -0.0 and +0.0 are one key
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Positive numbers: set the sign bit so they follow all negatives. Negative numbers: invert every
    // bit so a larger magnitude gives a smaller key.
    bits = (bits >> 63) ? ~bits : (bits | (uint64_t(1) << 63));
    std::string key(kNumericKeyLen, '\0');
    for (int i = 0; i < 8; ++i)
        key[size_t(i)] = char(uint8_t(bits >> (56 - 8 * i)));
    return key;
}

double decodeNumber(std::string_view key) {
    if (key.size() != kNumericKeyLen)
        return 0;
    uint64_t bits = 0;
    for (unsigned char c : key)
        bits = (bits << 8) | c;
    bits = (bits >> 63) ? (bits & ~(uint64_t(1) << 63)) : ~bits;
    return std::bit_cast<double>(bits);
}

std::string encodeDate(int32_t julianDay) {
    return encodeNumber(double(julianDay));
}

std::string encodeLogical(bool value) {
    return value ? "T" : "F";
}

}  // namespace xbase::cdx
