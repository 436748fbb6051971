#pragma once
// Printing one record on a form report of the data directory (WO.RPT, PO.RPT), or on its editable
// copy (CustomWO.RPT, CustomPO.RPT) when the settings ask for the custom form; the copy is made from
// the standard file the first time. Whatever happens, the data directory is current again afterwards.

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace report {

class TCrpe;

// Asks the user for a printer; false when the user cancelled.
using PrinterChooser = std::function<bool(QWidget* owner, QPrinter& printer)>;
// The standard print dialog.
bool choosePrinterWithDialog(QWidget* owner, QPrinter& printer);

struct FormPrintJob {
    QString dataDirectory;  // empty: the current directory
    QString standardFile;   // "WO.RPT"
    QString customFile;     // "CustomWO.RPT"
    bool custom = false;
    QString title;
    QStringList selection;  // built with fieldEquals / formulaLiteral
    PrinterChooser chooser;
    std::function<bool()> beforeRun;  // after the printer was chosen; false stops the print
};

// Prints with the window's report engine component, made (owned by `owner`) on the first print. False
// when nothing was printed (a report file missing, the copy failed, the dialog cancelled, the engine
// failed); the reason has been shown.
bool printForm(QWidget* owner, TCrpe*& reportEngine, const FormPrintJob& job);

}  // namespace report
