#pragma once
// A value as the report engine sees it: what a field holds, what a formula computes. Tables have no
// nulls; Null stands for "no record" (a linked table without a matching record) and prints empty.

#include <QDate>
#include <QString>
#include <stdexcept>

namespace report {

enum class ValueType { Null, Number, String, Date, Boolean };

struct Value {
    ValueType type = ValueType::Null;
    double number = 0;
    QString text;
    QDate date;  // invalid: the empty date
    bool boolean = false;

    static Value ofNumber(double n) {
        Value v;
        v.type = ValueType::Number;
        v.number = n;
        return v;
    }
    static Value ofString(const QString& s) {
        Value v;
        v.type = ValueType::String;
        v.text = s;
        return v;
    }
    static Value ofDate(const QDate& d) {
        Value v;
        v.type = ValueType::Date;
        v.date = d;
        return v;
    }
    static Value ofBoolean(bool b) {
        Value v;
        v.type = ValueType::Boolean;
        v.boolean = b;
        return v;
    }

    bool isNull() const { return type == ValueType::Null; }
    bool isEmptyDate() const { return type == ValueType::Date && !date.isValid(); }
    // Null, a blank text or the empty date.
    bool isEmpty() const;
};

// Same type and same value; texts compare without trailing blanks, as the engine's Exact setting does.
bool sameValue(const Value& a, const Value& b);
// Orders two values of the same type for sorting; nulls and empty dates sort first.
int compareForSort(const Value& a, const Value& b);

QString typeName(ValueType type);

// Every failure of the report engine (a bad file, a formula error, a missing table) carries a
// message meant for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int position = -1)
        : std::runtime_error(message.toStdString()), message_(message), position_(position) {}
    const QString& message() const { return message_; }
    // Where in the formula's text the fault lies, counted from 0; -1 when it is not a formula's text.
    int position() const { return position_; }

private:
    QString message_;
    int position_;
};

}  // namespace report
