#include "core/round_to_decimals.h"

#include <cfenv>
#include <cmath>

namespace core {

double RoundToDecimals(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    const double scaled = value * scale;
    // Beyond 2^53 a double holds no fraction: there is nothing to round, and scaling back is exact
    // enough. Below, the whole number fits a 64-bit integer with room to spare.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0)
        return value;
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const auto whole = static_cast<long long>(std::nearbyint(scaled));
    std::fesetround(previous);
    return static_cast<double>(whole) / scale;
}

}  // namespace core
