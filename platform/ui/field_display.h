#pragma once
// How the grids show a logical field of one table object: the texts for true and false and the place
// of the value across its column. A data module sets it once for its table object; it holds across the
// table's reopenings, since it is kept by table object and field name, not by field object.
// Unset, a logical shows "True" and "False" where the grid puts text.

#include <QtCore/qnamespace.h>
#include <QString>
#include <optional>

namespace data {
class TField;
class TTable;
}  // namespace data

namespace ui {

struct LogicalLook {
    QString whenTrue;
    QString whenFalse;
    Qt::Alignment alignment;
};

void setLogicalLook(const data::TTable* table, const QString& fieldName, const LogicalLook& look);
// The look set for `field`'s table object and name, if any.
std::optional<LogicalLook> logicalLook(const data::TField& field);

}  // namespace ui
