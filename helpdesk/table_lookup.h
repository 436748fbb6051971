#pragma once
// Small reads of the help-desk tables by person name, on their NAME tags (UPPER(NAME)).

#include <QString>
#include <QStringList>

#include "helpdesk/notify_settings.h"

namespace data {
class TTable;
}

namespace helpdesk {

// A character field of the current record without the blanks that pad it; empty when the table
// stands on no record or has no such field.
QString fieldText(const data::TTable& table, const QString& field);

// Every NAME of the table in name order; the table keeps its current record.
QStringList namesInOrder(data::TTable& table);

// Moves the table to the record of that name (letter case aside). False, with the table where it
// was, when there is none or the name is empty.
bool moveToName(data::TTable& table, const QString& name);

// The paging values of the staff record the table stands on.
StaffPaging staffPaging(const data::TTable& staff);

}  // namespace helpdesk
