#include "platform/report/formula.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace report {

enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Not, Neg };
enum class Fn { Date, Round, Trim, UpperCase, LowerCase, ToText, IsNull, Sum, Count };

struct FormulaNode {
    enum class Kind { Literal, Field, FormulaField, Unary, Binary, In, If, Call };
    Kind kind = Kind::Literal;
    ValueType type = ValueType::Null;
    Value literal;
    int slot = -1;
    Op op = Op::Add;
    Fn fn = Fn::Date;
    int pos = 0;
    std::vector<std::unique_ptr<FormulaNode>> args;
};

namespace {

using Node = FormulaNode;
using NodePtr = std::unique_ptr<Node>;

struct Token {
    enum class Kind { End, Number, String, Field, Ident, Symbol };
    Kind kind = Kind::End;
    QString text;  // identifier, symbol, field reference contents, or the string's value
    double number = 0;
    int pos = 0;
};

[[noreturn]] void fail(const QString& formula, int pos, const QString& what) {
    throw Error(QStringLiteral("Error in formula at position %1: %2.\n%3").arg(pos + 1).arg(what, formula),
                pos);
}

class Lexer {
public:
    explicit Lexer(const QString& text) : s_(text) {}

    std::vector<Token> tokens() {
        std::vector<Token> out;
        for (;;) {
            while (i_ < s_.size() && s_.at(i_).isSpace())
                ++i_;
            Token t;
            t.pos = int(i_);
            if (i_ >= s_.size()) {
                out.push_back(t);
                return out;
            }
            const QChar c = s_.at(i_);
            if (c.isDigit() || (c == QLatin1Char('.') && i_ + 1 < s_.size() && s_.at(i_ + 1).isDigit())) {
                qsizetype start = i_;
                while (i_ < s_.size() && s_.at(i_).isDigit())
                    ++i_;
                if (i_ < s_.size() && s_.at(i_) == QLatin1Char('.')) {
                    ++i_;
                    while (i_ < s_.size() && s_.at(i_).isDigit())
                        ++i_;
                }
                t.kind = Token::Kind::Number;
                t.number = s_.mid(start, i_ - start).toDouble();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                t.kind = Token::Kind::String;
                ++i_;
                for (;;) {
                    if (i_ >= s_.size())
                        fail(s_, t.pos, QStringLiteral("the string has no closing %1").arg(c));
                    if (s_.at(i_) == c) {
                        if (i_ + 1 < s_.size() && s_.at(i_ + 1) == c) {
                            t.text += c;
                            i_ += 2;
                            continue;
                        }
                        ++i_;
                        break;
                    }
                    t.text += s_.at(i_++);
                }
            } else if (c == QLatin1Char('{')) {
                qsizetype close = s_.indexOf(QLatin1Char('}'), i_);
                if (close < 0)
                    fail(s_, t.pos, QStringLiteral("the field name has no closing }"));
                t.kind = Token::Kind::Field;
                t.text = s_.mid(i_ + 1, close - i_ - 1).trimmed();
                i_ = close + 1;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                qsizetype start = i_;
                while (i_ < s_.size() && (s_.at(i_).isLetterOrNumber() || s_.at(i_) == QLatin1Char('_')))
                    ++i_;
                t.kind = Token::Kind::Ident;
                t.text = s_.mid(start, i_ - start);
            } else {
                static const char* const two[] = {"<>", "<=", ">="};
                t.kind = Token::Kind::Symbol;
                for (const char* sym : two)
                    if (s_.mid(i_, 2) == QLatin1String(sym))
                        t.text = QLatin1String(sym);
                if (t.text.isEmpty()) {
                    if (!QStringLiteral("+-*/=<>(),").contains(c))
                        fail(s_, t.pos, QStringLiteral("the character %1 is not allowed here").arg(c));
                    t.text = c;
                }
                i_ += t.text.size();
            }
            out.push_back(t);
        }
    }

private:
    const QString& s_;
    qsizetype i_ = 0;
};

class Parser {
public:
    Parser(const QString& text, FormulaScope& scope)
        : text_(text), scope_(scope), tokens_(Lexer(text).tokens()) {}

    NodePtr parseAll() {
        NodePtr n = expression();
        if (peek().kind != Token::Kind::End)
            fail(text_, peek().pos, QStringLiteral("unexpected %1").arg(describe(peek())));
        return n;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    Token take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    bool isSymbol(const char* s) const {
        return peek().kind == Token::Kind::Symbol && peek().text == QLatin1String(s);
    }
    bool isWord(const char* w) const {
        return peek().kind == Token::Kind::Ident &&
               peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    static QString describe(const Token& t) {
        switch (t.kind) {
            case Token::Kind::End:
                return QStringLiteral("end of formula");
            case Token::Kind::Field:
                return QStringLiteral("{%1}").arg(t.text);
            case Token::Kind::String:
                return QStringLiteral("string");
            default:
                return QStringLiteral("\"%1\"").arg(t.text);
        }
    }
    void expectSymbol(const char* s) {
        if (!isSymbol(s))
            fail(text_, peek().pos,
                 QStringLiteral("expected %1 but found %2").arg(QLatin1String(s), describe(peek())));
        take();
    }
    void expectWord(const char* w) {
        if (!isWord(w))
            fail(text_, peek().pos,
                 QStringLiteral("expected %1 but found %2").arg(QLatin1String(w), describe(peek())));
        take();
    }

    NodePtr make(Node::Kind kind, int pos) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->pos = pos;
        return n;
    }
    void requireType(const Node& n, ValueType t, const QString& context) {
        if (n.type != t)
            fail(text_, n.pos,
                 QStringLiteral("%1 needs %2, not %3").arg(context, typeName(t), typeName(n.type)));
    }

    // Formulas come from files and users: nesting deep enough to exhaust the stack is refused.
    struct DepthGuard {
        explicit DepthGuard(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxDepth)
                fail(parser.text_, parser.peek().pos, QStringLiteral("the formula is nested too deeply"));
        }
        ~DepthGuard() { --parser.depth_; }
        Parser& parser;
    };
    static constexpr int kMaxDepth = 200;

    NodePtr expression() {
        DepthGuard guard(*this);
        if (isWord("if")) {
            auto n = make(Node::Kind::If, take().pos);
            n->args.push_back(expression());
            requireType(*n->args[0], ValueType::Boolean, QStringLiteral("if"));
            expectWord("then");
            n->args.push_back(expression());
            expectWord("else");
            n->args.push_back(expression());
            if (n->args[1]->type != n->args[2]->type)
                fail(text_, n->args[2]->pos, QStringLiteral("then and else give different types"));
            n->type = n->args[1]->type;
            return n;
        }
        return orExpr();
    }
    NodePtr logical(Op op, NodePtr lhs, NodePtr (Parser::*next)(), const QString& word) {
        int pos = take().pos;
        NodePtr rhs = (this->*next)();
        requireType(*lhs, ValueType::Boolean, word);
        requireType(*rhs, ValueType::Boolean, word);
        auto n = make(Node::Kind::Binary, pos);
        n->op = op;
        n->type = ValueType::Boolean;
        n->args.push_back(std::move(lhs));
        n->args.push_back(std::move(rhs));
        return n;
    }
    NodePtr orExpr() {
        NodePtr n = andExpr();
        while (isWord("or"))
            n = logical(Op::Or, std::move(n), &Parser::andExpr, QStringLiteral("or"));
        return n;
    }
    NodePtr andExpr() {
        NodePtr n = notExpr();
        while (isWord("and"))
            n = logical(Op::And, std::move(n), &Parser::notExpr, QStringLiteral("and"));
        return n;
    }
    NodePtr notExpr() {
        DepthGuard guard(*this);
        if (isWord("not")) {
            auto n = make(Node::Kind::Unary, take().pos);
            n->op = Op::Not;
            n->args.push_back(notExpr());
            requireType(*n->args[0], ValueType::Boolean, QStringLiteral("not"));
            n->type = ValueType::Boolean;
            return n;
        }
        return comparison();
    }
    NodePtr comparison() {
        NodePtr lhs = additive();
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"<", Op::Lt},
                                                         {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
        for (const auto& [sym, op] : ops) {
            if (!isSymbol(sym))
                continue;
            auto n = make(Node::Kind::Binary, take().pos);
            n->op = op;
            NodePtr rhs = additive();
            if (lhs->type != rhs->type)
                fail(text_, n->pos,
                     QStringLiteral("cannot compare %1 with %2")
                         .arg(typeName(lhs->type), typeName(rhs->type)));
            if (lhs->type == ValueType::Boolean && op != Op::Eq && op != Op::Ne)
                fail(text_, n->pos, QStringLiteral("Boolean values can only be tested for = and <>"));
            n->type = ValueType::Boolean;
            n->args.push_back(std::move(lhs));
            n->args.push_back(std::move(rhs));
            return n;
        }
        if (isWord("in")) {
            auto n = make(Node::Kind::In, take().pos);
            NodePtr low = additive();
            expectWord("to");
            NodePtr high = additive();
            if (lhs->type == ValueType::Boolean)
                fail(text_, n->pos, QStringLiteral("a range needs numbers, strings or dates"));
            if (low->type != lhs->type || high->type != lhs->type)
                fail(text_, n->pos, QStringLiteral("the range's ends must be %1").arg(typeName(lhs->type)));
            n->type = ValueType::Boolean;
            n->args.push_back(std::move(lhs));
            n->args.push_back(std::move(low));
            n->args.push_back(std::move(high));
            return n;
        }
        return lhs;
    }
    NodePtr additive() {
        NodePtr n = term();
        while (isSymbol("+") || isSymbol("-")) {
            auto b = make(Node::Kind::Binary, peek().pos);
            b->op = take().text == QLatin1String("+") ? Op::Add : Op::Sub;
            NodePtr rhs = term();
            const ValueType l = n->type, r = rhs->type;
            using VT = ValueType;
            if (l == VT::Number && r == VT::Number)
                b->type = VT::Number;
            else if (b->op == Op::Add && l == VT::String && r == VT::String)
                b->type = VT::String;
            else if (l == VT::Date && r == VT::Number)
                b->type = VT::Date;
            else if (b->op == Op::Sub && l == VT::Date && r == VT::Date)
                b->type = VT::Number;
            else
                fail(text_, b->pos,
                     QStringLiteral("cannot %1 %2 and %3")
                         .arg(b->op == Op::Add ? QStringLiteral("add") : QStringLiteral("subtract"),
                              typeName(l), typeName(r)));
            b->args.push_back(std::move(n));
            b->args.push_back(std::move(rhs));
            n = std::move(b);
        }
        return n;
    }
    NodePtr term() {
        NodePtr n = unary();
        while (isSymbol("*") || isSymbol("/")) {
            auto b = make(Node::Kind::Binary, peek().pos);
            b->op = take().text == QLatin1String("*") ? Op::Mul : Op::Div;
            NodePtr rhs = unary();
            requireType(*n, ValueType::Number, QStringLiteral("arithmetic"));
            requireType(*rhs, ValueType::Number, QStringLiteral("arithmetic"));
            b->type = ValueType::Number;
            b->args.push_back(std::move(n));
            b->args.push_back(std::move(rhs));
            n = std::move(b);
        }
        return n;
    }
    NodePtr unary() {
        DepthGuard guard(*this);
        if (isSymbol("-")) {
            auto n = make(Node::Kind::Unary, take().pos);
            n->op = Op::Neg;
            n->args.push_back(unary());
            requireType(*n->args[0], ValueType::Number, QStringLiteral("a minus sign"));
            n->type = ValueType::Number;
            return n;
        }
        return primary();
    }
    NodePtr primary() {
        const Token t = take();
        switch (t.kind) {
            case Token::Kind::Number: {
                auto n = make(Node::Kind::Literal, t.pos);
                n->literal = Value::ofNumber(t.number);
                n->type = ValueType::Number;
                return n;
            }
            case Token::Kind::String: {
                auto n = make(Node::Kind::Literal, t.pos);
                n->literal = Value::ofString(t.text);
                n->type = ValueType::String;
                return n;
            }
            case Token::Kind::Field:
                return fieldRef(t);
            case Token::Kind::Symbol:
                if (t.text == QLatin1String("(")) {
                    NodePtr n = expression();
                    expectSymbol(")");
                    return n;
                }
                break;
            case Token::Kind::Ident:
                if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                    t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                    auto n = make(Node::Kind::Literal, t.pos);
                    n->literal =
                        Value::ofBoolean(t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
                    n->type = ValueType::Boolean;
                    return n;
                }
                if (isSymbol("("))
                    return call(t);
                break;
            case Token::Kind::End:
                break;
        }
        fail(text_, t.pos, QStringLiteral("expected a value but found %1").arg(describe(t)));
    }
    NodePtr fieldRef(const Token& t) {
        if (t.text.startsWith(QLatin1Char('@'))) {
            const QString name = t.text.mid(1).trimmed();
            auto b = scope_.formulaField(name);
            if (!b)
                fail(text_, t.pos, QStringLiteral("the report has no formula @%1").arg(name));
            auto n = make(Node::Kind::FormulaField, t.pos);
            n->slot = b->index;
            n->type = b->type;
            return n;
        }
        const qsizetype dot = t.text.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            fail(text_, t.pos, QStringLiteral("{%1} is not of the form {Table.Field}").arg(t.text));
        const QString alias = t.text.left(dot).trimmed(), field = t.text.mid(dot + 1).trimmed();
        auto b = scope_.field(alias, field);
        if (!b)
            fail(text_, t.pos, QStringLiteral("the field {%1} is not known").arg(t.text));
        auto n = make(Node::Kind::Field, t.pos);
        n->slot = b->index;
        n->type = b->type;
        return n;
    }
    NodePtr call(const Token& name) {
        static const std::tuple<const char*, Fn, int, int> fns[] = {
            {"Date", Fn::Date, 3, 3},           {"Round", Fn::Round, 1, 2},
            {"Trim", Fn::Trim, 1, 1},           {"UpperCase", Fn::UpperCase, 1, 1},
            {"LowerCase", Fn::LowerCase, 1, 1}, {"ToText", Fn::ToText, 1, 2},
            {"IsNull", Fn::IsNull, 1, 1},       {"Sum", Fn::Sum, 1, 2},
            {"Count", Fn::Count, 1, 2}};
        auto n = make(Node::Kind::Call, name.pos);
        int minArgs = -1, maxArgs = -1;
        for (const auto& [fname, fn, lo, hi] : fns)
            if (name.text.compare(QLatin1String(fname), Qt::CaseInsensitive) == 0) {
                n->fn = fn;
                minArgs = lo;
                maxArgs = hi;
            }
        if (minArgs < 0)
            fail(text_, name.pos, QStringLiteral("there is no function %1").arg(name.text));
        const bool summary = n->fn == Fn::Sum || n->fn == Fn::Count;
        if (summary && !scope_.allowsSummaries())
            fail(text_, name.pos, QStringLiteral("%1 can be used only in a group selection").arg(name.text));
        if (summary && inSummary_)
            fail(text_, name.pos, QStringLiteral("%1 cannot be used inside Sum or Count").arg(name.text));
        struct SummaryGuard {
            bool& flag;
            bool was;
            ~SummaryGuard() { flag = was; }
        } guard{inSummary_, inSummary_};
        inSummary_ = inSummary_ || summary;
        expectSymbol("(");
        int secondArg = -1, end = -1;
        if (!isSymbol(")")) {
            n->args.push_back(expression());
            while (isSymbol(",")) {
                take();
                if (secondArg < 0)
                    secondArg = peek().pos;
                n->args.push_back(expression());
            }
        }
        end = peek().pos;
        expectSymbol(")");
        const int count = int(n->args.size());
        if (count < minArgs || count > maxArgs)
            fail(text_, name.pos,
                 QStringLiteral("%1 takes %2 arguments")
                     .arg(name.text, minArgs == maxArgs
                                         ? QString::number(minArgs)
                                         : QStringLiteral("%1 or %2").arg(minArgs).arg(maxArgs)));
        const auto arg = [&](int i, ValueType t) { requireType(*n->args[size_t(i)], t, name.text); };
        switch (n->fn) {
            case Fn::Date:
                for (int i = 0; i < 3; ++i)
                    arg(i, ValueType::Number);
                n->type = ValueType::Date;
                foldDate(*n);
                break;
            case Fn::Round:
                arg(0, ValueType::Number);
                if (count == 2)
                    arg(1, ValueType::Number);
                n->type = ValueType::Number;
                break;
            case Fn::Trim:
            case Fn::UpperCase:
            case Fn::LowerCase:
                arg(0, ValueType::String);
                n->type = ValueType::String;
                break;
            case Fn::ToText:
                if (count == 2)
                    arg(1, ValueType::Number);
                n->type = ValueType::String;
                break;
            case Fn::IsNull:
                n->type = ValueType::Boolean;
                break;
            case Fn::Sum:
            case Fn::Count: {
                if (n->fn == Fn::Sum)
                    arg(0, ValueType::Number);
                // The group is named by its key as written in the report's groups, not evaluated.
                const QString key = count == 2 ? text_.mid(secondArg, end - secondArg).trimmed() : QString();
                const auto level = scope_.summaryLevel(key);
                if (!level)
                    fail(text_, count == 2 ? secondArg : name.pos,
                         key.isEmpty() ? QStringLiteral("the report has no group to summarise")
                                       : QStringLiteral("the report has no group on %1").arg(key));
                n->slot = *level;
                if (count == 2)
                    n->args.pop_back();
                n->type = ValueType::Number;
                break;
            }
        }
        return n;
    }
    // Date (y, m, d) of constants becomes a literal here, so an impossible date is a syntax error.
    // Date (0, 0, 0) is the empty date.
    void foldDate(Node& n) {
        for (const auto& a : n.args)
            if (a->kind != Node::Kind::Literal)
                return;
        const double y = n.args[0]->literal.number, m = n.args[1]->literal.number,
                     d = n.args[2]->literal.number;
        QDate date;
        if (y != 0 || m != 0 || d != 0) {
            date = QDate(int(y), int(m), int(d));
            if (!date.isValid() || y != std::floor(y) || m != std::floor(m) || d != std::floor(d) || y < 1)
                fail(text_, n.pos, QStringLiteral("Date (%1, %2, %3) is not a date").arg(y).arg(m).arg(d));
        }
        n.kind = Node::Kind::Literal;
        n.literal = Value::ofDate(date);
        n.args.clear();
    }

    const QString& text_;
    FormulaScope& scope_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool inSummary_ = false;
};

QString withoutTrailingBlanks(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// -2 when the two cannot be ordered (a null or an empty date on either side).
int order(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull() || a.isEmptyDate() || b.isEmptyDate())
        return -2;
    switch (a.type) {
        case ValueType::Number:
            return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        case ValueType::String: {
            int c = withoutTrailingBlanks(a.text).compare(withoutTrailingBlanks(b.text));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case ValueType::Date:
            return a.date < b.date ? -1 : (a.date > b.date ? 1 : 0);
        case ValueType::Boolean:
            return a.boolean == b.boolean ? 0 : 1;
        case ValueType::Null:
            break;
    }
    return -2;
}

QString numberText(double n, int decimals = -1) {
    if (decimals >= 0)
        return QString::number(n, 'f', decimals);
    QString s = QString::number(n, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

Value eval(const Node& n, const FormulaRow& row, const QString& text);

bool truth(const Value& v) {
    return v.type == ValueType::Boolean && v.boolean;
}

Value evalBinary(const Node& n, const FormulaRow& row, const QString& text) {
    if (n.op == Op::And)
        return Value::ofBoolean(truth(eval(*n.args[0], row, text)) && truth(eval(*n.args[1], row, text)));
    if (n.op == Op::Or)
        return Value::ofBoolean(truth(eval(*n.args[0], row, text)) || truth(eval(*n.args[1], row, text)));
    const Value a = eval(*n.args[0], row, text), b = eval(*n.args[1], row, text);
    switch (n.op) {
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge: {
            const int c = order(a, b);
            if (c == -2)
                return Value::ofBoolean(false);
            switch (n.op) {
                case Op::Eq:
                    return Value::ofBoolean(c == 0);
                case Op::Ne:
                    return Value::ofBoolean(c != 0);
                case Op::Lt:
                    return Value::ofBoolean(c < 0);
                case Op::Le:
                    return Value::ofBoolean(c <= 0);
                case Op::Gt:
                    return Value::ofBoolean(c > 0);
                default:
                    return Value::ofBoolean(c >= 0);
            }
        }
        default:
            break;
    }
    if (a.isNull() || b.isNull())
        return {};
    if (a.type == ValueType::String)
        return Value::ofString(a.text + b.text);
    if (a.type == ValueType::Date) {
        if (!a.date.isValid() || (b.type == ValueType::Date && !b.date.isValid()))
            return b.type == ValueType::Date ? Value{} : Value::ofDate({});
        if (b.type == ValueType::Date)
            return Value::ofNumber(double(b.date.daysTo(a.date)));
        const qint64 days = qint64(std::llround(b.number));
        return Value::ofDate(a.date.addDays(n.op == Op::Add ? days : -days));
    }
    switch (n.op) {
        case Op::Add:
            return Value::ofNumber(a.number + b.number);
        case Op::Sub:
            return Value::ofNumber(a.number - b.number);
        case Op::Mul:
            return Value::ofNumber(a.number * b.number);
        case Op::Div:
            if (b.number == 0)
                fail(text, n.pos, QStringLiteral("division by zero"));
            return Value::ofNumber(a.number / b.number);
        default:
            return {};
    }
}

QString toText(const Value& v, int decimals) {
    switch (v.type) {
        case ValueType::Number:
            return numberText(v.number, decimals);
        case ValueType::String:
            return v.text;
        case ValueType::Date:
            return v.date.isValid() ? v.date.toString(QStringLiteral("MM/dd/yyyy")) : QString();
        case ValueType::Boolean:
            return v.boolean ? QStringLiteral("True") : QStringLiteral("False");
        case ValueType::Null:
            break;
    }
    return {};
}

Value evalCall(const Node& n, const FormulaRow& row, const QString& text) {
    if (n.fn == Fn::Sum || n.fn == Fn::Count) {
        const Node& inner = *n.args[0];
        return row.summarize(&n, n.fn == Fn::Count, n.slot,
                             [&](const FormulaRow& r) { return eval(inner, r, text); });
    }
    std::vector<Value> a;
    for (const auto& arg : n.args)
        a.push_back(eval(*arg, row, text));
    switch (n.fn) {
        case Fn::IsNull:
            return Value::ofBoolean(a[0].isEmpty());
        case Fn::ToText:
            return Value::ofString(toText(a[0], a.size() > 1 && !a[1].isNull() ? int(a[1].number) : -1));
        default:
            break;
    }
    for (const auto& v : a)
        if (v.isNull())
            return {};
    switch (n.fn) {
        case Fn::Date: {
            if (a[0].number == 0 && a[1].number == 0 && a[2].number == 0)
                return Value::ofDate({});
            QDate d(int(a[0].number), int(a[1].number), int(a[2].number));
            if (!d.isValid())
                fail(text, n.pos,
                     QStringLiteral("Date (%1, %2, %3) is not a date")
                         .arg(a[0].number)
                         .arg(a[1].number)
                         .arg(a[2].number));
            return Value::ofDate(d);
        }
        case Fn::Round: {
            const int places = a.size() > 1 ? int(a[1].number) : 0;
            const double scale = std::pow(10.0, places);
            // Half away from zero, on the decimal value the number was meant to be.
            return Value::ofNumber(std::round(a[0].number * scale * (1 + 1e-15)) / scale);
        }
        case Fn::Trim:
            return Value::ofString(a[0].text.trimmed());
        case Fn::UpperCase:
            return Value::ofString(a[0].text.toUpper());
        case Fn::LowerCase:
            return Value::ofString(a[0].text.toLower());
        default:
            return {};
    }
}

Value eval(const Node& n, const FormulaRow& row, const QString& text) {
    switch (n.kind) {
        case Node::Kind::Literal:
            return n.literal;
        case Node::Kind::Field:
            return row.field(n.slot);
        case Node::Kind::FormulaField:
            return row.formulaField(n.slot);
        case Node::Kind::Unary: {
            const Value v = eval(*n.args[0], row, text);
            if (n.op == Op::Not)
                return v.isNull() ? Value::ofBoolean(false) : Value::ofBoolean(!truth(v));
            return v.isNull() ? v : Value::ofNumber(-v.number);
        }
        case Node::Kind::Binary:
            return evalBinary(n, row, text);
        case Node::Kind::In: {
            const Value x = eval(*n.args[0], row, text);
            const int lo = order(x, eval(*n.args[1], row, text));
            const int hi = order(x, eval(*n.args[2], row, text));
            return Value::ofBoolean(lo != -2 && hi != -2 && lo >= 0 && hi <= 0);
        }
        case Node::Kind::If:
            return truth(eval(*n.args[0], row, text)) ? eval(*n.args[1], row, text)
                                                      : eval(*n.args[2], row, text);
        case Node::Kind::Call:
            return evalCall(n, row, text);
    }
    return {};
}

bool hasSummary(const Node& n) {
    if (n.kind == Node::Kind::Call && (n.fn == Fn::Sum || n.fn == Fn::Count))
        return true;
    for (const auto& a : n.args)
        if (hasSummary(*a))
            return true;
    return false;
}

void collectSummaryLevels(const Node& n, std::vector<int>& out) {
    if (n.kind == Node::Kind::Call && (n.fn == Fn::Sum || n.fn == Fn::Count))
        out.push_back(n.slot);
    for (const auto& a : n.args)
        collectSummaryLevels(*a, out);
}

void collectSummaries(const Node& n, const std::shared_ptr<const Node>& root, const QString& text,
                      std::vector<Formula::Summary>& out) {
    if (n.kind == Node::Kind::Call && (n.fn == Fn::Sum || n.fn == Fn::Count)) {
        const Node* inner = n.args[0].get();
        // The lambda holds the tree, so that it outlives a copy of the formula dropped meanwhile.
        out.push_back({&n, n.fn == Fn::Count, n.slot,
                       [root, inner, text](const FormulaRow& r) { return eval(*inner, r, text); },
                       inner->kind == Node::Kind::Field ? inner->slot : -1});
        return;  // a summary never holds another
    }
    for (const auto& a : n.args)
        collectSummaries(*a, root, text, out);
}

void collectOutsideSummaries(const Node& n, std::vector<int>& fields, std::vector<int>& formulaFields) {
    if (n.kind == Node::Kind::Call && (n.fn == Fn::Sum || n.fn == Fn::Count))
        return;
    if (n.kind == Node::Kind::Field)
        fields.push_back(n.slot);
    if (n.kind == Node::Kind::FormulaField)
        formulaFields.push_back(n.slot);
    for (const auto& a : n.args)
        collectOutsideSummaries(*a, fields, formulaFields);
}

bool collectOutcomes(const Node& n, std::vector<Value>& out) {
    if (n.kind == Node::Kind::Literal) {
        out.push_back(n.literal);
        return true;
    }
    return n.kind == Node::Kind::If && collectOutcomes(*n.args[1], out) && collectOutcomes(*n.args[2], out);
}

std::optional<std::pair<Value, Value>> boundsIn(const Node& n, int slot) {
    const auto isField = [&](const Node& a) { return a.kind == Node::Kind::Field && a.slot == slot; };
    const auto isBound = [](const Node& a) {
        return a.kind == Node::Kind::Literal &&
               (a.literal.type == ValueType::Number ||
                (a.literal.type == ValueType::Date && a.literal.date.isValid()));
    };
    if (n.kind == Node::Kind::In && isField(*n.args[0]) && isBound(*n.args[1]) && isBound(*n.args[2]) &&
        n.args[1]->literal.type == n.args[2]->literal.type)
        return std::make_pair(n.args[1]->literal, n.args[2]->literal);
    if (n.kind == Node::Kind::Binary && n.op == Op::Eq)
        for (size_t k : {0u, 1u})
            if (isField(*n.args[k]) && isBound(*n.args[1 - k]))
                return std::make_pair(n.args[1 - k]->literal, n.args[1 - k]->literal);
    // {F} > a, {F} <= a and the like: one end, a strict one kept as it is (the selection tests every
    // record read anyway); a comparison never holds for the empty date, which is left out too.
    if (n.kind == Node::Kind::Binary &&
        (n.op == Op::Lt || n.op == Op::Le || n.op == Op::Gt || n.op == Op::Ge))
        for (size_t k : {0u, 1u})
            if (isField(*n.args[k]) && isBound(*n.args[1 - k])) {
                const bool above =
                    (n.op == Op::Gt || n.op == Op::Ge) == (k == 0);  // {F} on the right turns it
                const Value& v = n.args[1 - k]->literal;
                const Value open =
                    v.type == ValueType::Date && !above ? Value::ofDate(QDate(1, 1, 1)) : Value{};
                return above ? std::make_pair(v, open) : std::make_pair(open, v);
            }
    // not IsNull ({F}) on a date field: every date but the empty one, which sorts before them all.
    if (n.kind == Node::Kind::Unary && n.op == Op::Not && n.args[0]->kind == Node::Kind::Call &&
        n.args[0]->fn == Fn::IsNull && isField(*n.args[0]->args[0]) &&
        n.args[0]->args[0]->type == ValueType::Date)
        return std::make_pair(Value::ofDate(QDate(1, 1, 1)), Value{});
    if (n.kind == Node::Kind::Binary && n.op == Op::And) {
        auto left = boundsIn(*n.args[0], slot);
        auto right = boundsIn(*n.args[1], slot);
        if (!left || !right)
            return left ? left : right;
        // Both sides hold: the narrower bound of each end.
        const auto narrower = [](const Value& a, const Value& b, int keep) {
            if (a.isNull() || b.isNull() || a.type != b.type)
                return a.isNull() ? b : a;
            return compareForSort(a, b) * keep >= 0 ? a : b;
        };
        return std::make_pair(narrower(left->first, right->first, 1),
                              narrower(left->second, right->second, -1));
    }
    return std::nullopt;
}

void collect(const Node& n, Node::Kind kind, std::vector<int>& out) {
    if (n.kind == kind)
        out.push_back(n.slot);
    for (const auto& a : n.args)
        collect(*a, kind, out);
}

}  // namespace

Formula::Formula() = default;
Formula::~Formula() = default;
Formula::Formula(const Formula&) = default;
Formula& Formula::operator=(const Formula&) = default;
Formula::Formula(Formula&&) noexcept = default;
Formula& Formula::operator=(Formula&&) noexcept = default;

Formula Formula::compile(const QString& text, FormulaScope& scope) {
    Formula f;
    f.text_ = text;
    if (text.trimmed().isEmpty())
        return f;
    Parser parser(text, scope);
    f.root_ = parser.parseAll();
    return f;
}

ValueType Formula::type() const {
    return root_ ? root_->type : ValueType::Null;
}

std::vector<int> Formula::fieldSlots() const {
    std::vector<int> out;
    if (root_)
        collect(*root_, Node::Kind::Field, out);
    return out;
}

std::vector<int> Formula::formulaFieldSlots() const {
    std::vector<int> out;
    if (root_)
        collect(*root_, Node::Kind::FormulaField, out);
    return out;
}

bool Formula::usesSummaries() const {
    return root_ && hasSummary(*root_);
}

std::optional<int> Formula::bareField() const {
    if (root_ && root_->kind == Node::Kind::Field)
        return root_->slot;
    return std::nullopt;
}

std::optional<std::pair<Value, Value>> Formula::boundsOf(int slot) const {
    return root_ ? boundsIn(*root_, slot) : std::nullopt;
}

std::vector<int> Formula::summaryLevels() const {
    std::vector<int> out;
    if (root_)
        collectSummaryLevels(*root_, out);
    return out;
}

std::vector<Formula::Summary> Formula::summaries() const {
    std::vector<Summary> out;
    if (root_)
        collectSummaries(*root_, root_, text_, out);
    return out;
}

void Formula::slotsOutsideSummaries(std::vector<int>& fields, std::vector<int>& formulaFields) const {
    if (root_)
        collectOutsideSummaries(*root_, fields, formulaFields);
}

std::optional<std::vector<Value>> Formula::outcomes() const {
    std::vector<Value> out;
    if (!root_ || !collectOutcomes(*root_, out))
        return std::nullopt;
    return out;
}

Value FormulaRow::summarize(const void*, bool count, int,
                            const std::function<Value(const FormulaRow&)>&) const {
    throw Error(QStringLiteral("%1 can be used only in a group selection.")
                    .arg(count ? QStringLiteral("Count") : QStringLiteral("Sum")));
}

Value Formula::evaluate(const FormulaRow& row) const {
    return root_ ? eval(*root_, row, text_) : Value{};
}

bool Formula::holds(const FormulaRow& row) const {
    return truth(evaluate(row));
}

QString formulaLiteral(const Value& value) {
    switch (value.type) {
        case ValueType::Number:
            if (!std::isfinite(value.number))
                throw std::invalid_argument("a formula has no literal for this number");
            return numberText(value.number);
        case ValueType::String: {
            QString s = value.text;
            s.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + s + QLatin1Char('"');
        }
        case ValueType::Date:
            if (!value.date.isValid())
                return QStringLiteral("Date (0, 0, 0)");
            return QStringLiteral("Date (%1, %2, %3)")
                .arg(value.date.year())
                .arg(value.date.month())
                .arg(value.date.day());
        case ValueType::Boolean:
            return value.boolean ? QStringLiteral("True") : QStringLiteral("False");
        case ValueType::Null:
            break;
    }
    return QStringLiteral("\"\"");
}

QString fieldEquals(const QString& aliasDotField, const Value& value) {
    return QStringLiteral("{%1} = %2").arg(aliasDotField, formulaLiteral(value));
}

}  // namespace report
