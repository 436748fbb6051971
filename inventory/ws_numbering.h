#pragma once
// Workstation numbers: allocating the next free one from LASTWS.DBF, testing a typed one, and carrying a
// changed number to the workstation's items and audit result files. All work on dmInv's tables.

#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>

class QWidget;
namespace data {
class TTable;
}

namespace inventory {

// Workstation numbers run from 1 to 999998; 999999 is the unassigned equipment. The agents number a
// result without a workstation number from 800000 to 899999 until the merge gives it one, so those are
// never handed out or typed: a workstation there would take over such a result.
constexpr int kHighestWorkStationNumber = 999998;
constexpr int kFirstAuditResultNumber = 800000;
constexpr int kLastAuditResultNumber = 899999;

// Why `n` cannot be given to a workstation, or empty when it can.
QString workStationNumberRefusal(int n);

// The first number from `start` on (brought into the numbers that may be handed out: below 1 or past
// the highest starts at 1, the audit results' range at 900000) for which `inUse` is false, wrapping to 1
// after 999998. `skipping` (may be empty) is called for every number found in use. Throws a
// data::DataError when every number is taken.
int firstFreeWorkStationNumber(int start, const std::function<bool(int)>& inUse,
                               const std::function<void()>& skipping = {});

// The number that follows `n` in that order (what LASTWS.DBF holds after `n` was handed out).
int nextWorkStationCandidate(int n);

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

// The same for the rows of any table with a WS_NUM field (training history): `table` is open and is
// left restricted to a workstation. All rows move or none does; the error is passed on.
QVector<quint32> moveRowsOfWorkStation(data::TTable* table, int from, int to);

// Gives the rows `rows` of `table` that are on workstation `from` the number `to` again (the undo of a
// move); a row that cannot be moved is left.
void putRowsBack(data::TTable* table, const QVector<quint32>& rows, int from, int to);

}  // namespace inventory
