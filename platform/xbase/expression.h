#pragma once
// The xBase expression language: compiled once against a table's fields, evaluated per record.
//
// Supported: field names in any case; string literals "..." '...' [...]; numbers; .T./.F.; + - * /;
// = == <> # != < <= > >= $; .AND. .OR. .NOT. ! and the dot-less AND/OR/NOT; parentheses; functions
// UPPER LOWER TRIM RTRIM LTRIM ALLTRIM SUBSTR LEFT RIGHT STR VAL DTOS DTOC CTOD DATE YEAR MONTH DAY
// EMPTY LEN IIF DELETED RECNO. Memo fields cannot be used in expressions.
//
// String "=" follows the engine-wide Exact setting (see settings.h); "==" is always exact. Evaluation
// reuses buffers owned by the compiled expression, so after the first record it does not allocate;
// one Expression must therefore not be evaluated by two threads at once.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/date.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/value.h"

namespace xbase {

// One record as the evaluator sees it: the raw record bytes (deleted mark first) and its number.
struct RecordView {
    std::span<const char> bytes;
    uint32_t recno = 0;
};

// An evaluation result that points into the expression's own buffers or the record: valid until the
// next evaluation of the same expression.
struct ValueRef {
    Type type = Type::Character;
    std::string_view text;
    double number = 0;
    Date date;
    bool logical = false;

    Value toValue() const;
};

namespace detail {
struct Node;
}

class Expression {
public:
    // Throws ExpressionError naming `text` and the problem.
    static Expression compile(std::string_view text, const std::vector<FieldDescriptor>& fields);

    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    const std::string& text() const { return text_; }
    Type type() const;
    // The width of a Character result as an index key needs it (e.g. UPPER(NAME) is NAME's width,
    // DTOS(d) is 8, SUBSTR(s,1,3) is 3); for Numeric the display width; Date 8; Logical 1.
    int width() const;
    int decimals() const;

    ValueRef evaluate(const RecordView& record) const;
    // For a condition; throws ExpressionError when the expression is not Logical.
    bool isTrue(const RecordView& record) const;

private:
    Expression() = default;
    std::string text_;
    std::unique_ptr<detail::Node> root_;
};

}  // namespace xbase
