#include "platform/ui/field_display.h"

#include <QHash>
#include <QPair>

#include "platform/data/field.h"

namespace ui {

namespace {

using Key = QPair<const data::TTable*, QString>;

QHash<Key, LogicalLook>& looks() {
    static QHash<Key, LogicalLook> table;
    return table;
}

}  // namespace

void setLogicalLook(const data::TTable* table, const QString& fieldName, const LogicalLook& look) {
    looks().insert(Key(table, fieldName.toUpper()), look);
}

std::optional<LogicalLook> logicalLook(const data::TField& field) {
    const auto it = looks().constFind(Key(field.dataSet(), field.fieldName().toUpper()));
    if (it == looks().constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace ui
