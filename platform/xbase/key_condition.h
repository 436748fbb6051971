#pragma once
// The parts of a query condition an index tag can answer: `<expression> <op> <constant>` joined to the
// rest by .AND. at the top level. A tag whose key expression is that expression gives the records the
// part can select, so a query need read only those instead of the whole table.
//
// What is found here is only ever used to narrow the records a query then tests with its whole
// condition: a part that is not recognised is left to that test, never guessed at.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"

namespace xbase {

struct KeyCondition {
    enum class Op { Eq, Lt, Le, Gt, Ge };
    std::string expression;  // as keyExpressionText() spells it
    Op op = Op::Eq;
    Value constant;
};

// The conjuncts of `condition` that compare an expression with a constant (an expression that reads no
// field, RECNO() or DELETED()). Empty when there are none or the condition has .OR./.NOT. at the top.
std::vector<KeyCondition> keyConditions(std::string_view condition);

// The comparison `condition` is when it is nothing else (parentheses aside): no .AND., .OR., .NOT.
// around it. Such a condition selects exactly the records whose key lies in the comparison's range.
std::optional<KeyCondition> wholeKeyCondition(std::string_view condition);

// An expression spelled for comparison with a tag's key: upper case and without blanks outside quotes.
std::string keyExpressionText(std::string_view expression);

}  // namespace xbase
