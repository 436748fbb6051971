#pragma once
// Uniqueness of a key field, tested as the record editors test it: on a second cursor of the same table,
// where the record being edited does not count.

#include <QString>
#include <QVariant>

#include "platform/data/table.h"

namespace data {

// True when another record of the table (read through a second cursor, so the edited record's pending
// value does not count) holds `value` in `fieldName`. Strings compare without trailing blanks and, with
// ignoreCase, without regard to case. `ownRecno` is the record being edited (0 for a new one).
bool valueInUse(const TTable& table, const QString& fieldName, const QVariant& value, quint32 ownRecno,
                bool ignoreCase = true);

}  // namespace data
