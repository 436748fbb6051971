#pragma once
// TfrmInvReport, the inventory printout "Work-Station Configuration": one workstation's header (name,
// department, configuration and drives), one line per item and the total cost of its items. The
// workstation list and the workstation window print it.

#include <QString>
#include <functional>
#include <optional>

#include "platform/report/list_report.h"

class QWidget;

namespace inventory {

// Reads the workstation and its items from the tables of `dataDirectory` on cursors of its own,
// read-only. Nothing when no workstation has that number.
std::optional<report::ListReport> buildInventoryReport(const QString& dataDirectory, int wsNum);

// Prints the report of `wsNum` after the print dialog; a number that no workstation has prints
// nothing and says nothing. Reads dmInv's data directory (the current one without dmInv). The
// current directory is the same afterwards whatever the printing did. This is what the
// PrintInventoryReport callout runs once registerWorkStationCopyAndPrint has been called.
void printWorkStationReport(QWidget* owner, int wsNum);

// Where a built report goes. The default asks for the printer and prints (or writes a PDF file where
// no printer is set up). Tests put their own in place; returns the previous one.
using InventoryReportSink = std::function<void(const report::ListReport&, QWidget* owner)>;
InventoryReportSink setInventoryReportSink(InventoryReportSink sink);

}  // namespace inventory
