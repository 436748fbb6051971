#include "inventory/inv_callouts.h"

namespace inventory {

namespace {

ShowWorkStationFunction& showWorkStation() {
    static ShowWorkStationFunction f;
    return f;
}

PrintInventoryReportFunction& printInventoryReport() {
    static PrintInventoryReportFunction f;
    return f;
}

ShowCopyWorkStationFunction& showCopyWorkStation() {
    static ShowCopyWorkStationFunction f;
    return f;
}

}  // namespace

void setShowCopyWorkStation(ShowCopyWorkStationFunction show) {
    showCopyWorkStation() = std::move(show);
}

void ShowCopyWorkStation(QWidget* owner) {
    if (showCopyWorkStation())
        showCopyWorkStation()(owner);
}

void setShowWorkStation(ShowWorkStationFunction show) {
    showWorkStation() = std::move(show);
}

bool workStationWindowRegistered() {
    return bool(showWorkStation());
}

void ShowWorkStation(QWidget* owner, quint32 itemRecNo) {
    if (showWorkStation())
        showWorkStation()(owner, itemRecNo);
}

void setPrintInventoryReport(PrintInventoryReportFunction print) {
    printInventoryReport() = std::move(print);
}

void PrintInventoryReport(QWidget* owner, int wsNum) {
    if (printInventoryReport())
        printInventoryReport()(owner, wsNum);
}

}  // namespace inventory
