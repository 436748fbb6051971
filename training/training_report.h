#pragma once
// The training history report of one person: the person's header, one line per course taken (in the
// history table's workstation-number order) and the total cost.

#include <QString>
#include <functional>
#include <optional>

#include "platform/report/list_report.h"

class QWidget;

namespace training {

// Reads the person and the history from the tables of `dataDirectory` on cursors of its own. Nothing
// when no workstation has that number.
std::optional<report::ListReport> buildTrainingReport(const QString& dataDirectory, int wsNum);

// Prints the report of `wsNum`, the printer dialog shown first; a number that belongs to no workstation
// prints nothing and says nothing. Tables of dmTraining's directory (the current one without it).
void PrintTrainingReport(QWidget* owner, int wsNum);

// Where a built report goes. The default asks for the printer and prints (or writes a PDF file where
// no printer is set up). Tests put their own in place; returns the previous one.
using TrainingReportSink = std::function<void(const report::ListReport&, QWidget* owner)>;
TrainingReportSink setTrainingReportSink(TrainingReportSink sink);

}  // namespace training
