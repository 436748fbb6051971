#pragma once
// A few fields of every record a data set lists, for counts over many records (Quick Statistics, the
// overdue reminder): the records are read in record order, in large chunks or just the query's ones,
// and only the named fields are decoded; no index order is walked and the position is kept.

#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace data {

class TTable;

// Calls fn(recno, values) for each record visible in `table` now (Deleted, query, filter and range
// respected), in record order; values[i] is field fieldNames[i] as TField::value() gives it (text
// trimmed on the right, an empty date or a blank number invalid). Stored fields only, no memos: throws
// DataError naming any other. Throws what the engine throws while reading.
void forEachListed(TTable& table, const QStringList& fieldNames,
                   const std::function<void(quint32, const QVector<QVariant>&)>& fn);

// How many records `table` lists now, counted as forEachListed reads them.
int countListed(TTable& table);

}  // namespace data
