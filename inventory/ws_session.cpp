#include "inventory/ws_session.h"

#include <QWidget>
#include <climits>

#include "core/busy_cursor.h"
#include "inventory/dm_inv.h"
#include "inventory/ws_numbering.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"

namespace inventory {

namespace {

data::TTable* workStat() {
    return dmInv->tblWorkStat;
}
data::TTable* items() {
    return dmInv->tblWSItem;
}

bool editing(data::TTable* table) {
    return table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert;
}

// Drops pending changes and so the record lock; never throws.
void cancelQuietly(data::TTable* table) {
    try {
        if (editing(table))
            table->cancel();
    } catch (...) {
    }
}

data::TField* wsNumField() {
    return workStat()->fieldByName(QStringLiteral("WS_NUM"));
}

}  // namespace

WorkStationSession::WorkStationSession(QWidget* messageParent, QWidget* captionWindow, ItemsQuery itemsQuery)
    : messageParent_(messageParent), itemsQuery_(std::move(itemsQuery)), training_(new data::TTable) {
    training_->setDatabaseName(dmInv->dataDirectory());
    training_->setTableName(QStringLiteral("TRAIHIST.DBF"));
    training_->setIndexName(QStringLiteral("WS_NUM"));
    opening_ = storedNumber();
    if (workStat()->state() == data::TDataSetState::dsInsert) {
        new_ = true;
        const int n = NextFreeWorkStationNumber(captionWindow);
        if (workStat()->state() != data::TDataSetState::dsInsert)
            workStat()->append();
        wsNumField()->setAsInteger(n);
    }
    current_ = storedNumber();
}

WorkStationSession::~WorkStationSession() {
    try {
        training_->close();
    } catch (...) {
    }
}

int WorkStationSession::storedNumber() const {
    return wsNumField()->asInteger();
}

void WorkStationSession::showFailure(const std::exception& e) const {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, messageParent_);
}

void WorkStationSession::applyItemsQuery() {
    items()->setQuery(itemsQuery_(current_));
    items()->first();
}

bool WorkStationSession::changeNumber(int typed) {
    BusyCursor busy;
    if (typed == current_)
        return true;
    auto refuse = [this, &busy](const QString& text) {
        busy.restore();
        ui::showInformation(text, {}, messageParent_);
        return false;
    };
    if (current_ == UNASSIGNED_WS_NUM)
        return refuse(QStringLiteral("Unassigned WorkStation Number cannot be modified"));
    if (const QString refusal = workStationNumberRefusal(typed); !refusal.isEmpty())
        return refuse(refusal);
    bool isFree = false;
    try {
        isFree = IsWorkStationNumberFree(typed);
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e);
        return false;
    }
    if (!isFree)
        return refuse(QStringLiteral("That WorkStation Number is already in use"));
    try {
        workStat()->edit();  // nothing to do when changes are pending
        wsNumField()->setAsInteger(typed);
        items()->checkBrowseMode();
        moveItems(current_, typed);
    } catch (const std::exception& e) {
        // The record keeps the number it had; the items were put back by moveItems.
        try {
            if (editing(workStat()))
                wsNumField()->setAsInteger(current_);
            applyItemsQuery();
        } catch (...) {
        }
        busy.restore();
        showFailure(e);
        return false;
    }
    // A workstation never stored has no audit files yet; the number's files are another's.
    if (!new_)
        RenameAuditFiles(current_, typed);
    current_ = typed;
    try {
        applyItemsQuery();
        wsNumField()->setAsInteger(current_);
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e);
    }
    return true;
}

bool WorkStationSession::store() {
    BusyCursor busy;
    const bool renumbered = !new_ && current_ != opening_;
    QVector<quint32> moved;
    if (renumbered) {
        // Training history moves before the workstation is posted: a row held by another technician
        // then stops the whole store with every row where it was, rather than half of the history on
        // a number the workstation no longer has.
        try {
            if (!training_->active())
                training_->open();
            moved = moveRowsOfWorkStation(training_.get(), opening_, current_);
            training_->setQuery({});
        } catch (const std::exception& e) {
            busy.restore();
            showFailure(e);
            return false;
        }
    }
    try {
        items()->checkBrowseMode();
        workStat()->checkBrowseMode();
    } catch (const std::exception& e) {
        if (renumbered) {
            putRowsBack(training_.get(), moved, current_, opening_);
            try {
                training_->setQuery({});
            } catch (...) {
            }
        }
        busy.restore();
        showFailure(e);
        return false;
    }
    new_ = false;
    opening_ = current_;
    return true;
}

void WorkStationSession::dropNewWorkStation() {
    cancelQuietly(items());
    try {
        // Every item goes, whatever the window's item filter shows: one left behind would pass to
        // the next workstation given this number.
        items()->setQuery(itemsOfWorkStation(current_));
        items()->first();
        while (!items()->isEmpty()) {
            const quint32 recno = items()->recNo();
            items()->deleteRecord();
            items()->first();
            if (!items()->isEmpty() && items()->recNo() == recno)
                break;
        }
    } catch (const std::exception&) {
        // An item held by another technician stays; it keeps the unused number.
    }
    cancelQuietly(workStat());
    try {
        workStat()->first();
    } catch (const std::exception&) {
    }
}

void WorkStationSession::undo() {
    BusyCursor busy;
    if (new_) {
        dropNewWorkStation();
        return;
    }
    cancelQuietly(items());
    cancelQuietly(workStat());
    if (current_ == opening_)
        return;
    RenameAuditFiles(current_, opening_);
    try {
        moveItems(current_, opening_);
        current_ = opening_;
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e);
    }
}

}  // namespace inventory
