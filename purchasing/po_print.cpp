#include "purchasing/po_print.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include "core/busy_cursor.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/crpe.h"
#include "platform/report/formula.h"
#include "platform/ui/message_box.h"
#include "purchasing/dm_po.h"

namespace purchasing {

namespace {

PrinterChooser& chooser() {
    static PrinterChooser current = [](QWidget* owner, QPrinter& printer) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    return current;
}

// Whatever happens, printing ends with the data directory current again.
class BackToDataDirectory {
public:
    explicit BackToDataDirectory(QString directory) : directory_(std::move(directory)) {}
    ~BackToDataDirectory() { QDir::setCurrent(directory_); }
    BackToDataDirectory(const BackToDataDirectory&) = delete;
    BackToDataDirectory& operator=(const BackToDataDirectory&) = delete;

private:
    QString directory_;
};

bool customFormWanted() {
    if (!dmPO)
        return false;
    data::TTable* config = dmPO->tblConfig;
    config->refresh();
    config->first();
    return !config->isEmpty() && config->fieldByName(QStringLiteral("CUSTOMPO"))->asBoolean();
}

}  // namespace

PrinterChooser setPrinterChooser(PrinterChooser newChooser) {
    PrinterChooser previous = std::move(chooser());
    chooser() = std::move(newChooser);
    return previous;
}

bool PrintPurchaseOrder(QWidget* owner, report::TCrpe*& reportEngine, const QString& orderNumber,
                        const QString& dataDirectory, const std::function<void()>& beforeRun) {
    const QDir directory(dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory);
    BackToDataDirectory restore(directory.absolutePath());
    const bool custom = customFormWanted();
    const QString standardFile = directory.filePath(QStringLiteral("PO.RPT"));
    const QString customFile = directory.filePath(QStringLiteral("CustomPO.RPT"));
    if (!QFile::exists(standardFile)) {
        ui::showError(QStringLiteral("File PO.RPT is missing"), {}, owner);
        return false;
    }
    if (custom && !QFile::exists(customFile) && !QFile::copy(standardFile, customFile)) {
        ui::showError(QStringLiteral("Copy Failed"), {}, owner);
        return false;
    }
    const QString reportFile = custom ? customFile : standardFile;

    if (!reportEngine) {
        reportEngine = new report::TCrpe(owner);
        reportEngine->WindowState = Qt::WindowMaximized;
    }
    reportEngine->ReportName = reportFile.left(255);

    QPrinter printer;
    if (!chooser() || !chooser()(owner, printer))
        return false;
    BusyCursor busy;
    if (beforeRun)
        beforeRun();
    reportEngine->setPrinter(printer);
    reportEngine->ReportTitle = QStringLiteral("Purchase Order");
    reportEngine->SelectionFormula = {
        report::fieldEquals(QStringLiteral("Purchase.Ponum"), report::Value::ofString(orderNumber))};
    reportEngine->Destination = report::ReportDestination::ToPrinter;
    return reportEngine->Execute();
}

}  // namespace purchasing
