#pragma once
// The report engine component the forms print through. The caller sets the report file, the title,
// the selection and where the pages go, then calls Execute: the report's tables are opened read-only
// without locks from the report file's directory, the records selected, and the pages shown in a
// preview window or sent to the printer. Where no printer is set up the pages go to a PDF file.
// Printing reads and lays out the pages on a worker thread while Execute waits in a local event loop
// behind a progress window with Cancel (Escape): the window stays live, and Execute still answers
// only once the printing is over. Cancelled, it prints nothing, leaves no file, says nothing, and
// answers false.
// A run never changes the current directory. Errors are shown in a message box and Execute returns
// false; nothing is printed when a formula is wrong.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/report/row_source.h"

class QPrinter;
class QWidget;

namespace report {

class PreviewWindow;

enum class ReportDestination { ToWindow, ToPrinter };

class TCrpe : public QObject {
    Q_OBJECT
public:
    explicit TCrpe(QWidget* owner = nullptr);
    ~TCrpe() override;

    QString ReportName;  // absolute, or relative to the current directory
    Qt::WindowState WindowState = Qt::WindowNoState;
    ReportDestination Destination = ReportDestination::ToWindow;
    QString PrinterName;
    QString PrinterDriver;
    QString PrinterPort;
    QString ReportTitle;                // empty: the title stored in the report
    QStringList SelectionFormula;       // its lines make one formula; applies with the report's own
    QStringList GroupSelectionFormula;  // likewise
    bool UserPrinterSetup = false;      // printing asks for the printer first; Cancel prints nothing
    // Where printed pages go as PDF when no printer is set up. Empty: the report's title + ".pdf" in
    // the directory named by VK_PDF_DIR, else the user's documents folder.
    QString OutputFile;
    bool ShowErrors = true;

    // The printer chosen in the print dialog, with its settings (copies, duplex, colour, a file).
    void setPrinter(const QPrinter& chosen);

    bool Execute();

    // The preview window of the last run to the window, while it is open.
    PreviewWindow* ReportWindowHandle() const;
    const QString& lastError() const { return lastError_; }
    // The PDF file the last printer run wrote, when it wrote one.
    const QString& lastOutputFile() const { return lastOutputFile_; }

    // Where the tables come from: made for the report file's directory at each run. Tests and the
    // list reports hand in their own.
    using RowSourceFactory = std::function<std::unique_ptr<RowSource>(const QString& directory)>;
    static RowSourceFactory setDefaultRowSourceFactory(RowSourceFactory factory);
    void setRowSourceFactory(RowSourceFactory factory) { factory_ = std::move(factory); }

private:
    bool fail(const QString& message);
    QString resolveReportFile() const;
    QString defaultPdfPath(const QString& title) const;
    void placePreview(QWidget& preview) const;

    QWidget* owner_;
    QPointer<PreviewWindow> preview_;
    RowSourceFactory factory_;
    struct PrinterChoice;
    std::unique_ptr<PrinterChoice> printer_;
    QString lastError_;
    QString lastOutputFile_;
};

}  // namespace report
