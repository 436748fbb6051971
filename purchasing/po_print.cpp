#include "purchasing/po_print.h"

#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/form_print.h"
#include "platform/report/formula.h"
#include "purchasing/dm_po.h"

namespace purchasing {

namespace {

PrinterChooser& chooser() {
    static PrinterChooser current = report::choosePrinterWithDialog;
    return current;
}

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
    report::FormPrintJob job;
    job.dataDirectory = dataDirectory;
    job.standardFile = QStringLiteral("PO.RPT");
    job.customFile = QStringLiteral("CustomPO.RPT");
    job.custom = customFormWanted();
    job.title = QStringLiteral("Purchase Order");
    job.selection = {report::fieldEquals(QStringLiteral("Purchase.Ponum"), report::Value::ofString(orderNumber))};
    job.chooser = chooser();
    if (beforeRun) {
        job.beforeRun = [beforeRun] {
            beforeRun();
            return true;
        };
    }
    return report::printForm(owner, reportEngine, job);
}

}  // namespace purchasing
