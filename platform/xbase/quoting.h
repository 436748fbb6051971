#pragma once
// Building expressions from values. Every expression the program makes from a typed or stored value goes
// through these, so no value can change what an expression does.

#include <optional>
#include <string>
#include <string_view>

#include "platform/xbase/date.h"

namespace xbase {

// The value as a string literal: "..." normally; '...' when it holds a double quote; [...] when it
// holds both quotes; nullopt when it holds ", ' and ] (no literal can hold it).
std::optional<std::string> quoteString(std::string_view text);

// `<lhs> <op> <literal>` for a string value, or ".F." when the value cannot be quoted, e.g.
// stringCondition("UPPER(DEPT_NUM)", "=", "HELP", true) gives `UPPER(DEPT_NUM) = UPPER("HELP")`.
std::string stringCondition(std::string_view lhs, std::string_view op, std::string_view value,
                            bool upperValue = false);

// `CTOD("mm/dd/yyyy")` (four-digit year, whatever Century says), `CTOD("")` for the empty date.
std::string dateLiteral(Date d);

// A number as a decimal literal with no exponent (e.g. 999999, 12.5, -3).
std::string numberLiteral(double n);

}  // namespace xbase
