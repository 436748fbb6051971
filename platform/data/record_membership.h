#pragma once
// A data set's list without walking all of it: whether a record is in it, told from that one record (a
// find that has sought a record by its key asks this instead of walking every visible record), and the
// list read a page at a time, as a grid shows it while the user scrolls.

#include <QString>
#include <QVariant>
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

// A record of the list found by its key without moving the data set (a lookup box seeking what the user
// typed, or the value it shows).
//
// The tag whose key is `field` alone (UPPER(field) for a text field, so that values compare without
// regard to case), ascending and over every record: the active tag when it is one. Empty when there is
// none.
QString tagOver(TTable& table, const QString& field);
// The visible record a search for `value` in `tag` would stand on (nearest: the first key at or after
// it); 0 when none. The key is built through the tag's own expression; a text for a numeric key is read
// as a number. The position is kept; throws what the engine throws.
quint32 keyRecord(TTable& table, const QString& tag, const QVariant& value, bool nearest);

}  // namespace data
