#pragma once
// Workstation numbers: allocating the next free one from LASTWS.DBF, testing a typed one, and carrying a
// changed number to the workstation's items and audit result files. All work on dmInv's tables.

#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace inventory {

// Returns the next free workstation number and advances LASTWS.DBF past it. The LASTWS record is
// locked before its value is read, so two technicians never get the same number; the lock is released
// before "Cannot lock LASTWS.DBF" (Retry/Cancel) is asked. Cancel returns the number found so far and
// leaves LASTWS.DBF unchanged. `captionWindow` (may be null) tells the user while numbers are skipped.
int NextFreeWorkStationNumber(QWidget* captionWindow);

// True when no workstation has `number`, or the only one is the current record of tblWorkStat.
// Looked up on the second cursor tblUniqueWS, so the workstation list does not move.
bool IsWorkStationNumberFree(int number);

// Renames HW<n>.DBF, FI<n>.DBF, FI<n>.TXT and <n>.F1 .. <n>.F10 in the data subdirectory from the old
// to the new number. A file that is missing or whose new name is taken is skipped.
void RenameAuditFiles(int oldNumber, int newNumber);

// The items query of a workstation: "(WS_NUM = n)".
QString itemsOfWorkStation(int wsNum);

// Moves every item of workstation `from` to `to`, each under its own record lock, and returns the
// record numbers moved. When one cannot be moved the items already moved go back to `from` and the
// error is passed on, so a workstation's items never end up split between two numbers.
QVector<quint32> moveItems(int from, int to);

}  // namespace inventory
