#pragma once
// The report dictionary CRW.CRR that a new data directory ships for the report designer: the data
// tables under the aliases the shipped reports use, and the fields that join them.

#include <QString>

#include "platform/report/report_dictionary.h"

namespace core {

inline constexpr char kReportDictionaryName[] = "CRW.CRR";

report::ReportDictionary shippedReportDictionary();
// Writes CRW.CRR into `directory`, whole or not at all; throws report::Error.
void writeShippedReportDictionary(const QString& directory);

}  // namespace core
