#pragma once
// What the workstation list opens in other parts of the inventory module: the workstation window and
// the inventory printout. Those windows register themselves here; until they have, the list's
// commands that would open them do nothing.

#include <QtGlobal>
#include <functional>

class QWidget;

namespace inventory {

// Opens the workstation window on the current record of dmInv->tblWorkStat (locked by Edit, appended
// by Add, or unlocked after a find); with an item record number of 1 or more the window opens on
// that item.
using ShowWorkStationFunction = std::function<void(QWidget* owner, quint32 itemRecNo)>;
void setShowWorkStation(ShowWorkStationFunction show);
bool workStationWindowRegistered();
void ShowWorkStation(QWidget* owner, quint32 itemRecNo);

// Prints the inventory report of one workstation.
using PrintInventoryReportFunction = std::function<void(QWidget* owner, int wsNum)>;
void setPrintInventoryReport(PrintInventoryReportFunction print);
void PrintInventoryReport(QWidget* owner, int wsNum);

// Opens the copy utility on the workstation window's record.
using ShowCopyWorkStationFunction = std::function<void(QWidget* owner)>;
void setShowCopyWorkStation(ShowCopyWorkStationFunction show);
void ShowCopyWorkStation(QWidget* owner);

}  // namespace inventory
