#pragma once

namespace core {

// Rounds `value` to `decimals` places (a count of 0 or less rounds to a whole number). Halves go
// to the even neighbour. Amounts of any size are rounded; values too large to carry a fraction
// come back unchanged, as do NaN and infinities.
double RoundToDecimals(double value, int decimals);

}  // namespace core
