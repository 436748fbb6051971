#include "helpdesk/wo_print.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <exception>

#include "core/busy_cursor.h"
#include "helpdesk/dm_hd.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/crpe.h"
#include "platform/report/formula.h"
#include "platform/ui/message_box.h"

namespace helpdesk {

namespace {

WorkOrderPrinterChooser& chooser() {
    static WorkOrderPrinterChooser current = [](QWidget* owner, QPrinter& printer) {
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
    if (!dmHD)
        return false;
    try {
        data::TTable* config = dmHD->tblConfig;
        config->refresh();
        config->first();
        return !config->isEmpty() && config->fieldByName(QStringLiteral("CUSTOMWO"))->asBoolean();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

WorkOrderPrinterChooser setWorkOrderPrinterChooser(WorkOrderPrinterChooser newChooser) {
    WorkOrderPrinterChooser previous = std::move(chooser());
    chooser() = std::move(newChooser);
    return previous;
}

bool PrintWorkOrder(QWidget* owner, report::TCrpe*& reportEngine, int woNumber,
                    const std::function<bool()>& beforeRun, const QString& dataDirectory) {
    const QDir directory(dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory);
    BackToDataDirectory restore(directory.absolutePath());
    const bool custom = customFormWanted();
    const QString standardFile = directory.filePath(QStringLiteral("WO.RPT"));
    const QString customFile = directory.filePath(QStringLiteral("CustomWO.RPT"));
    if (!QFile::exists(standardFile)) {
        ui::showError(QStringLiteral("File WO.RPT is missing"), {}, owner);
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
    if (beforeRun && !beforeRun())
        return false;
    reportEngine->setPrinter(printer);
    reportEngine->ReportTitle = QStringLiteral("Work Order");
    reportEngine->SelectionFormula = {
        report::fieldEquals(QStringLiteral("Tasks.wo_num"), report::Value::ofNumber(woNumber))};
    reportEngine->Destination = report::ReportDestination::ToPrinter;
    return reportEngine->Execute();
}

}  // namespace helpdesk
