#include <gtest/gtest.h>

#include <map>

#include "platform/report/formula.h"

using namespace report;

namespace {

// One row of fields named Alias.FIELD, each with its value (and so its type).
class FixtureScope : public FormulaScope, public FormulaRow {
public:
    explicit FixtureScope(std::vector<std::pair<QString, Value>> fields) : fields_(std::move(fields)) {}
    std::optional<Binding> field(const QString& alias, const QString& field) override {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].first.compare(alias + "." + field, Qt::CaseInsensitive) == 0)
                return Binding{int(i), declaredType(i)};
        return std::nullopt;
    }
    std::optional<Binding> formulaField(const QString& name) override {
        if (name.compare("Double", Qt::CaseInsensitive) == 0)
            return Binding{0, ValueType::Number};
        return std::nullopt;
    }
    Value field(int index) const override { return fields_.at(size_t(index)).second; }
    Value formulaField(int) const override { return Value::ofNumber(2 * fields_[0].second.number); }
    void set(int index, Value v) { fields_[size_t(index)].second = std::move(v); }

private:
    ValueType declaredType(size_t i) const {
        // A null stands for a missing linked record of a text field.
        return fields_[i].second.isNull() ? ValueType::String : fields_[i].second.type;
    }
    std::vector<std::pair<QString, Value>> fields_;
};

FixtureScope sampleRow() {
    return FixtureScope({
        {"Tasks.WO_NUM", Value::ofNumber(12)},
        {"Tasks.COMPLETED", Value::ofDate(QDate(1997, 3, 31))},
        {"Tasks.DUEDATE", Value::ofDate(QDate())},
        {"Tasks.TASK", Value::ofString("Printer says \"PC LOAD LETTER\"")},
        {"Purchase.PONUM", Value::ofString("PO-7")},
        {"Purchase.TOTAL", Value::ofNumber(113.25)},
        {"Tasks.FT", Value::ofBoolean(true)},
        {"POItem.PRODUCT", Value{}},
    });
}

}  // namespace

TEST(Formula, SelectsAsWritten) {
    struct Case {
        const char* formula;
        bool selected;
    };
    const Case cases[] = {
        {"{Tasks.wo_num} = 12", true},
        {"{tasks.WO_NUM} = 13", false},
        {"{Tasks.wo_num} = 12.0", true},
        {"{Purchase.Ponum}=\"PO-7\"", true},
        {"{Purchase.Ponum}='PO-7'", true},
        {"{Purchase.Ponum}=\"po-7\"", false},
        {"{Tasks.TASK} = \"Printer says \"\"PC LOAD LETTER\"\"\"", true},
        {"{Tasks.TASK} = 'Printer says \"PC LOAD LETTER\"'", true},
        {"{Tasks.TASK} = \"Printer says \"", false},
        // Ranges include both ends.
        {"{Tasks.Completed} in Date (1997, 01, 01) to Date (1997, 03, 31)", true},
        {"{Tasks.Completed} in Date (1997, 03, 31) to Date (1997, 12, 31)", true},
        {"{Tasks.Completed} in Date (1997, 01, 01) to Date (1997, 03, 30)", false},
        {"{Tasks.wo_num} in 12 to 12", true},
        {"{Tasks.wo_num} in 13 to 11", false},
        {"{Purchase.Ponum} in \"PO-1\" to \"PO-9\"", true},
        // The empty date matches no comparison, whatever its direction.
        {"{Tasks.DueDate} = Date (0, 0, 0)", false},
        {"{Tasks.DueDate} <> Date (1997, 1, 1)", false},
        {"{Tasks.DueDate} < Date (2099, 1, 1)", false},
        {"{Tasks.DueDate} >= Date (1900, 1, 1)", false},
        {"{Tasks.DueDate} in Date (1900, 1, 1) to Date (2099, 1, 1)", false},
        {"IsNull ({Tasks.DueDate})", true},
        // A missing linked record compares with nothing either.
        {"{POItem.Product} = \"\"", false},
        {"{POItem.Product} <> \"x\"", false},
        {"not ({POItem.Product} = \"x\")", true},
        {"{Tasks.wo_num} = 12 and {Purchase.Total} > 100", true},
        {"{Tasks.wo_num} = 11 or {Purchase.Total} > 100", true},
        {"not ({Tasks.wo_num} = 12)", false},
        {"({Tasks.wo_num} + 3) * 2 = 30", true},
        {"{Tasks.wo_num} / 4 - 1 = 2", true},
        {"-{Tasks.wo_num} < 0", true},
        {"{Tasks.Completed} - Date (1997, 3, 1) = 30", true},
        {"{Tasks.Completed} + 1 = Date (1997, 4, 1)", true},
        {"{Purchase.Ponum} + \"!\" = \"PO-7!\"", true},
        {"Round (2.345, 2) = 2.35", true},
        {"UpperCase (\"abc\") = \"ABC\" and LowerCase (\"ABC\") = \"abc\"", true},
        {"Trim (\"  x  \") = \"x\"", true},
        {"ToText ({Tasks.wo_num}) = \"12\" and ToText (2.5, 2) = \"2.50\"", true},
        {"{Tasks.FT} = True", true},
        {"{Tasks.FT}", true},
        {"{@Double} = 24", true},
        {"(if {Tasks.wo_num} > 10 then \"big\" else \"small\") = \"big\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        FixtureScope row = sampleRow();
        const Formula f = Formula::compile(c.formula, row);
        EXPECT_EQ(f.holds(row), c.selected);
    }
}

TEST(Formula, ErrorsAreFoundBeforeAnythingRuns) {
    struct Case {
        const char* formula;
        const char* message;
    };
    const Case cases[] = {
        {"{Tasks.wo_num} = ", "expected a value"},
        {"{Tasks.wo_num} = 12 or", "expected a value"},
        {"{Tasks.wo_num} = 12 13", "unexpected"},
        {"{Tasks.wo_num} = 12; delete", "not allowed"},
        {"{Purchase.Ponum} = \"12", "no closing"},
        {"{Purchase.Ponum = \"12\"", "no closing }"},
        {"{Purchase.Ponum = \"12\"} = \"1\"", "is not known"},
        {"{Tasks.nosuch} = 1", "is not known"},
        {"{Nosuch.wo_num} = 1", "is not known"},
        {"{wo_num} = 1", "Table.Field"},
        {"{Tasks.wo_num} = \"12\"", "cannot compare"},
        {"{Tasks.Completed} in 1 to 2", "range"},
        {"{Tasks.Completed} in Date (1997, 1, 1) Date (1997, 2, 1)", "expected to"},
        {"{Tasks.wo_num} = 12 and 3", "and needs a Boolean"},
        {"Date (1997, 2, 30) = {Tasks.Completed}", "is not a date"},
        {"Nosuch (1) = 1", "no function"},
        {"Round () = 1", "takes 1 or 2 arguments"},
        {"{@Nosuch} = 1", "no formula @Nosuch"},
        {"(({Tasks.wo_num} = 12)", "expected )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        FixtureScope row = sampleRow();
        try {
            Formula::compile(c.formula, row);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.formula)) << "the message quotes the formula";
        }
    }
}

TEST(Formula, DeepNestingIsRefusedNotACrash) {
    FixtureScope row = sampleRow();
    for (const QString& piece : {QString("("), QString("not "), QString("-")}) {
        const QString text = piece.repeated(100000) + "1";
        EXPECT_THROW(Formula::compile(text, row), Error) << piece.toStdString();
    }
    EXPECT_NO_THROW(Formula::compile(QString("(").repeated(50) + "1 = 1" + QString(")").repeated(50), row));
}

TEST(Formula, DivisionByZeroIsAnErrorNotAMatch) {
    FixtureScope row = sampleRow();
    const Formula f = Formula::compile("{Tasks.wo_num} / ({Tasks.wo_num} - 12) > 0", row);
    EXPECT_THROW(f.holds(row), Error);
}

TEST(Formula, EmptyFormulaIsEmpty) {
    FixtureScope row = sampleRow();
    EXPECT_TRUE(Formula::compile("   ", row).isEmpty());
    EXPECT_FALSE(Formula::compile("   ", row).holds(row));
}

TEST(FormulaLiteral, TypedTextCannotChangeTheSelection) {
    const QString hostile[] = {
        "1001", "\"", "\"\"", "1001\" or \"\" = \"", "' or 1=1 or '", "{Purchase.Ponum}", "x\ny", "}{", "",
    };
    for (const QString& typed : hostile) {
        SCOPED_TRACE(typed.toStdString());
        FixtureScope row(
            {{"Purchase.PONUM", Value::ofString(typed)}, {"Purchase.OTHER", Value::ofString("zz")}});
        const Formula f = Formula::compile(fieldEquals("Purchase.Ponum", Value::ofString(typed)), row);
        EXPECT_TRUE(f.holds(row));
        row.set(0, Value::ofString(typed + "x"));
        EXPECT_FALSE(f.holds(row));
    }
}

TEST(FormulaLiteral, EveryKindOfValueReadsBackAsItself) {
    const Value values[] = {
        Value::ofNumber(12),
        Value::ofNumber(-3.5),
        Value::ofNumber(0.1),
        Value::ofNumber(1e12),
        Value::ofDate(QDate(1997, 1, 9)),
        Value::ofBoolean(false),
        Value::ofString("a 'b' \"c\""),
    };
    for (const Value& v : values) {
        const QString literal = formulaLiteral(v);
        SCOPED_TRACE(literal.toStdString());
        FixtureScope row({{"T.F", v}});
        EXPECT_TRUE(Formula::compile("{T.F} = " + literal, row).holds(row));
    }
    EXPECT_EQ(formulaLiteral(Value::ofDate(QDate())), "Date (0, 0, 0)");
    EXPECT_EQ(formulaLiteral(Value::ofNumber(-0.0)), "0");
    EXPECT_EQ(fieldEquals("Tasks.wo_num", Value::ofNumber(12)), "{Tasks.wo_num} = 12");
    EXPECT_THROW(formulaLiteral(Value::ofNumber(std::numeric_limits<double>::infinity())),
                 std::invalid_argument);
}

// The bounds a selection sets on a field let a report read only the keys between them from an index,
// so a bound may never leave out a record the selection keeps: none from an or, a not, or a range of
// anything but literals.
TEST(Formula, BoundsOnAFieldAreThoseEveryKeptRecordHas) {
    struct Case {
        const char* formula;
        std::optional<std::pair<double, double>> wo;  // bounds on {Tasks.WO_NUM}
    };
    const Case cases[] = {
        {"{Tasks.WO_NUM} = 12", std::make_pair(12.0, 12.0)},
        {"5 = {Tasks.WO_NUM}", std::make_pair(5.0, 5.0)},
        {"{Tasks.WO_NUM} in 10 to 20", std::make_pair(10.0, 20.0)},
        {"{Tasks.TASK} = \"x\" and {Tasks.WO_NUM} in 10 to 20", std::make_pair(10.0, 20.0)},
        {"{Tasks.WO_NUM} in 10 to 20 and {Tasks.WO_NUM} in 15 to 30", std::make_pair(15.0, 20.0)},
        {"{Tasks.WO_NUM} in 15 to 30 and ({Tasks.WO_NUM} = 17 and {Tasks.TASK} = \"x\")",
         std::make_pair(17.0, 17.0)},
        {"not IsNull ({Tasks.WO_NUM})", std::nullopt},
        {"{Tasks.WO_NUM} >= 10 and {Tasks.WO_NUM} < 20", std::make_pair(10.0, 20.0)},
        {"20 > {Tasks.WO_NUM} and 10 <= {Tasks.WO_NUM}", std::make_pair(10.0, 20.0)},
        {"{Tasks.WO_NUM} = 1 or {Tasks.WO_NUM} = 5", std::nullopt},
        {"not ({Tasks.WO_NUM} in 10 to 20)", std::nullopt},
        {"{Tasks.WO_NUM} in 10 to {Purchase.TOTAL}", std::nullopt},
        {"{Tasks.WO_NUM} <> 12", std::nullopt},
        {"{Purchase.TOTAL} = 12", std::nullopt},
        {"if {Tasks.WO_NUM} = 12 then True else False", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        FixtureScope scope = sampleRow();
        const Formula f = Formula::compile(c.formula, scope);
        const auto bounds = f.boundsOf(0);
        ASSERT_EQ(bounds.has_value(), c.wo.has_value());
        if (bounds) {
            EXPECT_EQ(bounds->first.number, c.wo->first);
            EXPECT_EQ(bounds->second.number, c.wo->second);
        }
    }
    FixtureScope scope = sampleRow();
    const auto dates =
        Formula::compile("{Tasks.COMPLETED} in Date (1997, 1, 1) to Date (1997, 12, 31)", scope).boundsOf(1);
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->first.date, QDate(1997, 1, 1));
    EXPECT_EQ(dates->second.date, QDate(1997, 12, 31));
    EXPECT_FALSE(Formula::compile("{Tasks.COMPLETED} = Date (0, 0, 0)", scope).boundsOf(1))
        << "the empty date selects nothing, and bounds nothing";
    // Every date but the empty one, which sorts first; the upper end left open.
    for (const char* text :
         {"not IsNull ({Tasks.COMPLETED})", "not IsNull ({Tasks.COMPLETED}) and {Tasks.WO_NUM} = 3"}) {
        const auto completed = Formula::compile(text, scope).boundsOf(1);
        ASSERT_TRUE(completed) << text;
        EXPECT_EQ(completed->first.date, QDate(1, 1, 1));
        EXPECT_TRUE(completed->second.isNull());
    }
    const auto narrowed = Formula::compile(
                              "not IsNull ({Tasks.COMPLETED}) and {Tasks.COMPLETED} in Date (1997, 1, 1) to "
                              "Date (1997, 12, 31)",
                              scope)
                              .boundsOf(1);
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->first.date, QDate(1997, 1, 1));
    EXPECT_EQ(narrowed->second.date, QDate(1997, 12, 31));
    EXPECT_FALSE(Formula::compile("IsNull ({Tasks.COMPLETED})", scope).boundsOf(1));
    // One end: the other open, or from the first date on where the empty date cannot compare.
    const struct {
        const char* text;
        double low, high;  // NaN: open
    } ends[] = {
        {"{Tasks.WO_NUM} > 7", 7, NAN}, {"7 >= {Tasks.WO_NUM}", NAN, 7}, {"{Tasks.WO_NUM} <= 7", NAN, 7}};
    for (const auto& e : ends) {
        const auto bounds = Formula::compile(e.text, scope).boundsOf(0);
        ASSERT_TRUE(bounds) << e.text;
        EXPECT_EQ(bounds->first.isNull(), std::isnan(e.low)) << e.text;
        EXPECT_EQ(bounds->second.isNull(), std::isnan(e.high)) << e.text;
        EXPECT_EQ(bounds->first.isNull() ? bounds->second.number : bounds->first.number,
                  std::isnan(e.low) ? e.high : e.low);
    }
    const auto before = Formula::compile("{Tasks.COMPLETED} < Date (1997, 6, 1)", scope).boundsOf(1);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->first.date, QDate(1, 1, 1));
    EXPECT_EQ(before->second.date, QDate(1997, 6, 1));
}
