#include "platform/report/value.h"

namespace report {
namespace {

QString withoutTrailingBlanks(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

}  // namespace

bool Value::isEmpty() const {
    switch (type) {
        case ValueType::Null:
            return true;
        case ValueType::String:
            return text.trimmed().isEmpty();
        case ValueType::Date:
            return !date.isValid();
        default:
            return false;
    }
}

bool sameValue(const Value& a, const Value& b) {
    if (a.type != b.type)
        return false;
    switch (a.type) {
        case ValueType::Null:
            return true;
        case ValueType::Number:
            return a.number == b.number;
        case ValueType::String:
            return withoutTrailingBlanks(a.text) == withoutTrailingBlanks(b.text);
        case ValueType::Date:
            return a.date == b.date;
        case ValueType::Boolean:
            return a.boolean == b.boolean;
    }
    return false;
}

int compareForSort(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (a.type != b.type)
        return int(a.type) - int(b.type);
    switch (a.type) {
        case ValueType::Number:
            return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        case ValueType::String:
            return withoutTrailingBlanks(a.text).compare(withoutTrailingBlanks(b.text), Qt::CaseInsensitive);
        case ValueType::Date:
            if (!a.date.isValid() || !b.date.isValid())
                return int(a.date.isValid()) - int(b.date.isValid());
            return a.date < b.date ? -1 : (a.date > b.date ? 1 : 0);
        case ValueType::Boolean:
            return int(a.boolean) - int(b.boolean);
        case ValueType::Null:
            break;
    }
    return 0;
}

QString typeName(ValueType type) {
    switch (type) {
        case ValueType::Null:
            return QStringLiteral("nothing");
        case ValueType::Number:
            return QStringLiteral("a number");
        case ValueType::String:
            return QStringLiteral("a string");
        case ValueType::Date:
            return QStringLiteral("a date");
        case ValueType::Boolean:
            return QStringLiteral("a Boolean");
    }
    return {};
}

}  // namespace report
