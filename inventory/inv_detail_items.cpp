// The Items page of the workstation window: the items grid with its filter, marks, transfer and delete.

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/busy_cursor.h"
#include "inventory/dm_inv.h"
#include "inventory/history_text.h"
#include "inventory/inv_detail.h"
#include "inventory/ws_numbering.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/ui/option_buttons.h"

using inventory::dmInv;

namespace {

// The workstation table, whose current record is the workstation this window edits.
data::TTable* workStat() {
    return dmInv->tblWorkStat;
}

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

// The items table behind the grid.
data::TTable* items() {
    return dmInv->tblWSItem;
}

// Reads a field of the current item as stored, blanks included.
QString text(const char* field) {
    return items()->fieldByName(QString::fromLatin1(field))->asString();
}

// The item as the history text names it, from its product, serial number and first miscellaneous
// text.
QString currentLabel() {
    return inventory::itemLabel(text("PRODUCT"), text("SER_NUM"), text("MISCTEXT1"));
}

// The number of the workstation the current item belongs to.
int itemNumber() {
    return items()->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
}

// Cancels a pending edit or insert and swallows any failure, for error paths where the first
// exception is the one to report; a table in browse or closed is left alone.
void cancelQuietly(data::TTable* table) {
    try {
        if (table->state() != data::TDataSetState::dsBrowse &&
            table->state() != data::TDataSetState::dsInactive)
            table->cancel();
    } catch (...) {
    }
}

// Sets MARKED of the current item under its lock (an edit already pending is kept and posted).
void setMarked(bool on) {
    // Taken outside the try: a lock that cannot be had throws before there is anything to cancel.
    items()->edit();
    try {
        items()->fieldByName(QStringLiteral("MARKED"))->setAsBoolean(on);
        items()->post();
    } catch (...) {
        // On failure the edit is cancelled so that the item's lock is not kept, and the error goes
        // on to the caller.
        cancelQuietly(items());
        throw;
    }
}

}  // namespace

QWidget* TfrmInvDetail::buildItemsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    gridWSITEMS = new ui::TDBGrid(page);
    gridWSITEMS->setObjectName(QStringLiteral("gridWSITEMS"));
    gridWSITEMS->setColumns(inventory::TdmInv::itemColumns());
    gridWSITEMS->setDataSource(dmInv->dsWSItem);
    gridWSITEMS->search()->setInterval(700);
    layout->addWidget(gridWSITEMS, 1);

    navItems = new ui::TDBNavigator(page);
    navItems->setObjectName(QStringLiteral("navItems"));
    navItems->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                 ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast,
                                 ui::TNavigateBtn::nbRefresh});
    navItems->setDataSource(dmInv->dsWSItem);

    auto* filterBox = new QGroupBox(page);
    auto* filterLayout = new QHBoxLayout(filterBox);
    optFilter = new QButtonGroup(filterBox);
    optAll = new QRadioButton(QStringLiteral("All Items"), filterBox);
    optHardware = new QRadioButton(QStringLiteral("Hardware"), filterBox);
    optSoftware = new QRadioButton(QStringLiteral("Software"), filterBox);
    // The button ids are the ItemFilter values, which itemFilter reads back through checkedId.
    optFilter->addButton(optAll, ifAll);
    optFilter->addButton(optHardware, ifHardware);
    optFilter->addButton(optSoftware, ifSoftware);
    for (QRadioButton* option : {optAll, optHardware, optSoftware})
        filterLayout->addWidget(option);
    // Checked before the handler is connected, so building the page runs no query.
    optAll->setChecked(true);
    ui::onChecked(optFilter, this, [this](int) { optFilterClick(true); });

    auto* row = new QHBoxLayout;
    row->addWidget(navItems);
    row->addWidget(filterBox);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    // Each button is kept out of the default-button role, so Enter in the window does not press
    // it.
    auto makeButton = [page, buttons](const char* caption, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(caption), page);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch();
    btnAdd = makeButton("&Add", "btnAdd");
    btnEdit = makeButton("Ed&it", "btnEdit");
    btnMark = makeButton("&Mark", "btnMark");
    btnTransfer = makeButton("&Transfer", "btnTransfer");
    btnDelete = makeButton("&Delete", "btnDelete");
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmInvDetail::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmInvDetail::btnEditClick);
    // Activating a grid row opens that item as Edit does.
    connect(gridWSITEMS, &ui::TDBGrid::recordActivated, this, &TfrmInvDetail::btnEditClick);
    connect(btnMark, &QPushButton::clicked, this, &TfrmInvDetail::btnMarkClick);
    connect(btnTransfer, &QPushButton::clicked, this, &TfrmInvDetail::btnTransferClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmInvDetail::btnDeleteClick);
    return page;
}

QString TfrmInvDetail::itemsQuery(int wsNum, ItemFilter filter) {
    // E.g. workstation 12 under Hardware gives its items' query followed by the test that TYPE is
    // not "SOFTWARE"; the test is case-insensitive, and an item whose TYPE is blank or anything
    // else counts as hardware.
    const QString all = inventory::itemsOfWorkStation(wsNum);
    switch (filter) {
        case ifHardware:
            return all + QStringLiteral(" .and. (.not. (UPPER(TYPE) = \"SOFTWARE\"))");
        case ifSoftware:
            return all + QStringLiteral(" .and. (UPPER(TYPE) = \"SOFTWARE\")");
        case ifAll:
            break;
    }
    return all;
}

TfrmInvDetail::ItemFilter TfrmInvDetail::itemFilter() const {
    // With no button checked, checkedId gives -1, which counts as All, as does any other id
    // outside the enum.
    const int id = optFilter->checkedId();
    return id == ifHardware ? ifHardware : id == ifSoftware ? ifSoftware : ifAll;
}

bool TfrmInvDetail::currentItem() {
    gridWSITEMS->setFocus();
    try {
        data::TTable* t = items();
        if (t->isEmpty())
            return false;
        // With the cursor past the last row it is moved back to the last item; if it is still at
        // eof after that, there is no row to work on.
        if (t->eof()) {
            t->last();
            if (t->eof())
                return false;
        }
        const int wsNum = itemNumber();
        // The item counts only when it belongs to this workstation and the number is at least 1:
        // workstation 12 with item WS_NUM 12 gives true, while a new workstation still at 0 gives
        // false. Any read failure also gives false.
        return wsNum >= 1 && wsNum == workStat()->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmInvDetail::btnEditClick() {
    if (!currentItem())
        return;
    BusyCursor busy;
    bool locked = false;
    try {
        // tryEdit returns false when another user holds the item's lock.
        locked = items()->tryEdit();
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
        return;
    }
    if (!locked) {
        busy.restore();
        ui::showInformation(QStringLiteral("Record is currently in use. Please try later.."), {}, this);
        return;
    }
    // The editor gets the item already locked and in edit, with the busy cursor still shown.
    if (editItem)
        editItem(this);
    else
        cancelQuietly(items());  // nothing to edit it with: the lock goes at once
}

void TfrmInvDetail::btnAddClick() {
    BusyCursor busy;
    gridWSITEMS->setFocus();
    // Unlike the other commands, Add needs no current item, so an empty grid can take its first
    // item.
    if (addItem)
        addItem(this);
}

void TfrmInvDetail::btnMarkClick() {
    if (!currentItem())
        return;
    try {
        // The stored mark is flipped first; the list changes only when that posts.
        setMarked(!items()->fieldByName(QStringLiteral("MARKED"))->asBoolean());
    } catch (const std::exception& e) {
        showFailure(e, this);
        return;
    }
    const QString recno = QString::number(items()->recNo());
    // The decimal record number leaves the list if present and joins it otherwise, so marked_
    // follows the clicks made in this window.
    if (!marked_.removeOne(recno))
        marked_ << recno;
}

void TfrmInvDetail::ClearListedMarks() {
    // Each listed record is found by number; a record that is gone is skipped, one that fails to
    // unmark stays marked, and the list is emptied in every case.
    for (const QString& recno : std::as_const(marked_)) {
        try {
            if (items()->gotoRecord(recno.toUInt()))
                setMarked(false);
        } catch (const std::exception&) {
            // that item stays marked; the others are still cleared
        }
    }
    marked_.clear();
}

void TfrmInvDetail::ClearItemMarks() {
    try {
        items()->first();
        // Marks are cleared only when the first item belongs to this workstation; an empty grid or
        // a first row of another workstation returns with nothing changed.
        if (items()->eof() || !currentItem())
            return;
    } catch (const std::exception&) {
        return;
    }
    // Controls are detached during the pass so that the grid is not repainted for each record;
    // they are attached again below after a failure too.
    items()->disableControls();
    try {
        for (items()->first(); !items()->eof(); items()->next())
            if (items()->fieldByName(QStringLiteral("MARKED"))->asBoolean())
                setMarked(false);
    } catch (const std::exception&) {
        // a mark held by another technician ends the pass
    }
    try {
        // The cursor goes back to the first item, whatever the pass did.
        items()->first();
    } catch (const std::exception&) {
    }
    items()->enableControls();
}

void TfrmInvDetail::optFilterClick(bool clicked) {
    BusyCursor busy;
    // Listed marks are cleared before the query changes, so that no item hidden by the new filter
    // stays marked for a later Transfer or Delete.
    ClearListedMarks();
    // Only a click takes the focus to the grid; a call from code leaves the focus where it is.
    if (clicked)
        gridWSITEMS->setFocus();
    try {
        applyItemsQuery();
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
    }
}

QString TfrmInvDetail::forEachMarked(const std::function<void()>& action) {
    // An item another technician holds keeps its mark and stays in the list, so the user can try it
    // again; the others are done, and one message says that some were not.
    QStringList failed;
    QString reason;
    // E.g. with marks on records 5, 9 and 14 where 9 is held elsewhere, 5 and 14 are done, marked_
    // becomes just "9" and 9's failure message is returned; a record that can no longer be reached
    // leaves the list without a message.
    for (const QString& recno : std::as_const(marked_)) {
        try {
            if (items()->gotoRecord(recno.toUInt()))
                action();
        } catch (const std::exception& e) {
            failed << recno;
            if (reason.isEmpty())
                reason = QString::fromLocal8Bit(e.what());
        }
    }
    marked_ = failed;
    return reason;
}

void TfrmInvDetail::transferItem(int target, bool logged) {
    items()->edit();
    QString description;
    try {
        // The description is built before WS_NUM changes, so it still has the old workstation
        // number next to the target.
        description = inventory::transferDescription(currentLabel(), itemNumber(), target);
        // The mark goes with the move, so the item arrives at the target unmarked.
        items()->fieldByName(QStringLiteral("MARKED"))->setAsBoolean(false);
        items()->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(target);
        items()->post();
    } catch (...) {
        cancelQuietly(items());
        throw;
    }
    // Written once the item has moved, so the log never tells of a transfer that did not happen.
    if (logged)
        dmInv->appendHistory(description);
}

void TfrmInvDetail::btnTransferClick() {
    if (!currentItem())
        return;
    BusyCursor busy;
    int target = 0;
    // The target is chosen before the user confirms; closing the selector, or having none set,
    // ends the command.
    if (!selectWorkStation || !selectWorkStation(this, target))
        return;
    busy.restore();
    if (ui::askConfirmation(QStringLiteral("Transfer marked items?"), ui::mbYes | ui::mbNo, {}, this) !=
        ui::mbYes)
        return;
    BusyCursor working;
    bool logged = false;
    try {
        // Whether history is written is read once for the whole transfer.
        logged = dmInv->historyLogOn();
    } catch (const std::exception& e) {
        working.restore();
        showFailure(e, this);
        return;
    }
    items()->disableControls();
    QString failure;
    // Marked items move as a batch; with none marked, only the current item moves.
    if (!marked_.isEmpty()) {
        failure = forEachMarked([this, target, logged] { transferItem(target, logged); });
    } else {
        try {
            transferItem(target, logged);
        } catch (const std::exception& e) {
            working.restore();
            showFailure(e, this);
        }
    }
    try {
        // Moved items leave this workstation's list, so the cursor goes back to the first item.
        items()->first();
    } catch (const std::exception&) {
    }
    items()->enableControls();
    // One message reports the first item that could not be moved; those items stay marked for
    // another try.
    if (!failure.isEmpty()) {
        working.restore();
        ui::showInformation(failure, {}, this);
    }
}

void TfrmInvDetail::deleteItem(bool logged) {
    // Built before deleteRecord, while the current record is still the item being deleted.
    const QString description = QStringLiteral("Delete Item: ") + currentLabel() +
                                QStringLiteral(" FROM WS# ") + QString::number(itemNumber());
    // Deleted first and logged after, so a deletion that throws writes no history.
    items()->deleteRecord();
    if (logged)
        dmInv->appendHistory(description);
}

void TfrmInvDetail::btnDeleteClick() {
    if (!currentItem())
        return;
    bool logged = false;
    try {
        logged = dmInv->historyLogOn();
    } catch (const std::exception& e) {
        showFailure(e, this);
        return;
    }
    // The question names what will be deleted: the marked items when any are listed, else the
    // current one.
    const QString question =
        marked_.isEmpty() ? QStringLiteral("Delete this record?") : QStringLiteral("Delete marked records?");
    if (ui::askConfirmation(question, ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
        return;
    BusyCursor busy;
    if (!marked_.isEmpty()) {
        const QString failure = forEachMarked([this, logged] { deleteItem(logged); });
        try {
            // The cursor goes back to the first item once the batch has run.
            items()->first();
        } catch (const std::exception&) {
        }
        if (!failure.isEmpty()) {
            busy.restore();
            ui::showInformation(failure, {}, this);
        }
        return;
    }
    try {
        deleteItem(logged);
    } catch (const std::exception& e) {
        busy.restore();
        showFailure(e, this);
    }
}
