#include <gtest/gtest.h>

#include <cmath>

#include "platform/xbase/date.h"
#include "platform/xbase/quoting.h"

namespace xbase {
namespace {

TEST(Date, CtodReadsTwoAndFourDigitYearsWithAWindow) {
    const std::pair<const char*, const char*> cases[] = {
        {"12/31/99", "19991231"},   {"01/01/00", "20000101"},   {"06/15/49", "20490615"},
        {"06/15/50", "19500615"},   {"12/31/1999", "19991231"}, {"2/3/2005", "20050203"},
        {"02/29/2000", "20000229"}, {"02/29/1900", "        "}, {"13/01/99", "        "},
        {"", "        "},           {"  /  /  ", "        "},   {"ab/cd/ef", "        "},
    };
    for (const auto& [text, dtos] : cases)
        EXPECT_EQ(Date::fromCtod(text).dtos(), dtos) << text;
}

TEST(Date, DtosRoundTripAndDtoc) {
    auto d = Date::fromDtos("20011231");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year(), 2001);
    EXPECT_EQ(d->dtoc(false), "12/31/01");
    EXPECT_EQ(d->dtoc(true), "12/31/2001");
    EXPECT_TRUE(Date::fromDtos("        ")->empty());
    EXPECT_FALSE(Date::fromDtos("2001123x"));
    EXPECT_FALSE(Date::fromDtos("20010230"));
    EXPECT_LT(*Date::fromDtos("19991231"), *Date::fromDtos("20000101"));
    EXPECT_LT(Date(), *Date::fromDtos("00010101"));
}

TEST(Quoting, PicksTheDelimiterTheTextAllows) {
    EXPECT_EQ(quoteString("HELP"), "\"HELP\"");
    EXPECT_EQ(quoteString("SAY \"HI\""), "'SAY \"HI\"'");
    EXPECT_EQ(quoteString("O'Brien \"x\""), "[O'Brien \"x\"]");
    EXPECT_EQ(quoteString("a\"b'c]d"), std::nullopt);
    EXPECT_EQ(stringCondition("UPPER(DEPT_NUM)", "=", "help", true), "UPPER(DEPT_NUM) = UPPER(\"help\")");
    EXPECT_EQ(stringCondition("NAME", "=", "x\"y'z]", false), ".F.");
}

TEST(Quoting, DateLiteralAlwaysHasFourDigitYears) {
    EXPECT_EQ(dateLiteral(*Date::fromYmd(1999, 12, 31)), "CTOD(\"12/31/1999\")");
    EXPECT_EQ(dateLiteral(*Date::fromYmd(2003, 1, 2)), "CTOD(\"01/02/2003\")");
    EXPECT_EQ(dateLiteral(Date()), "CTOD(\"\")");
    EXPECT_EQ(numberLiteral(999999), "999999");
    EXPECT_EQ(numberLiteral(-12.5), "-12.5");
}

}  // namespace
}  // namespace xbase

#include "platform/xbase/number_text.h"

namespace xbase {
namespace {

TEST(NumberText, FieldsHoldRoundedRightAlignedNumbers) {
    const std::tuple<double, int, int, const char*> cases[] = {
        {0, 6, 0, "     0"},
        {12.5, 6, 0, "    13"},
        {-12.5, 6, 0, "   -13"},
        {0.5, 6, 2, "  0.50"},
        {1.005, 6, 2, "  1.01"},
        {-0.001, 6, 2, "  0.00"},
        {999999, 6, 0, "999999"},
        {1e6, 6, 0, "******"},
        {-99999, 6, 0, "-99999"},
        {-999999, 6, 0, "******"},
        {123.456, 10, 3, "   123.456"},
        {1e19, 20, 0, "10000000000000000000"},
        {1e300, 20, 0, "********************"},
    };
    for (const auto& [n, w, d, expected] : cases) {
        char out[32] = {};
        bool fits = formatNumber(n, w, d, out);
        EXPECT_EQ(std::string(out, size_t(w)), expected) << n;
        EXPECT_EQ(fits, expected[0] != '*' || w == 0) << n;
        if (fits) {
            EXPECT_NEAR(parseNumber(std::string_view(out, size_t(w))), n, 0.5 * std::pow(10.0, -d) + 1e-9)
                << n;
        }
    }
    EXPECT_EQ(parseNumber("  -12.50 "), -12.5);
    EXPECT_EQ(parseNumber("      "), 0);
    EXPECT_EQ(parseNumber("abc"), 0);
}

}  // namespace
}  // namespace xbase
