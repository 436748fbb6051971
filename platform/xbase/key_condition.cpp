/*
 * Finds the comparisons of an expression with a constant in a query condition, where an index key
 * range can answer them. forEachTopLevel walks the text past quoted strings and parenthesised
 * groups, so operators count only at the top level. collect strips enclosing parentheses and gives
 * up on the whole condition at a top-level OR or XOR. It splits the text at AND and recurses into
 * each part, turning a part with exactly one usable comparison into a KeyCondition. keyConditions
 * and wholeKeyCondition both rest on collect; wholeKeyCondition first refuses any top-level
 * logical operator.
 */
#include "platform/xbase/key_condition.h"

#include <cctype>

#include "platform/xbase/error.h"
#include "platform/xbase/expression.h"

namespace xbase {
namespace {

// Letters, digits and underscore: a bare AND inside a word such as BRAND is not an operator.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

char closingQuote(char c) {
    return c == '[' ? ']' : c;
}

bool isQuote(char c) {
    return c == '"' || c == '\'' || c == '[';
}

// Calls visit(position) for each character outside quotes and parentheses; visit returns how many
// characters it consumed (0 to go on by one) or -1 to stop.
template <class Visit>
void forEachTopLevel(std::string_view s, Visit visit) {
    int depth = 0;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        // Quotes are skipped at every depth, so a parenthesis inside a string never moves depth;
        // an unterminated quote runs to the end of the text.
        if (isQuote(c)) {
            size_t end = s.find(closingQuote(c), i + 1);
            i = end == std::string_view::npos ? s.size() : end + 1;
            continue;
        }
        if (c == '(') {
            ++depth, ++i;
            continue;
        }
        if (c == ')') {
            --depth, ++i;
            continue;
        }
        // Only characters at depth zero reach visit; the parentheses themselves never do.
        if (depth == 0) {
            int used = visit(i);
            if (used < 0)
                return;
            if (used > 0) {
                i += size_t(used);
                continue;
            }
        }
        ++i;
    }
}

// The length of the logical operator `word` (".AND." or the bare word AND) at s[i], or 0.
size_t logicalAt(std::string_view s, size_t i, std::string_view word) {
    // The text is upper-cased before comparing, so `word` must be given in upper case.
    auto matches = [&](size_t at) {
        if (at + word.size() > s.size())
            return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(s[at + k])) != word[k])
                return false;
        return true;
    };
    // Dotted form: ".and." at i returns 5 for AND, covering both dots.
    if (s[i] == '.' && matches(i + 1) && i + 1 + word.size() < s.size() && s[i + 1 + word.size()] == '.')
        return word.size() + 2;
    // The bare form needs a non-word character or the text's edge on both sides: in "a AND b" at i
    // = 2 it returns 3, in "BRAND" it returns 0.
    if (matches(i) && (i == 0 || !isWordChar(s[i - 1])) &&
        (i + word.size() == s.size() || !isWordChar(s[i + word.size()])))
        return word.size();
    return 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Drops parentheses that enclose the whole text.
std::string_view stripParentheses(std::string_view s) {
    // Repeats, so "((a = 1))" loses both pairs.
    for (s = trim(s); s.size() >= 2 && s.front() == '(' && s.back() == ')';) {
        bool whole = true;
        std::string_view inner = s.substr(1, s.size() - 2);
        int depth = 0;
        // A ")" at depth zero inside means the first "(" closes before the end: "(a) = (b)".
        for (size_t i = 0; i < inner.size() && whole; ++i) {
            char c = inner[i];
            if (isQuote(c)) {
                size_t end = inner.find(closingQuote(c), i + 1);
                // i lands on the closing quote and the loop's ++i steps past it.
                i = end == std::string_view::npos ? inner.size() : end;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth < 0) {
                whole = false;
            }
        }
        if (!whole)
            break;
        s = trim(inner);
    }
    return s;
}

struct Comparison {
    size_t at = 0;
    size_t length = 0;
    std::optional<KeyCondition::Op> op;  // none: an operator no key range answers ("<>", "$" ...)
};

std::optional<Value> constantOf(std::string_view text) {
    // Upper-cased outside quotes first, so recno() and Deleted() are refused as well as RECNO().
    std::string upper = keyExpressionText(text);
    if (upper.find("RECNO") != std::string::npos || upper.find("DELETED") != std::string::npos)
        return std::nullopt;
    try {
        // Compiled against no fields: anything that names a field fails to compile and is no constant.
        Expression e = Expression::compile(text, {});
        char nothing = ' ';
        return e.evaluate(RecordView{std::span<const char>(&nothing, 1), 0}).toValue();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// `usable` is shared across the recursion: an OR inside an ANDed group, as in "a = 1 .AND. (b = 2
// .OR. c = 3)", turns it false and stops every level.
void collect(std::string_view text, std::vector<KeyCondition>& out, bool& usable) {
    text = stripParentheses(text);
    std::vector<std::string_view> parts;
    size_t start = 0;
    bool negated = false;
    forEachTopLevel(text, [&](size_t i) -> int {
        if (logicalAt(text, i, "OR") || logicalAt(text, i, "XOR")) {
            usable = false;
            return -1;
        }
        // A negation keeps the scan going but later drops the part, unless AND splits it into
        // parts that the recursion judges one by one.
        if (logicalAt(text, i, "NOT") || text[i] == '!') {
            negated = true;
            return 0;
        }
        if (size_t n = logicalAt(text, i, "AND")) {
            parts.push_back(text.substr(start, i - start));
            start = i + n;
            // Returning the operator's length skips it, so its letters are not scanned again.
            return int(n);
        }
        return 0;
    });
    if (!usable)
        return;
    parts.push_back(text.substr(start));
    // A part may itself be a parenthesised AND group; the recursion strips and splits it again, so
    // "a = 1 .AND. (b > 2 .AND. c < 3)" yields three conditions.
    if (parts.size() > 1) {
        for (std::string_view p : parts) {
            collect(p, out, usable);
            if (!usable)
                return;
        }
        return;
    }
    if (negated)
        return;
    std::vector<Comparison> found;
    forEachTopLevel(text, [&](size_t i) -> int {
        auto next = [&](size_t k) { return i + k < text.size() ? text[i + k] : '\0'; };
        using Op = KeyCondition::Op;
        // Two-character operators return 2, so their second character is not taken for a second
        // comparison; "==", "<>", "#" and "$" are recorded without an op, so the part is counted
        // and then skipped.
        switch (text[i]) {
            case '=':
                found.push_back(
                    {i, next(1) == '=' ? 2u : 1u, next(1) == '=' ? std::nullopt : std::optional(Op::Eq)});
                break;
            case '<':
                if (next(1) == '>')
                    found.push_back({i, 2, std::nullopt});
                else
                    found.push_back({i, next(1) == '=' ? 2u : 1u, next(1) == '=' ? Op::Le : Op::Lt});
                break;
            case '>':
                found.push_back({i, next(1) == '=' ? 2u : 1u, next(1) == '=' ? Op::Ge : Op::Gt});
                break;
            case '#':
            case '$':
                found.push_back({i, 1, std::nullopt});
                break;
            default:
                return 0;
        }
        return int(found.back().length);
    });
    // Exactly one comparison is required: "a < b < c" yields nothing.
    if (found.size() != 1 || !found.front().op)
        return;
    const Comparison& c = found.front();
    std::string_view left = trim(text.substr(0, c.at));
    // The constant must stand on the right: in "5 < AGE" the right side names a field, fails to
    // compile, and the part is skipped.
    std::optional<Value> constant = constantOf(text.substr(c.at + c.length));
    if (left.empty() || !constant)
        return;
    // "city = 'Oslo'" gives expression "CITY", Op::Eq and the value of 'Oslo'.
    out.push_back({keyExpressionText(left), *c.op, *constant});
}

}  // namespace

std::optional<KeyCondition> wholeKeyCondition(std::string_view condition) {
    const std::string_view text = stripParentheses(condition);
    bool logical = false;
    // Any top-level AND, OR, XOR or NOT disqualifies the text, so collect below finds at most one
    // comparison.
    forEachTopLevel(text, [&](size_t i) -> int {
        if (logicalAt(text, i, "AND") || logicalAt(text, i, "OR") || logicalAt(text, i, "XOR") ||
            logicalAt(text, i, "NOT") || text[i] == '!') {
            logical = true;
            return -1;
        }
        return 0;
    });
    if (logical)
        return std::nullopt;
    std::vector<KeyCondition> parts;
    bool usable = true;
    collect(text, parts, usable);
    if (!usable || parts.size() != 1)
        return std::nullopt;
    return parts.front();
}

std::string keyExpressionText(std::string_view expression) {
    std::string out;
    for (size_t i = 0; i < expression.size(); ++i) {
        char c = expression[i];
        // Quoted text, quotes included, is copied as written, so string constants keep their case
        // and blanks.
        if (isQuote(c)) {
            size_t end = expression.find(closingQuote(c), i + 1);
            size_t stop = end == std::string_view::npos ? expression.size() : end + 1;
            out.append(expression.substr(i, stop - i));
            i = stop - 1;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            out += char(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::vector<KeyCondition> keyConditions(std::string_view condition) {
    std::vector<KeyCondition> out;
    bool usable = true;
    collect(condition, out, usable);
    // One unusable part voids the conditions gathered before it, so a condition with an OR is
    // never narrowed by a partial list.
    if (!usable)
        out.clear();
    return out;
}

}  // namespace xbase
