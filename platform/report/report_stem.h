#pragma once
// The names a report catalogue row can hold: the report file is <stem>.rpt in the data directory,
// and the stem is stored in a 10-character field.

#include <QString>

namespace report {

// A plain file stem of at most 10 characters: letters, digits, "_", "-", "$", "~" and blanks inside.
bool isCatalogueStem(const QString& stem);

}  // namespace report
