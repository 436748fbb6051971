#pragma once
// Printing one work order through the report engine: WO.RPT of the data directory, or CustomWO.RPT
// when the settings ask for the custom form (made from WO.RPT the first time).

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace report {
class TCrpe;
}

namespace helpdesk {

// Asks the user for a printer; false when the user cancelled. The standard print dialog unless a test
// replaces it; returns the previous chooser.
using WorkOrderPrinterChooser = std::function<bool(QWidget* owner, QPrinter& printer)>;
WorkOrderPrinterChooser setWorkOrderPrinterChooser(WorkOrderPrinterChooser chooser);

// Prints work order `woNumber` with the window's report engine component, made (owned by `owner`) on
// the first print. `beforeRun`, when given, runs once the printer is chosen and before the report
// runs (the work-order window saves its changes there); returning false stops the print. The data
// directory is the current directory unless given, and is current again afterwards. False when
// nothing was printed (a report file missing, the copy failed, the dialog cancelled, the engine failed).
bool PrintWorkOrder(QWidget* owner, report::TCrpe*& reportEngine, int woNumber,
                    const std::function<bool()>& beforeRun = {}, const QString& dataDirectory = {});

}  // namespace helpdesk
