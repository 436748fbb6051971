#include "platform/report/row_source.h"

namespace report {

ValueType valueTypeOf(char fieldType) {
    switch (fieldType) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B':
            return ValueType::Number;
        case 'D':
            return ValueType::Date;
        case 'L':
            return ValueType::Boolean;
        default:
            return ValueType::String;
    }
}

int TableReader::fieldIndex(const QString& name) const {
    const auto& list = fields();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

}  // namespace report
