#include "agent/speed_tables.h"

#include <array>
#include <utility>

namespace agent {

namespace {

// Rows of (lowest loop time, MHz), slowest first; a time below every row gives the last MHz.
template <std::size_t N>
int lookUp(const std::array<std::pair<std::uint32_t, int>, N>& rows, int fastest, std::uint32_t loopTime) {
    for (const auto& [from, mhz] : rows) {
        if (loopTime >= from) {
            return mhz;
        }
    }
    return fastest;
}

}  // namespace

int pentiumMhz(std::uint32_t loopTime) {
    static constexpr std::array<std::pair<std::uint32_t, int>, 10> rows{{{1100, 60},
                                                                         {1000, 66},
                                                                         {850, 75},
                                                                         {740, 90},
                                                                         {650, 100},
                                                                         {536, 120},
                                                                         {525, 133},
                                                                         {485, 150},
                                                                         {416, 166},
                                                                         {405, 180}}};
    return lookUp(rows, 200, loopTime);
}

int roamscanMhz(std::uint32_t loopTime) {
    static constexpr std::array<std::pair<std::uint32_t, int>, 7> rows{
        {{3201, 25}, {2701, 33}, {2301, 40}, {1891, 50}, {1790, 66}, {1550, 75}, {1400, 100}}};
    return lookUp(rows, 120, loopTime);
}

int nodescanMhz(std::uint32_t loopTime) {
    static constexpr std::array<std::pair<std::uint32_t, int>, 7> rows{
        {{3501, 25}, {3000, 33}, {2500, 40}, {1750, 50}, {1600, 66}, {1350, 75}, {1200, 100}}};
    return lookUp(rows, 120, loopTime);
}

}  // namespace agent
