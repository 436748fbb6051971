#include <gtest/gtest.h>

#include "platform/report/value_format.h"

using namespace report;

TEST(ValueFormat, PrintsAsTheFormatSays) {
    struct Case {
        Value value;
        const char* format;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {Value::ofNumber(113.25), "$#,##0.00", -1, "$113.25"},
        {Value::ofNumber(1234567.5), "#,##0.00", -1, "1,234,567.50"},
        {Value::ofNumber(-1234.5), "$#,##0.00", -1, "-$1,234.50"},
        {Value::ofNumber(-0.001), "0.00", -1, "0.00"},
        {Value::ofNumber(8.25), "%##0.000", -1, "%8.250"},
        {Value::ofNumber(12), "0", -1, "12"},
        {Value::ofNumber(2.5), "", -1, "2.50"},
        {Value::ofNumber(12), "", -1, "12"},
        {Value::ofNumber(1.5), "", 3, "1.500"},
        {Value::ofDate(QDate(1997, 3, 9)), "", -1, "03/09/1997"},
        {Value::ofDate(QDate(1997, 3, 9)), "mm/dd/yy", -1, "03/09/97"},
        {Value::ofDate(QDate()), "mm/dd/yyyy", -1, ""},
        {Value::ofBoolean(true), "", -1, "Yes"},
        {Value::ofBoolean(false), "T/F", -1, "F"},
        {Value::ofString("As is"), "0.00", -1, "As is"},
        {Value{}, "0.00", -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.value, c.format, c.decimals), c.text) << c.format << " -> " << c.text;
}
