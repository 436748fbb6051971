#pragma once
// Conditions that match a whole stored text in any letter case. The value is written with one blank
// after it inside UPPER(...) on both sides: with exact comparison trailing blanks do not count, so
// order "12" matches "12" but not "123". The value enters only as an engine literal; a value no literal
// can hold makes the condition .F.

#include <QString>

namespace purchasing {

// `UPPER(<field>) = UPPER("<value> ")`, or `.F.`.
QString wholeValueMatch(const QString& fieldName, const QString& value);

}  // namespace purchasing
