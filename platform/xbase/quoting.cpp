#include "platform/xbase/quoting.h"

#include <charconv>
#include <cmath>

namespace xbase {

std::optional<std::string> quoteString(std::string_view text) {
    bool dq = text.find('"') != std::string_view::npos;
    bool sq = text.find('\'') != std::string_view::npos;
    bool br = text.find(']') != std::string_view::npos;
    std::string s(text);
    if (!dq)
        return "\"" + s + "\"";
    if (!sq)
        return "'" + s + "'";
    if (!br)
        return "[" + s + "]";
    return std::nullopt;
}

std::string stringCondition(std::string_view lhs, std::string_view op, std::string_view value,
                            bool upperValue) {
    auto lit = quoteString(value);
    if (!lit)
        return ".F.";
    std::string rhs = upperValue ? "UPPER(" + *lit + ")" : *lit;
    return std::string(lhs) + " " + std::string(op) + " " + rhs;
}

std::string dateLiteral(Date d) {
    if (d.empty())
        return "CTOD(\"\")";
    return "CTOD(\"" + d.dtoc(true) + "\")";
}

std::string numberLiteral(double n) {
    if (!std::isfinite(n))
        return "0";
    // Not printf: it writes the decimal separator of the user's locale, and the engine reads only ".".
    char buf[400];
    const auto end = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, 6).ptr;
    std::string s(buf, end);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

}  // namespace xbase
