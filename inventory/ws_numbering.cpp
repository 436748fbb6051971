/*
 * Hands out and checks workstation numbers between 1 and kHighestWorkStationNumber, never giving
 * out the range kFirstAuditResultNumber to kLastAuditResultNumber. The next number to try is kept
 * in the LASTWS field of dmInv->tblLastWS, and numbers in use are found by key in
 * dmInv->tblUniqueWS. NextFreeWorkStationNumber skips numbers in use from the stored one and,
 * under that record's lock, stores the number after the one it returns. Renumbering moves item
 * rows with moveRowsOfWorkStation, which puts back a partial move through putRowsBack;
 * RenameAuditFiles renames the workstation's audit files.
 */
#include "inventory/ws_numbering.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

#include "core/audit_file_names.h"
#include "inventory/dm_inv.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/quoting.h"

namespace inventory {

namespace {

// Shown in the caller's caption while numbers in use are skipped.
const char* const kSearching = "Finding Next Available Work-Station Number...";

// The number written as a literal; it is used both in filter expressions and in file names.
QString numberText(int n) {
    return QString::fromStdString(xbase::numberLiteral(n));
}

// True when tblUniqueWS finds the number as a key; the search moves that table's cursor.
bool numberInUse(int n) {
    return dmInv->tblUniqueWS->findKey({n});
}

// Skips the numbers in use from `n` on.
int firstFreeFrom(int n, QWidget* captionWindow) {
    // The caption is set and events processed once for each number skipped.
    return firstFreeWorkStationNumber(n, numberInUse, [captionWindow] {
        if (captionWindow) {
            captionWindow->setWindowTitle(QString::fromLatin1(kSearching));
            QCoreApplication::processEvents();
        }
    });
}

// An empty table gives 0, which handOutable turns into 1.
int storedNextNumber(data::TTable* lastWS) {
    return lastWS->isEmpty() ? 0 : lastWS->fieldByName(QStringLiteral("LASTWS"))->asInteger();
}

// Out-of-range numbers restart at 1 and numbers inside the audit-result range jump past it: 0
// gives 1, kFirstAuditResultNumber gives kLastAuditResultNumber + 1, and any other number stays.
int handOutable(int n) {
    if (n < 1 || n > kHighestWorkStationNumber)
        return 1;
    if (n >= kFirstAuditResultNumber && n <= kLastAuditResultNumber)
        return kLastAuditResultNumber + 1;
    return n;
}

void cancelEdit(data::TTable* table) {
    try {
        if (table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert)
            table->cancel();
    } catch (...) {
    }
}

// Sets WS_NUM of the current row under its record lock.
void renumberCurrentRow(data::TTable* items, int to) {
    // edit() is outside the try: if taking the lock fails, nothing is pending to cancel.
    items->edit();
    try {
        items->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(to);
        items->post();
    } catch (...) {
        cancelEdit(items);
        throw;
    }
}

}  // namespace

// An empty result means the number is acceptable; 0 is tested first so it gets its own message.
QString workStationNumberRefusal(int n) {
    if (n == 0)
        return QStringLiteral("WorkStation Number cannot be 0");
    if (n < 1 || n > kHighestWorkStationNumber)
        return QStringLiteral("WorkStation Number must be between 1 and 999998");
    if (n >= kFirstAuditResultNumber && n <= kLastAuditResultNumber)
        return QStringLiteral("WorkStation Numbers 800000 to 899999 are kept for audit results");
    return {};
}

// Steps one up, wrapping kHighestWorkStationNumber to 1 and kFirstAuditResultNumber - 1 to
// kLastAuditResultNumber + 1.
int nextWorkStationCandidate(int n) {
    return handOutable(n + 1);
}

// Walks the handed-out numbers from handOutable(start), wrapping round; arriving back at the first
// number means all of them are in use. Example: start 5 with 5 and 6 in use returns 7 after two
// calls to `skipping`.
int firstFreeWorkStationNumber(int start, const std::function<bool(int)>& inUse,
                               const std::function<void()>& skipping) {
    const int first = handOutable(start);
    int n = first;
    while (inUse(n)) {
        if (skipping)
            skipping();
        n = nextWorkStationCandidate(n);
        if (n == first)
            throw data::DataError(QStringLiteral("Every WorkStation Number is in use"));
    }
    return n;
}

QString itemsOfWorkStation(int wsNum) {
    return QStringLiteral("(WS_NUM = ") + numberText(wsNum) + QStringLiteral(")");
}

// The first guess needs no lock; after edit() the stored number is read again and the search
// repeated, so two users never store the same next number. With LASTWS 42, 42 in use and 43 free,
// it returns 43 and stores 44. Any error drops the lock, restores the caption and offers Retry or
// Cancel; Cancel returns the latest n computed (1 if none was) without storing anything.
int NextFreeWorkStationNumber(QWidget* captionWindow) {
    const QString caption = captionWindow ? captionWindow->windowTitle() : QString();
    data::TTable* lastWS = dmInv->tblLastWS;
    int n = 1;
    for (;;) {
        try {
            dmInv->tblUniqueWS->refresh();
            lastWS->refresh();
            lastWS->first();
            // A first guess without the lock, so that Cancel below has a free number to give.
            n = firstFreeFrom(storedNextNumber(lastWS), captionWindow);
            lastWS->edit();  // the lock; the record is read again under it
            try {
                n = firstFreeFrom(storedNextNumber(lastWS), captionWindow);
                lastWS->fieldByName(QStringLiteral("LASTWS"))->setAsInteger(nextWorkStationCandidate(n));
                lastWS->post();
            } catch (...) {
                cancelEdit(lastWS);
                throw;
            }
            break;
        } catch (const std::exception&) {
            cancelEdit(lastWS);  // never ask with the lock held
            if (captionWindow)
                captionWindow->setWindowTitle(caption);
            const ui::MsgButton answer = ui::messageBox({ui::MsgType::Warning,
                                                         QStringLiteral("Cannot lock LASTWS.DBF"),
                                                         {},
                                                         ui::mbRetry | ui::mbCancel,
                                                         ui::mbNone},
                                                        captionWindow);
            if (answer != ui::mbRetry)
                break;
        }
    }
    if (captionWindow)
        captionWindow->setWindowTitle(caption);
    return n;
}

// A number found as a key still counts as free when it belongs to the record being edited: the
// recNo found is compared with tblWorkStat's current recNo, and never while that table is
// inserting. The refresh makes other users' new numbers visible.
bool IsWorkStationNumberFree(int number) {
    data::TTable* unique = dmInv->tblUniqueWS;
    unique->refresh();
    if (!unique->findKey({number}))
        return true;
    data::TTable* ws = dmInv->tblWorkStat;
    return ws->state() != data::TDataSetState::dsInsert && unique->recNo() == ws->recNo();
}

// Equal or negative numbers do nothing. Each file is renamed only when its old name exists and the
// new one does not, so an existing file is never overwritten; a path the helper cannot build is
// skipped.
void RenameAuditFiles(int oldNumber, int newNumber) {
    if (oldNumber == newNumber || oldNumber < 0 || newNumber < 0)
        return;
    QString directory = dmInv->dataDirectory();
    directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto names = [](int n) {
        const QString number = numberText(n);
        QStringList list{QStringLiteral("HW") + number + QStringLiteral(".DBF"),
                         QStringLiteral("FI") + number + QStringLiteral(".DBF"),
                         QStringLiteral("FI") + number + QStringLiteral(".TXT")};
        for (int k = 1; k <= core::kCapturedFileCount; ++k)
            list << number + QStringLiteral(".F") + QString::number(k);
        return list;
    };
    const QStringList from = names(oldNumber);
    const QStringList to = names(newNumber);
    for (int i = 0; i < from.size(); ++i) {
        const QString source = core::auditDataFilePath(from[i], directory);
        const QString target = core::auditDataFilePath(to[i], directory);
        if (source.isEmpty() || target.isEmpty() || !QFile::exists(source) || QFile::exists(target))
            continue;
        QFile::rename(source, target);  // a failure is skipped: the next file is still tried
    }
}

// Moves rows of the shared item table.
QVector<quint32> moveItems(int from, int to) {
    return moveRowsOfWorkStation(dmInv->tblWSItem, from, to);
}

// Filters the items on `from`, renumbers the first row, which then leaves the filter, and takes
// the first row again. Finding the same record still first means the renumbering did not take, and
// an error ends what would otherwise loop forever. Any error puts the moved rows back to `from`
// and rethrows; on success the table is left filtered on `from`.
QVector<quint32> moveRowsOfWorkStation(data::TTable* items, int from, int to) {
    QVector<quint32> moved;
    try {
        items->setQuery(itemsOfWorkStation(from));
        items->first();
        while (!items->eof()) {
            const quint32 recno = items->recNo();
            renumberCurrentRow(items, to);
            moved << recno;
            items->first();  // the moved item has left the set
            if (!items->eof() && items->recNo() == recno)
                throw data::DataError(QStringLiteral("The item could not be moved to the new number."));
        }
    } catch (...) {
        putRowsBack(items, moved, to, from);
        throw;
    }
    return moved;
}

// Each row is looked up under the `from` filter and set to `to`; a failing row is skipped so the
// rest are still tried. moveRowsOfWorkStation calls it with the numbers swapped to undo a move.
void putRowsBack(data::TTable* table, const QVector<quint32>& rows, int from, int to) {
    for (quint32 recno : rows) {
        try {
            table->setQuery(itemsOfWorkStation(from));
            if (table->gotoRecord(recno))
                renumberCurrentRow(table, to);
        } catch (...) {
        }
    }
}

}  // namespace inventory
