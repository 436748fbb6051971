#pragma once
// Printing one purchase order through the report engine: PO.RPT of the data directory, or
// CustomPO.RPT when the settings ask for the custom form (made from PO.RPT the first time).

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace report {
class TCrpe;
}

namespace purchasing {

// Asks the user for a printer; false when the user cancelled. The standard print dialog unless a test
// replaces it; returns the previous chooser.
using PrinterChooser = std::function<bool(QWidget* owner, QPrinter& printer)>;
PrinterChooser setPrinterChooser(PrinterChooser chooser);

// Prints order `orderNumber` with the window's report engine component, made (owned by `owner`) on
// the first print. The data directory is the current directory unless given. False when nothing was
// printed (a report file missing, the copy failed, the dialog cancelled, the engine failed).
// `beforeRun` runs once the printer is chosen and before the report reads the tables (the order
// window stores its pending changes there).
bool PrintPurchaseOrder(QWidget* owner, report::TCrpe*& reportEngine, const QString& orderNumber,
                        const QString& dataDirectory = {}, const std::function<void()>& beforeRun = {});

}  // namespace purchasing
