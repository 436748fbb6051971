#pragma once
// Whether a record is in a data set's list, told from that one record: a find that has sought a record
// by its key asks this instead of walking every visible record.

#include <QtGlobal>

namespace data {

class TTable;

// True when record `recno` is visible in `table` now (Deleted, query, filter and range respected).
// Reads only that record, except under a range, whose bounds the engine keeps as keys: then the
// visible records are walked. The position is kept.
bool isListed(TTable& table, quint32 recno);

}  // namespace data
