#pragma once
// The records a maintenance command works on, selected off the window's thread: the condition is
// tested against every record of the table (half a second on a million work orders), on a read-only
// cursor of its own, while the window repaints and the user's input waits.

#include <QString>
#include <QVector>

namespace data {
class TTable;
}

namespace admin {

// The record numbers of the file `table` is open on whose records satisfy `condition` (blank: every
// record), in record order, leaving out deleted ones when the engine's Deleted setting is on. The
// condition is converted to the table's code page. What the engine throws (a condition it refuses, a
// file it cannot read) is thrown here; `table` itself is not moved.
QVector<quint32> selectRecords(const data::TTable& table, const QString& condition);

}  // namespace admin
