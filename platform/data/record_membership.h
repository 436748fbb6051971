#pragma once
// A data set's list without walking all of it: whether a record is in it, told from that one record (a
// find that has sought a record by its key asks this instead of walking every visible record), and the
// list read a page at a time, as a grid shows it while the user scrolls.

#include <QVector>
#include <QtGlobal>

namespace data {

class TTable;

// True when record `recno` is visible in `table` now (Deleted, query, filter and range respected).
// Reads only that record, except under a range, whose bounds the engine keeps as keys: then the
// visible records are walked. The position is kept.
bool isListed(TTable& table, quint32 recno);

// Up to `limit` record numbers of the visible records that follow record `after` in the current order
// (`after` 0: from the first). The walk goes on from `after`'s key in an index order, so `after` need
// not be visible any longer. The position is kept; throws what the engine throws.
QVector<quint32> listedAfter(TTable& table, quint32 after, int limit);

// Up to `limit` record numbers of the visible records that come just before record `before` in the
// current order, in that order (the nearest last). As listedAfter, going back from `before`'s key.
QVector<quint32> listedBefore(TTable& table, quint32 before, int limit);

}  // namespace data
