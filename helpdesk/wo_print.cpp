#include "helpdesk/wo_print.h"

#include <exception>

#include "helpdesk/dm_hd.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/form_print.h"
#include "platform/report/formula.h"

namespace helpdesk {

namespace {

WorkOrderPrinterChooser& chooser() {
    static WorkOrderPrinterChooser current = report::choosePrinterWithDialog;
    return current;
}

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
    report::FormPrintJob job;
    job.dataDirectory = dataDirectory;
    job.standardFile = QStringLiteral("WO.RPT");
    job.customFile = QStringLiteral("CustomWO.RPT");
    job.custom = customFormWanted();
    job.title = QStringLiteral("Work Order");
    job.selection = {report::fieldEquals(QStringLiteral("Tasks.wo_num"), report::Value::ofNumber(woNumber))};
    job.chooser = chooser();
    job.beforeRun = beforeRun;
    return report::printForm(owner, reportEngine, job);
}

}  // namespace helpdesk
