#pragma once
// Values as report fields print them. Number formats: "0", "0.00", "#,##0.00", with any text before
// or after ("$#,##0.00", "%##0.000"); date formats: "mm/dd/yyyy", "mm/dd/yy", "dd.mm.yyyy";
// Booleans: "Yes/No", "T/F". Empty dates and missing records print nothing.

#include <QString>

#include "platform/report/value.h"

namespace report {

// `defaultDecimals` applies to numbers when `format` is empty (-1: none for whole numbers, else 2).
QString formatValue(const Value& value, const QString& format, int defaultDecimals = -1);

}  // namespace report
