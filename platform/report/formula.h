#pragma once
// The selection-formula language of report files and of the selections the forms hand the engine:
//   {Alias.Field}  {@FormulaName}  12  12.5  "text"  'text'  ("" inside "..." stands for one ")
//   Date (y, m, d)  True  False  + - * /  = <> < <= > >=  x in A to B  and  or  not  ( )
//   if c then a else b   and the functions Round, Trim, UpperCase, LowerCase, ToText, IsNull.
// A formula is parsed and type-checked in full before it is evaluated, so a mistake is found before
// anything prints. An empty date, or a missing linked record, never satisfies a comparison.

#include <QString>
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
};

// The values of one row while a formula is evaluated.
class FormulaRow {
public:
    virtual ~FormulaRow() = default;
    virtual Value field(int index) const = 0;
    virtual Value formulaField(int index) const = 0;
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
