#pragma once
// The report files every data directory starts with: WO.RPT (the work-order form), PO.RPT (the
// purchase-order form) and the list reports of the report catalogue's first rows. Their text lives in
// platform/report/shipped/ and is built into the program.

#include <QByteArray>
#include <QStringList>

namespace report {

// "WO.RPT", "PO.RPT", then the catalogue reports.
QStringList shippedReportNames();
// The file's bytes; empty for a name not shipped.
QByteArray shippedReport(const QString& name);
// Writes every shipped report into `directory`, replacing files of the same name; each file is
// written whole or not at all. Throws report::Error when one cannot be written.
void writeShippedReports(const QString& directory);

}  // namespace report
