#include "platform/xbase/expression.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/xbase/error.h"
#include "platform/xbase/number_text.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/text_case.h"

namespace xbase {

Value ValueRef::toValue() const {
    switch (type) {
        case Type::Character:
            return Value::string(text);
        case Type::Numeric:
            return Value::number(number);
        case Type::Date:
            return Value::date(date);
        case Type::Logical:
            return Value::logical(logical);
    }
    return {};
}

namespace detail {

enum class Op {
    Const,
    Field,
    Neg,
    Not,
    And,
    Or,
    Add,
    Sub,
    Mul,
    Div,
    Eq,
    ExactEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Contains,
    Upper,
    Lower,
    Trim,
    LTrim,
    AllTrim,
    Substr,
    Left,
    Right,
    Str,
    Val,
    Dtos,
    Dtoc,
    Ctod,
    DateFn,
    Year,
    Month,
    Day,
    Empty,
    Len,
    Iif,
    Deleted,
    Recno
};

struct Node {
    Op op = Op::Const;
    Type type = Type::Character;
    int width = 0;
    int decimals = 0;
    int height = 1;  // levels of nodes below and including this one: how deep evaluating it recurses
    std::vector<std::unique_ptr<Node>> kids;
    // Field
    uint32_t offset = 0;
    char fieldType = 'C';
    // Const
    std::string constText;
    ValueRef constant;
    mutable std::string buf;

    ValueRef eval(const RecordView& r) const;
};

namespace {

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}
std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    return s;
}

// String "=": with Exact on, trailing blanks of either side do not count; off, the left side need only
// begin with the right side.
bool stringEquals(std::string_view a, std::string_view b, bool exact) {
    if (exact)
        return trimRight(a) == trimRight(b);
    if (b.size() > a.size())
        return trimRight(a) == trimRight(b) && trimRight(b).size() <= a.size();
    return a.substr(0, b.size()) == b;
}

// Byte order with the shorter side padded with blanks.
int stringCompare(std::string_view a, std::string_view b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isBlankText(std::string_view s) {
    return trimRight(s).empty();
}

// A number from an expression as an int within [lo, hi]; NaN counts as 0. Plain conversion of an
// out-of-range double is undefined.
long long clampInt(double v, long long lo, long long hi) {
    if (!(v == v))
        return 0;
    if (v <= double(lo))
        return lo;
    if (v >= double(hi))
        return hi;
    return (long long)v;
}

// Day numbers of 0001-01-01 and 9999-12-31: date arithmetic outside them gives the empty date.
constexpr int32_t kFirstDay = 1721426;
constexpr int32_t kLastDay = 5373484;

Date dateFromDays(long long days) {
    if (days < kFirstDay || days > kLastDay)
        return Date();
    return Date::fromDayNumber(int32_t(days));
}

ValueRef numberRef(double v) {
    ValueRef r;
    r.type = Type::Numeric;
    r.number = v;
    return r;
}
ValueRef boolRef(bool v) {
    ValueRef r;
    r.type = Type::Logical;
    r.logical = v;
    return r;
}
ValueRef dateRef(Date d) {
    ValueRef r;
    r.type = Type::Date;
    r.date = d;
    return r;
}
ValueRef textRef(std::string_view s) {
    ValueRef r;
    r.type = Type::Character;
    r.text = s;
    return r;
}

// 1-based start and a count as SUBSTR takes them, clamped to the text.
std::string_view substr(std::string_view s, double start, double count, bool hasCount) {
    long long st = clampInt(start, 0, 1LL << 40);
    if (st < 1)
        st = 1;
    if (size_t(st) > s.size())
        return {};
    std::string_view rest = s.substr(size_t(st - 1));
    if (!hasCount)
        return rest;
    long long c = clampInt(count, 0, 1LL << 40);
    if (c <= 0)
        return {};
    return rest.substr(0, std::min<size_t>(size_t(c), rest.size()));
}

int compareRefs(const ValueRef& a, const ValueRef& b) {
    switch (a.type) {
        case Type::Character:
            return stringCompare(a.text, b.text);
        case Type::Numeric:
            return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        case Type::Date:
            return a.date < b.date ? -1 : (a.date > b.date ? 1 : 0);
        case Type::Logical:
            return int(a.logical) - int(b.logical);
    }
    return 0;
}

}  // namespace

ValueRef Node::eval(const RecordView& r) const {
    switch (op) {
        case Op::Const:
            return constant;
        case Op::Field: {
            std::string_view raw(r.bytes.data() + offset, size_t(width));
            switch (fieldType) {
                case 'C':
                    return textRef(raw);
                case 'N':
                    return numberRef(parseNumber(raw));
                case 'D': {
                    auto d = Date::fromDtos(raw);
                    return dateRef(d ? *d : Date());
                }
                case 'L':
                    return boolRef(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
            }
            return {};
        }
        case Op::Neg:
            return numberRef(-kids[0]->eval(r).number);
        case Op::Not:
            return boolRef(!kids[0]->eval(r).logical);
        case Op::And:  // one node for the whole chain: evaluating it does not recurse per term
            for (const auto& k : kids)
                if (!k->eval(r).logical)
                    return boolRef(false);
            return boolRef(true);
        case Op::Or:
            for (const auto& k : kids)
                if (k->eval(r).logical)
                    return boolRef(true);
            return boolRef(false);
        case Op::Add:
        case Op::Sub: {
            ValueRef a = kids[0]->eval(r);
            ValueRef b = kids[1]->eval(r);
            if (a.type == Type::Character) {
                if (op == Op::Add) {
                    buf.assign(a.text);
                    buf.append(b.text);
                } else {  // "-" moves the left side's trailing blanks to the end
                    std::string_view t = trimRight(a.text);
                    buf.assign(t);
                    buf.append(b.text);
                    buf.append(a.text.size() - t.size(), ' ');
                }
                return textRef(buf);
            }
            if (a.type == Type::Date) {
                if (b.type == Type::Date)
                    return numberRef(double(a.date.dayNumber() - b.date.dayNumber()));
                if (a.date.empty())
                    return dateRef(Date());
                long long delta = clampInt(b.number, -(1LL << 40), 1LL << 40);
                return dateRef(dateFromDays(a.date.dayNumber() + (op == Op::Add ? delta : -delta)));
            }
            if (b.type == Type::Date) {  // number + date
                if (b.date.empty())
                    return dateRef(Date());
                return dateRef(
                    dateFromDays(b.date.dayNumber() + clampInt(a.number, -(1LL << 40), 1LL << 40)));
            }
            return numberRef(op == Op::Add ? a.number + b.number : a.number - b.number);
        }
        case Op::Mul:
            return numberRef(kids[0]->eval(r).number * kids[1]->eval(r).number);
        case Op::Div: {
            double a = kids[0]->eval(r).number;
            double b = kids[1]->eval(r).number;
            return numberRef(b == 0 ? 0 : a / b);
        }
        case Op::Eq:
        case Op::Ne:
        case Op::ExactEq: {
            ValueRef a = kids[0]->eval(r);
            ValueRef b = kids[1]->eval(r);
            bool eq;
            if (a.type == Type::Character)
                eq = op == Op::ExactEq ? a.text == b.text : stringEquals(a.text, b.text, settings().exact);
            else
                eq = compareRefs(a, b) == 0;
            return boolRef(op == Op::Ne ? !eq : eq);
        }
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge: {
            ValueRef a = kids[0]->eval(r);
            ValueRef b = kids[1]->eval(r);
            int c = compareRefs(a, b);
            if (a.type == Type::Character && !settings().exact && stringEquals(a.text, b.text, false))
                c = 0;
            switch (op) {
                case Op::Lt:
                    return boolRef(c < 0);
                case Op::Le:
                    return boolRef(c <= 0);
                case Op::Gt:
                    return boolRef(c > 0);
                default:
                    return boolRef(c >= 0);
            }
        }
        case Op::Contains: {
            ValueRef a = kids[0]->eval(r);
            ValueRef b = kids[1]->eval(r);
            return boolRef(!a.text.empty() && b.text.find(a.text) != std::string_view::npos);
        }
        case Op::Upper:
        case Op::Lower: {
            ValueRef a = kids[0]->eval(r);
            buf.resize(a.text.size());
            for (size_t i = 0; i < a.text.size(); ++i)
                buf[i] = op == Op::Upper ? upperByte(a.text[i]) : lowerByte(a.text[i]);
            return textRef(buf);
        }
        case Op::Trim:
            return textRef(trimRight(kids[0]->eval(r).text));
        case Op::LTrim:
            return textRef(trimLeft(kids[0]->eval(r).text));
        case Op::AllTrim:
            return textRef(trimLeft(trimRight(kids[0]->eval(r).text)));
        case Op::Substr: {
            ValueRef s = kids[0]->eval(r);
            double start = kids[1]->eval(r).number;
            bool hasCount = kids.size() > 2;
            double count = hasCount ? kids[2]->eval(r).number : 0;
            return textRef(substr(s.text, start, count, hasCount));
        }
        case Op::Left: {
            ValueRef s = kids[0]->eval(r);
            double n = kids[1]->eval(r).number;
            return textRef(s.text.substr(0, size_t(clampInt(n, 0, (long long)s.text.size()))));
        }
        case Op::Right: {
            ValueRef s = kids[0]->eval(r);
            double n = kids[1]->eval(r).number;
            size_t k = size_t(clampInt(n, 0, (long long)s.text.size()));
            return textRef(s.text.substr(s.text.size() - k));
        }
        case Op::Str: {
            double n = kids[0]->eval(r).number;
            int len = kids.size() > 1 ? int(clampInt(kids[1]->eval(r).number, 1, 255)) : 10;
            int dec = kids.size() > 2 ? int(clampInt(kids[2]->eval(r).number, 0, std::max(0, len - 2))) : 0;
            buf.resize(size_t(len));
            formatNumber(n, len, dec, buf.data());
            return textRef(buf);
        }
        case Op::Val:
            return numberRef(parseNumber(kids[0]->eval(r).text));
        case Op::Dtos: {
            buf.resize(8);
            kids[0]->eval(r).date.dtosInto(buf.data());
            return textRef(buf);
        }
        case Op::Dtoc: {
            Date d = kids[0]->eval(r).date;
            bool century = settings().century;
            buf = d.dtoc(century);
            return textRef(buf);
        }
        case Op::Ctod:
            return dateRef(Date::fromCtod(kids[0]->eval(r).text));
        case Op::DateFn:
            return dateRef(Date::today());
        case Op::Year:
            return numberRef(kids[0]->eval(r).date.year());
        case Op::Month:
            return numberRef(kids[0]->eval(r).date.month());
        case Op::Day:
            return numberRef(kids[0]->eval(r).date.day());
        case Op::Empty: {
            ValueRef a = kids[0]->eval(r);
            switch (a.type) {
                case Type::Character:
                    return boolRef(isBlankText(a.text));
                case Type::Numeric:
                    return boolRef(a.number == 0);
                case Type::Date:
                    return boolRef(a.date.empty());
                case Type::Logical:
                    return boolRef(!a.logical);
            }
            return boolRef(true);
        }
        case Op::Len:
            return numberRef(double(kids[0]->eval(r).text.size()));
        case Op::Iif:
            return kids[0]->eval(r).logical ? kids[1]->eval(r) : kids[2]->eval(r);
        case Op::Deleted:
            return boolRef(!r.bytes.empty() && r.bytes[0] == '*');
        case Op::Recno:
            return numberRef(double(r.recno));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Lexer and parser

namespace {

enum class Tok { End, Ident, String, Number, True, False, And, Or, Not, LParen, RParen, Comma, Op };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case), string contents, operator
    double number = 0;
    int width = 0;
    int decimals = 0;
};

constexpr int kMaxDepth = 100;
// Evaluating, and destroying, a node recurses once per level below it. Parentheses are bounded by
// kMaxDepth, .AND. and .OR. chains are one level whatever their length; this bounds the rest (chains of
// + - * /) well within any thread's stack.
constexpr int kMaxHeight = 1000;

class Parser {
public:
    Parser(std::string_view text, const std::vector<FieldDescriptor>& fields) : src_(text), fields_(fields) {
        advance();
    }

    std::unique_ptr<Node> parseAll() {
        auto n = parseOr();
        if (tok_.kind != Tok::End)
            fail("unexpected \"" + describe(tok_) + "\"");
        return n;
    }

private:
    [[noreturn]] void fail(const std::string& problem) { throw ExpressionError(std::string(src_), problem); }

    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Tok::End:
                return "end of expression";
            case Tok::String:
                return "\"" + t.text + "\"";
            case Tok::Number:
                return t.text;
            case Tok::LParen:
                return "(";
            case Tok::RParen:
                return ")";
            case Tok::Comma:
                return ",";
            default:
                return t.text;
        }
    }

    static bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    void advance() {
        tok_ = Token{};
        while (pos_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[pos_])))
            ++pos_;
        if (pos_ >= src_.size())
            return;
        char c = src_[pos_];
        // .T. .F. .AND. .OR. .NOT.
        if (c == '.' && pos_ + 1 < src_.size() && std::isalpha(static_cast<unsigned char>(src_[pos_ + 1]))) {
            size_t end = pos_ + 1;
            while (end < src_.size() && std::isalpha(static_cast<unsigned char>(src_[end])))
                ++end;
            if (end >= src_.size() || src_[end] != '.')
                fail("unknown word after \".\"");
            std::string word(src_.substr(pos_ + 1, end - pos_ - 1));
            for (char& ch : word)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            pos_ = end + 1;
            tok_.text = "." + word + ".";
            if (word == "T" || word == "Y")
                tok_.kind = Tok::True;
            else if (word == "F" || word == "N")
                tok_.kind = Tok::False;
            else if (word == "AND")
                tok_.kind = Tok::And;
            else if (word == "OR")
                tok_.kind = Tok::Or;
            else if (word == "NOT")
                tok_.kind = Tok::Not;
            else
                fail("unknown word ." + word + ".");
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && pos_ + 1 < src_.size() &&
             std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
            size_t start = pos_;
            int intDigits = 0, decimals = 0;
            while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_])))
                ++pos_, ++intDigits;
            if (pos_ < src_.size() && src_[pos_] == '.' &&
                !(pos_ + 1 < src_.size() && std::isalpha(static_cast<unsigned char>(src_[pos_ + 1])))) {
                ++pos_;
                while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_])))
                    ++pos_, ++decimals;
            }
            tok_.kind = Tok::Number;
            tok_.text = std::string(src_.substr(start, pos_ - start));
            tok_.number = parseNumber(tok_.text);
            tok_.decimals = decimals;
            tok_.width = int(tok_.text.size());
            return;
        }
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t end = src_.find(close, pos_ + 1);
            if (end == std::string_view::npos)
                fail("string literal is not closed");
            tok_.kind = Tok::String;
            tok_.text = std::string(src_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return;
        }
        if (identStart(c)) {
            size_t start = pos_;
            while (pos_ < src_.size() && identChar(src_[pos_]))
                ++pos_;
            std::string word(src_.substr(start, pos_ - start));
            for (char& ch : word)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            // alias->field: the alias names this table; only the field counts
            size_t look = pos_;
            while (look < src_.size() && src_[look] == ' ')
                ++look;
            if (look + 1 < src_.size() && src_[look] == '-' && src_[look + 1] == '>') {
                pos_ = look + 2;
                advance();
                if (tok_.kind != Tok::Ident)
                    fail("field name expected after ->");
                return;
            }
            bool call = look < src_.size() && src_[look] == '(';
            tok_.text = word;
            tok_.kind = Tok::Ident;
            if (!call && fieldIndex(word) < 0) {
                if (word == "AND")
                    tok_.kind = Tok::And;
                else if (word == "OR")
                    tok_.kind = Tok::Or;
                else if (word == "NOT")
                    tok_.kind = Tok::Not;
            }
            return;
        }
        pos_++;
        tok_.kind = Tok::Op;
        auto next = [&](char n) {
            if (pos_ < src_.size() && src_[pos_] == n) {
                ++pos_;
                return true;
            }
            return false;
        };
        switch (c) {
            case '(':
                tok_.kind = Tok::LParen;
                tok_.text = "(";
                return;
            case ')':
                tok_.kind = Tok::RParen;
                tok_.text = ")";
                return;
            case ',':
                tok_.kind = Tok::Comma;
                tok_.text = ",";
                return;
            case '=':
                tok_.text = next('=') ? "==" : "=";
                return;
            case '<':
                tok_.text = next('=') ? "<=" : (next('>') ? "<>" : "<");
                return;
            case '>':
                tok_.text = next('=') ? ">=" : ">";
                return;
            case '!':
                if (next('=')) {
                    tok_.text = "<>";
                    return;
                }
                tok_.kind = Tok::Not;
                tok_.text = "!";
                return;
            case '#':
                tok_.text = "<>";
                return;
            case '$':
            case '+':
            case '-':
            case '*':
            case '/':
                tok_.text = std::string(1, c);
                return;
            default:
                break;
        }
        fail(std::string("unexpected character '") +
             (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?") + "'");
    }

    int fieldIndex(const std::string& upperName) const {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name == upperName)
                return int(i);
        return -1;
    }

    bool isOp(const char* s) const { return tok_.kind == Tok::Op && tok_.text == s; }

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxDepth)
                p.fail("nested too deeply");
        }
        ~DepthGuard() { --p.depth_; }
    };

    std::unique_ptr<Node> make(Op op, Type type, std::unique_ptr<Node> a = nullptr,
                               std::unique_ptr<Node> b = nullptr) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->type = type;
        if (a)
            adopt(*n, std::move(a));
        if (b)
            adopt(*n, std::move(b));
        return n;
    }

    void adopt(Node& parent, std::unique_ptr<Node> kid) {
        parent.height = std::max(parent.height, kid->height + 1);
        if (parent.height > kMaxHeight)
            fail("nested too deeply");
        parent.kids.push_back(std::move(kid));
    }

    // a .OR. b .OR. c ... as one node holding every term, so that no length of chain nests.
    std::unique_ptr<Node> chain(Op op, const char* name, Tok joiner,
                                std::unique_ptr<Node> (Parser::*term)()) {
        auto first = (this->*term)();
        if (tok_.kind != joiner)
            return first;
        requireType(*first, Type::Logical, name);
        auto n = make(op, Type::Logical, std::move(first));
        while (tok_.kind == joiner) {
            advance();
            auto next = (this->*term)();
            requireType(*next, Type::Logical, name);
            adopt(*n, std::move(next));
        }
        return n;
    }

    void requireType(const Node& n, Type t, const std::string& what) {
        if (n.type != t)
            fail(what + " needs a " + typeName(t) + " value, not " + typeName(n.type));
    }

    static std::string typeName(Type t) {
        switch (t) {
            case Type::Character:
                return "character";
            case Type::Numeric:
                return "numeric";
            case Type::Date:
                return "date";
            case Type::Logical:
                return "logical";
        }
        return "?";
    }

    std::unique_ptr<Node> parseOr() {
        DepthGuard g(*this);
        return chain(Op::Or, ".OR.", Tok::Or, &Parser::parseAnd);
    }

    std::unique_ptr<Node> parseAnd() {
        DepthGuard g(*this);
        return chain(Op::And, ".AND.", Tok::And, &Parser::parseNot);
    }

    std::unique_ptr<Node> parseNot() {
        DepthGuard g(*this);
        if (tok_.kind == Tok::Not) {
            advance();
            auto operand = parseNot();
            requireType(*operand, Type::Logical, ".NOT.");
            return make(Op::Not, Type::Logical, std::move(operand));
        }
        return parseComparison();
    }

    std::unique_ptr<Node> parseComparison() {
        DepthGuard g(*this);
        auto left = parseAdditive();
        static const struct {
            const char* text;
            Op op;
        } kOps[] = {{"=", Op::Eq},  {"==", Op::ExactEq}, {"<>", Op::Ne}, {"<", Op::Lt},
                    {"<=", Op::Le}, {">", Op::Gt},       {">=", Op::Ge}, {"$", Op::Contains}};
        for (const auto& o : kOps) {
            if (!isOp(o.text))
                continue;
            advance();
            auto right = parseAdditive();
            if (o.op == Op::Contains) {
                requireType(*left, Type::Character, "$");
                requireType(*right, Type::Character, "$");
            } else if (left->type != right->type) {
                fail("cannot compare " + typeName(left->type) + " with " + typeName(right->type));
            } else if (left->type == Type::Logical && o.op != Op::Eq && o.op != Op::Ne &&
                       o.op != Op::ExactEq) {
                fail("logical values can only be tested for equality");
            }
            return make(o.op, Type::Logical, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<Node> parseAdditive() {
        DepthGuard g(*this);
        auto left = parseMultiplicative();
        while (isOp("+") || isOp("-")) {
            bool plus = tok_.text == "+";
            advance();
            auto right = parseMultiplicative();
            Type lt = left->type, rt = right->type;
            Type result;
            if (lt == Type::Character && rt == Type::Character)
                result = Type::Character;
            else if (lt == Type::Numeric && rt == Type::Numeric)
                result = Type::Numeric;
            else if (lt == Type::Date && rt == Type::Numeric)
                result = Type::Date;
            else if (lt == Type::Numeric && rt == Type::Date && plus)
                result = Type::Date;
            else if (lt == Type::Date && rt == Type::Date && !plus)
                result = Type::Numeric;
            else
                fail(std::string("cannot ") + (plus ? "add " : "subtract ") + typeName(rt) +
                     (plus ? " to " : " from ") + typeName(lt));
            int width =
                result == Type::Character ? left->width + right->width : std::max(left->width, right->width);
            int decimals = std::max(left->decimals, right->decimals);
            left = make(plus ? Op::Add : Op::Sub, result, std::move(left), std::move(right));
            left->width = result == Type::Date ? 8 : width;
            left->decimals = decimals;
        }
        return left;
    }

    std::unique_ptr<Node> parseMultiplicative() {
        DepthGuard g(*this);
        auto left = parseUnary();
        while (isOp("*") || isOp("/")) {
            bool mul = tok_.text == "*";
            advance();
            auto right = parseUnary();
            requireType(*left, Type::Numeric, mul ? "*" : "/");
            requireType(*right, Type::Numeric, mul ? "*" : "/");
            int width = left->width + right->width;
            int decimals = std::max(left->decimals, right->decimals);
            left = make(mul ? Op::Mul : Op::Div, Type::Numeric, std::move(left), std::move(right));
            left->width = std::min(width, 20);
            left->decimals = decimals;
        }
        return left;
    }

    std::unique_ptr<Node> parseUnary() {
        DepthGuard g(*this);
        if (isOp("-") || isOp("+")) {
            bool minus = tok_.text == "-";
            advance();
            auto operand = parseUnary();
            requireType(*operand, Type::Numeric, "sign");
            if (!minus)
                return operand;
            int w = operand->width + 1, dec = operand->decimals;
            auto n = make(Op::Neg, Type::Numeric, std::move(operand));
            n->width = w;
            n->decimals = dec;
            return fold(std::move(n));
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> constant(const ValueRef& v, std::string text, int width, int decimals) {
        auto n = std::make_unique<Node>();
        n->op = Op::Const;
        n->type = v.type;
        n->constText = std::move(text);
        n->constant = v;
        if (v.type == Type::Character)
            n->constant.text = n->constText;
        n->width = width;
        n->decimals = decimals;
        return n;
    }

    std::unique_ptr<Node> parsePrimary() {
        DepthGuard g(*this);
        switch (tok_.kind) {
            case Tok::String: {
                std::string s = tok_.text;
                advance();
                int w = int(s.size());
                return constant(textRef({}), std::move(s), w, 0);
            }
            case Tok::Number: {
                Token t = tok_;
                advance();
                return constant(numberRef(t.number), "", t.width, t.decimals);
            }
            case Tok::True:
            case Tok::False: {
                bool b = tok_.kind == Tok::True;
                advance();
                return constant(boolRef(b), "", 1, 0);
            }
            case Tok::LParen: {
                advance();
                auto inner = parseOr();
                if (tok_.kind != Tok::RParen)
                    fail("\")\" expected");
                advance();
                return inner;
            }
            case Tok::Ident: {
                std::string name = tok_.text;
                advance();
                if (tok_.kind == Tok::LParen)
                    return parseCall(name);
                int idx = fieldIndex(name);
                if (idx < 0)
                    fail("unknown field " + name);
                const auto& f = fields_[size_t(idx)];
                if (f.type == 'M')
                    fail("memo field " + name + " cannot be used in an expression");
                auto n = std::make_unique<Node>();
                n->op = Op::Field;
                n->fieldType = f.type;
                n->offset = f.offset;
                n->width = f.width;
                n->decimals = f.decimals;
                n->type = f.type == 'C'   ? Type::Character
                          : f.type == 'N' ? Type::Numeric
                          : f.type == 'D' ? Type::Date
                                          : Type::Logical;
                return n;
            }
            case Tok::End:
                fail("expression ends too early");
            default:
                fail("unexpected \"" + describe(tok_) + "\"");
        }
    }

    struct FunctionInfo {
        const char* name;
        Op op;
        int minArgs, maxArgs;
    };

    const FunctionInfo* lookupFunction(const std::string& name) {
        static const FunctionInfo kFunctions[] = {
            {"UPPER", Op::Upper, 1, 1},     {"LOWER", Op::Lower, 1, 1}, {"TRIM", Op::Trim, 1, 1},
            {"RTRIM", Op::Trim, 1, 1},      {"LTRIM", Op::LTrim, 1, 1}, {"ALLTRIM", Op::AllTrim, 1, 1},
            {"SUBSTR", Op::Substr, 2, 3},   {"LEFT", Op::Left, 2, 2},   {"RIGHT", Op::Right, 2, 2},
            {"STR", Op::Str, 1, 3},         {"VAL", Op::Val, 1, 1},     {"DTOS", Op::Dtos, 1, 1},
            {"DTOC", Op::Dtoc, 1, 1},       {"CTOD", Op::Ctod, 1, 1},   {"DATE", Op::DateFn, 0, 0},
            {"YEAR", Op::Year, 1, 1},       {"MONTH", Op::Month, 1, 1}, {"DAY", Op::Day, 1, 1},
            {"EMPTY", Op::Empty, 1, 1},     {"LEN", Op::Len, 1, 1},     {"IIF", Op::Iif, 3, 3},
            {"DELETED", Op::Deleted, 0, 0}, {"RECNO", Op::Recno, 0, 0},
        };
        for (const auto& f : kFunctions)
            if (name == f.name)
                return &f;
        // xBase accepts a function name cut to four or more letters
        if (name.size() >= 4)
            for (const auto& f : kFunctions)
                if (std::strncmp(f.name, name.c_str(), name.size()) == 0)
                    return &f;
        return nullptr;
    }

    std::unique_ptr<Node> parseCall(const std::string& name) {
        const FunctionInfo* info = lookupFunction(name);
        if (!info)
            fail("unknown function " + name + "()");
        advance();  // (
        std::vector<std::unique_ptr<Node>> args;
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                args.push_back(parseOr());
                if (tok_.kind == Tok::Comma) {
                    advance();
                    continue;
                }
                break;
            }
        }
        if (tok_.kind != Tok::RParen)
            fail("\")\" expected after the arguments of " + std::string(info->name) + "()");
        advance();
        if (int(args.size()) < info->minArgs || int(args.size()) > info->maxArgs)
            fail(std::string(info->name) + "() takes " + std::to_string(info->minArgs) +
                 (info->maxArgs != info->minArgs ? " to " + std::to_string(info->maxArgs) : "") +
                 " arguments");
        std::string fn = std::string(info->name) + "()";
        auto n = std::make_unique<Node>();
        n->op = info->op;
        auto arg = [&](size_t i, Type t) {
            requireType(*args[i], t, fn);
            return args[i].get();
        };
        auto constInt = [&](size_t i, int fallback) {
            return i < args.size() && args[i]->op == Op::Const
                       ? int(clampInt(args[i]->constant.number, -100000, 100000))
                       : fallback;
        };
        switch (info->op) {
            case Op::Upper:
            case Op::Lower:
            case Op::Trim:
            case Op::LTrim:
            case Op::AllTrim:
                n->type = Type::Character;
                n->width = arg(0, Type::Character)->width;
                break;
            case Op::Substr: {
                int w = arg(0, Type::Character)->width;
                arg(1, Type::Numeric);
                if (args.size() > 2)
                    arg(2, Type::Numeric);
                n->type = Type::Character;
                int start = constInt(1, 1);
                n->width = args.size() > 2 ? std::clamp(constInt(2, w), 0, w)
                                           : std::max(0, w - std::max(start, 1) + 1);
                break;
            }
            case Op::Left:
            case Op::Right: {
                int w = arg(0, Type::Character)->width;
                arg(1, Type::Numeric);
                n->type = Type::Character;
                n->width = std::clamp(constInt(1, w), 0, w);
                break;
            }
            case Op::Str:
                arg(0, Type::Numeric);
                if (args.size() > 1)
                    arg(1, Type::Numeric);
                if (args.size() > 2)
                    arg(2, Type::Numeric);
                n->type = Type::Character;
                n->width = std::clamp(constInt(1, 10), 1, 255);
                break;
            case Op::Val:
                arg(0, Type::Character);
                n->type = Type::Numeric;
                n->width = 10;
                n->decimals = 2;
                break;
            case Op::Dtos:
                arg(0, Type::Date);
                n->type = Type::Character;
                n->width = 8;
                break;
            case Op::Dtoc:
                arg(0, Type::Date);
                n->type = Type::Character;
                n->width = settings().century ? 10 : 8;
                break;
            case Op::Ctod:
                arg(0, Type::Character);
                n->type = Type::Date;
                n->width = 8;
                break;
            case Op::DateFn:
                n->type = Type::Date;
                n->width = 8;
                break;
            case Op::Year:
            case Op::Month:
            case Op::Day:
                arg(0, Type::Date);
                n->type = Type::Numeric;
                n->width = info->op == Op::Year ? 4 : 2;
                break;
            case Op::Empty:
                n->type = Type::Logical;
                n->width = 1;
                break;
            case Op::Len:
                arg(0, Type::Character);
                n->type = Type::Numeric;
                n->width = 5;
                break;
            case Op::Iif:
                arg(0, Type::Logical);
                if (args[1]->type != args[2]->type)
                    fail("IIF() needs two results of the same type");
                n->type = args[1]->type;
                n->width = std::max(args[1]->width, args[2]->width);
                n->decimals = std::max(args[1]->decimals, args[2]->decimals);
                break;
            case Op::Deleted:
                n->type = Type::Logical;
                n->width = 1;
                break;
            case Op::Recno:
                n->type = Type::Numeric;
                n->width = 10;
                break;
            default:
                fail("unknown function " + name + "()");
        }
        for (auto& a : args)
            adopt(*n, std::move(a));
        return fold(std::move(n));
    }

    // Functions of constants are computed once (e.g. CTOD(""), UPPER("smith")); those that depend on a
    // setting or the clock are not.
    std::unique_ptr<Node> fold(std::unique_ptr<Node> n) {
        if (n->op == Op::Dtoc || n->op == Op::DateFn || n->op == Op::Deleted || n->op == Op::Recno)
            return n;
        for (const auto& k : n->kids)
            if (k->op != Op::Const)
                return n;
        ValueRef v = n->eval(RecordView{});
        std::string text = v.type == Type::Character ? std::string(v.text) : std::string();
        return constant(v, std::move(text), n->width, n->decimals);
    }

    std::string_view src_;
    const std::vector<FieldDescriptor>& fields_;
    size_t pos_ = 0;
    Token tok_;
    int depth_ = 0;
};

}  // namespace
}  // namespace detail

Expression Expression::compile(std::string_view text, const std::vector<FieldDescriptor>& fields) {
    Expression e;
    e.text_ = std::string(text);
    bool blank = true;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            blank = false;
    if (blank)
        throw ExpressionError(e.text_, "the expression is empty");
    detail::Parser parser(e.text_, fields);
    e.root_ = parser.parseAll();
    return e;
}

Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

Type Expression::type() const {
    return root_->type;
}
int Expression::width() const {
    return root_->width;
}
int Expression::decimals() const {
    return root_->decimals;
}

ValueRef Expression::evaluate(const RecordView& record) const {
    return root_->eval(record);
}

bool Expression::isTrue(const RecordView& record) const {
    if (root_->type != Type::Logical)
        throw ExpressionError(text_, "the expression is not a condition");
    return root_->eval(record).logical;
}

}  // namespace xbase
