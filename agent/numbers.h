#pragma once
// Unit conversions of the hardware record.

#include <cstdint>

namespace agent {

// value / divisor rounded to the nearest whole number, halves to the even one.
inline std::uint64_t divideRoundingHalfEven(std::uint64_t value, std::uint64_t divisor) {
    std::uint64_t quotient = value / divisor;
    const std::uint64_t remainder = value % divisor;
    const std::uint64_t twice = remainder * 2;  // remainder < divisor, far below 2^63 for our divisors
    if (twice > divisor || (twice == divisor && quotient % 2 == 1)) {
        ++quotient;
    }
    return quotient;
}

inline std::uint64_t megabytes(std::uint64_t bytes) {
    return divideRoundingHalfEven(bytes, 1000000);
}

}  // namespace agent
