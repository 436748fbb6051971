#pragma once
// A typed field or expression value. Text is held as bytes in the table's code page; the engine never
// converts it.

#include <string>
#include <string_view>

#include "platform/xbase/date.h"

namespace xbase {

// The type letters are those of the field descriptors; memo fields read as Character values.
enum class Type : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

class Value {
public:
    Value() = default;  // the empty string
    static Value string(std::string_view text);
    static Value number(double n);
    static Value date(Date d);
    static Value logical(bool b);

    Type type() const { return type_; }
    const std::string& asString() const { return text_; }
    double asNumber() const { return number_; }
    Date asDate() const { return date_; }
    bool asLogical() const { return logical_; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Type type_ = Type::Character;
    std::string text_;
    double number_ = 0;
    Date date_;
    bool logical_ = false;
};

}  // namespace xbase
