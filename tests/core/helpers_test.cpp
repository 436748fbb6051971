#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "core/format_float.h"
#include "core/round_to_decimals.h"
#include "core/text_helpers.h"

namespace {

TEST(TrimBlanks, RemovesOnlySpacesAtBothEnds) {
    const struct {
        QString in, out;
    } cases[] = {
        {"   ", ""},     {"", ""},       {"  Smith  ", "Smith"}, {"a b", "a b"}, {"\tTabbed ", "\tTabbed"},
        {" x\t", "x\t"}, {" \n ", "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::TrimBlanks(c.in), c.out) << c.in.toStdString();
}

TEST(StripTrailingBackslash, RemovesOneTrailingSeparator) {
    const struct {
        QString in, out;
    } cases[] = {
        {"C:\\AUDIT\\", "C:\\AUDIT"},
        {"C:\\AUDIT\\\\", "C:\\AUDIT\\"},
        {"/media/floppy/", "/media/floppy"},
        {"/", ""},
        {"", ""},
        {"C:\\AUDIT", "C:\\AUDIT"},
        {"\\\\", "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::StripTrailingBackslash(c.in), c.out) << c.in.toStdString();
}

TEST(RoundToDecimals, RoundsHalvesToEvenAtTheGivenScale) {
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.5, 0, 2},
        {3.5, 0, 4},
        {-2.5, 0, -2},
        {-3.5, 0, -4},
        {2.4, 0, 2},
        {2.6, 0, 3},
        {7.5, -2, 8},  // no decimals: a whole number, not hundreds
        {1.25, 1, 1.2},
        {1.75, 1, 1.8},
        {1234.5678, 2, 1234.57},
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {10.0, 2, 10.0},
        {-0.004, 2, 0.0},
        {21474836.47, 2, 21474836.47},
        {21474836.48, 2, 21474836.48},   // beyond what a 32-bit whole number holds
        {50000000.125, 2, 50000000.12},  // half to even above that limit too
        {99999999999.994, 2, 99999999999.99},
        {-50000000.375, 2, -50000000.38},
        {1e300, 2, 1e300},  // too large to have a fraction: unchanged
        {0.0, 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(core::RoundToDecimals(c.value, c.decimals), c.expected)
            << c.value << " to " << c.decimals;
    }
    EXPECT_TRUE(std::isnan(core::RoundToDecimals(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(core::RoundToDecimals(std::numeric_limits<double>::infinity(), 2),
              std::numeric_limits<double>::infinity());
}

TEST(FormatFloat, FollowsThePicture) {
    const struct {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"$,0.00;($,0.00)", 1234.5, "$1,234.50"},
        {"$,0.00;($,0.00)", -1234.5, "($1,234.50)"},
        {"$,0.00;($,0.00)", 0, "$0.00"},
        {"$,0.00;($,0.00)", 1234567.891, "$1,234,567.89"},
        {"$,0.00;($,0.00)", 0.005, "$0.01"},
        {"$,0.00;($,0.00)", 2.675, "$2.68"},
        {"$,0.00;($,0.00)", 999.999, "$1,000.00"},
        {"0", 12, "12"},
        {"0", 12.5, "13"},
        {"0", 0, "0"},
        {"0", -7, "-7"},
        {"0.00", 12.5, "12.50"},
        {"0.00", -0.001, "0.00"},
        {"#,##0.00", 1000000, "1,000,000.00"},
        {"#.##", 0.5, ".5"},
        {"#.##", 3, "3"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.257, "1.26"},
        {"000", 7, "007"},
        {"000-000", 123456, "123-456"},
        {".00", 12.5, "12.50"},
        {"0.00;;\"nil\"", 0, "nil"},
        {"0.00;;Zero", 0.001, "Zero"},
        {"0.00;(0.00)", -3, "(3.00)"},
        {"'#'0", 5, "#5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::FormatFloat(c.format, c.value).toStdString(), c.expected)
            << c.format << " " << c.value;
    }
}

TEST(FormatFloat, IgnoresTheDesktopLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        std::setlocale(LC_ALL, name);  // may be missing: then the C locale stays, still a valid check
        EXPECT_EQ(core::FormatFloat("$,0.00;($,0.00)", 12345.5).toStdString(), "$12,345.50") << name;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
