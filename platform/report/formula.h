#pragma once
// The selection-formula language of report files and of the selections the forms hand the engine:
//   {Alias.Field}  {@FormulaName}  12  12.5  "text"  'text'  ("" inside "..." stands for one ")
//   Date (y, m, d)  True  False  + - * /  = <> < <= > >=  x in A to B  and  or  not  ( )
//   if c then a else b   and the functions Round, Trim, UpperCase, LowerCase, ToText, IsNull.
// A group selection may also use Sum (x) and Count (x): over the records of the group the record
// belongs to, the innermost one, or with a second argument the group whose key that is:
//   Sum ({Tasks.CHARGE}, {Tasks.TYPE}) > 100      Count ({Tasks.WO_NUM}) >= 2
// A formula is parsed and type-checked in full before it is evaluated, so a mistake is found before
// anything prints. An empty date, or a missing linked record, never satisfies a comparison.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/report/value.h"

namespace report {

// Resolves the names a formula uses while it is compiled: a slot number and a type per name.
class FormulaScope {
public:
    struct Binding {
        int index = -1;
        ValueType type = ValueType::Null;
    };
    virtual ~FormulaScope() = default;
    // {Alias.Field}; nullopt when there is no such table or field.
    virtual std::optional<Binding> field(const QString& alias, const QString& field) = 0;
    // {@Name}; nullopt when the report has no such formula. May throw Error (a formula that uses itself).
    virtual std::optional<Binding> formulaField(const QString& name) = 0;
    // Sum and Count: whether they may be used here, and the group level they summarise over for the
    // key `groupKey` (empty: the innermost group; -1 stands for the whole report); nullopt when the
    // report has no group with that key.
    virtual bool allowsSummaries() const { return false; }
    virtual std::optional<int> summaryLevel(const QString& groupKey) {
        (void)groupKey;
        return std::nullopt;
    }
};

// The values of one row while a formula is evaluated.
class FormulaRow {
public:
    virtual ~FormulaRow() = default;
    virtual Value field(int index) const = 0;
    virtual Value formulaField(int index) const = 0;
    // Sum (or Count, when `count`) of `value` over the records of this record's group at `level`.
    // `id` stands for the summary in the formula, so that a group's value may be kept for its other
    // records. Only rows of a grouped report answer; the others throw Error.
    virtual Value summarize(const void* id, bool count, int level,
                            const std::function<Value(const FormulaRow&)>& value) const;
};

struct FormulaNode;

class Formula {
public:
    Formula();
    ~Formula();
    Formula(const Formula&);
    Formula& operator=(const Formula&);
    Formula(Formula&&) noexcept;
    Formula& operator=(Formula&&) noexcept;

    // Parses and checks `text`; throws Error saying what is wrong and where. An empty text (blanks
    // only) compiles to the empty formula.
    static Formula compile(const QString& text, FormulaScope& scope);

    bool isEmpty() const { return root_ == nullptr; }
    ValueType type() const;
    const QString& text() const { return text_; }
    // The field slots the formula reads itself (not through formula fields).
    std::vector<int> fieldSlots() const;
    std::vector<int> formulaFieldSlots() const;
    // Whether the formula uses Sum or Count.
    bool usesSummaries() const;
    // The group levels its Sum and Count run over (-1: the whole report, in a report without groups).
    std::vector<int> summaryLevels() const;
    // A Sum or Count of the formula: the `id` its summarize call is given, the level it runs over,
    // and what it adds up for one record, so that a group's totals can be worked out as its records
    // are read, before the formula is evaluated.
    struct Summary {
        const void* id = nullptr;
        bool count = false;
        int level = -1;
        std::function<Value(const FormulaRow&)> value;
        int field = -1;  // the field slot, when what it adds up is that field alone
    };
    std::vector<Summary> summaries() const;
    // The field slots and formula fields the formula reads itself outside its Sum and Count: what it
    // needs of the record besides its group's totals.
    void slotsOutsideSummaries(std::vector<int>& fields, std::vector<int>& formulaFields) const;
    // The slot of the field the formula is, when it is one field alone.
    std::optional<int> bareField() const;
    // Inclusive bounds that field slot `slot` keeps in every record the formula, as a selection, holds
    // for: from `{F} in a to b`, `{F} = a` or `{F} >= a` (and the other comparisons, giving one end)
    // with literal numbers or dates, `not IsNull ({F})` on a date field (from the first date on), or
    // both sides of an and; an end left open is Null; nullopt when it sets none.
    std::optional<std::pair<Value, Value>> boundsOf(int slot) const;
    // The values the formula can give whatever the record, when it only chooses among literals (an
    // if whose branches are literals or such ifs); nullopt otherwise.
    std::optional<std::vector<Value>> outcomes() const;

    // Throws Error on a run-time fault such as a division by zero.
    Value evaluate(const FormulaRow& row) const;
    // For selections: true only for a Boolean true.
    bool holds(const FormulaRow& row) const;

private:
    std::shared_ptr<const FormulaNode> root_;
    QString text_;
};

// Writes a value as a formula literal that stands for exactly that value, so text a user typed
// can be put into a formula without changing what it selects. Numbers must be finite.
QString formulaLiteral(const Value& value);

// "{Alias.Field} = " + literal: the usual single-record selection.
QString fieldEquals(const QString& aliasDotField, const Value& value);

}  // namespace report
