#include "platform/xbase/value.h"

namespace xbase {

Value Value::string(std::string_view text) {
    Value v;
    v.type_ = Type::Character;
    v.text_ = text;
    return v;
}
Value Value::number(double n) {
    Value v;
    v.type_ = Type::Numeric;
    v.number_ = n;
    return v;
}
Value Value::date(Date d) {
    Value v;
    v.type_ = Type::Date;
    v.date_ = d;
    return v;
}
Value Value::logical(bool b) {
    Value v;
    v.type_ = Type::Logical;
    v.logical_ = b;
    return v;
}

}  // namespace xbase
