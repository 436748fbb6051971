// The software list window: one grid over the audited software, the excluded files or the
// unidentified files, with their editors and the moves out of the unidentified list.

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/main_form.h"
#include "inventory/software_list.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/option_buttons.h"
#include "platform/ui/record_editor.h"

namespace inventory {
namespace {

// Builds an unopened table on the software data directory, owned by `parent`; the constructor
// opens it only after it has added calculated fields and handlers, so an open failure is thrown
// there.
data::TTable* openShared(QObject* parent, const char* name) {
    auto* t = new data::TTable(parent);
    t->setDatabaseName(softwareDataDirectory());
    t->setTableName(QString::fromLatin1(name));
    return t;
}

// Sets the grid heading for one field; fieldByName is used without a null check, so the named
// field must exist in the opened table.
void label(data::TTable* t, const char* field, const char* caption) {
    t->fieldByName(QString::fromLatin1(field))->setDisplayLabel(QString::fromLatin1(caption));
}

}  // namespace

// Opens the four tables, builds the grid, the three list choices and the four buttons, and wires
// the move actions used only by the unidentified list; it ends on the program list. An exception
// from any open() leaves the constructor, and ShowSoftwareList reports it.
TfrmSoftList::TfrmSoftList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmSoftList"));
    setWindowTitle(QStringLiteral("Audited Software List"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(590, 400);

    tblProgram = openShared(this, "PROGRAM.DBF");
    tblExclude = openShared(this, "EXCLUDE.DBF");
    tblUnident = openShared(this, "UNIDENT.DBF");
    tblWorkstat = openShared(this, "WORKSTAT.DBF");
    tblUnident->addCalcField(QStringLiteral("Name"), data::TFieldType::ftString, 30);
    tblUnident->OnCalcFields = [this](data::TTable& t) {
        QString name;
        try {
            if (tblWorkstat->findKey({t.fieldByName(QStringLiteral("WS_NUM"))->value()}))
                name = tblWorkstat->fieldByName(QStringLiteral("NAME"))->asString();
        } catch (const std::exception&) {
        }
        t.fieldByName(QStringLiteral("Name"))->setAsString(name);
    };
    tblWorkstat->setReadOnly(true);
    // The workstations first: the unidentified list looks names up on them as soon as it opens.
    tblWorkstat->open();
    tblWorkstat->setIndexName(QStringLiteral("WS_NUM"));
    // The three lists open after the workstation table; their tags can only be set once they are
    // open.
    for (auto* t : {tblProgram, tblExclude, tblUnident})
        t->open();
    // Programs browse in PROGRAM order and excluded files in FILE order; the unidentified list
    // gets no tag and keeps the table's own order.
    tblProgram->setIndexName(QStringLiteral("PROGRAM"));
    tblExclude->setIndexName(QStringLiteral("FILE"));
    label(tblProgram, "PROGRAM", "Program");
    label(tblProgram, "COMPANY", "Company");
    label(tblExclude, "FILE", "Filename");
    label(tblExclude, "DESCRIPT", "Description");
    label(tblUnident, "WS_NUM", "W.S. #");
    label(tblUnident, "FILE", "File");
    label(tblUnident, "PATH", "Path");

    dsList = new data::TDataSource(this);
    grdList = new ui::TDBGrid(this);
    grdList->setObjectName(QStringLiteral("grdList"));
    // The grid itself never edits: every change goes through the Add, Edit and Delete editors or
    // the two move actions.
    grdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    rbPrograms = new QRadioButton(QStringLiteral("Audited Software List"), this);
    rbExcluded = new QRadioButton(QStringLiteral("Excluded Exe Files"), this);
    rbUnidentified = new QRadioButton(QStringLiteral("Unidentified"), this);
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnEdit = new QPushButton(QStringLiteral("&Edit"), this);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);

    auto* radios = new QHBoxLayout;
    radios->addStretch();
    for (auto* r : {rbPrograms, rbExcluded, rbUnidentified})
        radios->addWidget(r);
    radios->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {btnAdd, btnEdit, btnDelete, btnClose})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdList);
    layout->addLayout(radios);
    layout->addLayout(buttons);

    // The Edit menu holds only the two moves and is given to the MDI host's edit group; showList
    // hides it and disables its actions for every list but the unidentified one.
    mnuEdit = new QMenu(QStringLiteral("&Edit"), this);
    actMoveToPrograms = mnuEdit->addAction(QStringLiteral("Move to Audited Software List"));
    actMoveToPrograms->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    actMoveToExcluded = mnuEdit->addAction(QStringLiteral("Move to Excluded Exe Files"));
    actMoveToExcluded->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    // Ctrl+A and Ctrl+E fire only while focus is inside this window, so other MDI children keep
    // those keys; adding the actions to the window makes the shortcuts work even while the menu is
    // hidden.
    for (auto* a : {actMoveToPrograms, actMoveToExcluded})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({actMoveToPrograms, actMoveToExcluded});
    ui::MdiHost::setChildMenus(this, {{ui::mgEdit, mnuEdit}});
    grdList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu appears only over the unidentified list; its entries call the same move
    // slots, which check the list again.
    connect(grdList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (list_ != Unidentified)
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Move to Audited Software List"), this, &TfrmSoftList::moveToPrograms);
        menu.addAction(QStringLiteral("Move To Excluded Exe Files"), this, &TfrmSoftList::moveToExcluded);
        menu.exec(grdList->viewport()->mapToGlobal(at));
    });

    ui::onChecked(rbPrograms, this, [this] { showList(Programs); });
    ui::onChecked(rbExcluded, this, [this] { showList(Excluded); });
    ui::onChecked(rbUnidentified, this, [this] { showList(Unidentified); });
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSoftList::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmSoftList::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmSoftList::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(grdList, &ui::TDBGrid::recordActivated, this, &TfrmSoftList::btnEditClick);
    connect(actMoveToPrograms, &QAction::triggered, this, &TfrmSoftList::moveToPrograms);
    connect(actMoveToExcluded, &QAction::triggered, this, &TfrmSoftList::moveToExcluded);

    // showList is also called directly, so the first list is set up whatever onChecked does on
    // this initial check; a second call only repeats the same setup.
    rbPrograms->setChecked(true);
    showList(Programs);
}

// Maps list_ to its table; the return after the switch covers a value outside the three choices
// and falls back to the programs.
data::TTable* TfrmSoftList::current() const {
    switch (list_) {
        case Programs:
            return tblProgram;
        case Excluded:
            return tblExclude;
        case Unidentified:
            return tblUnident;
    }
    return tblProgram;
}

// Rebinds the data source to the chosen table, then sets its columns and the enabled state: Add,
// Edit and Delete work only on the programs and excluded lists, the move actions and the Edit menu
// only on the unidentified list.
void TfrmSoftList::showList(List list) {
    list_ = list;
    dsList->setDataSet(current());
    grdList->setDataSource(dsList);
    switch (list) {
        case Programs:
            grdList->setColumns({QStringLiteral("PROGRAM"), QStringLiteral("COMPANY"), QStringLiteral("FILE"),
                                 QStringLiteral("SIZE")});
            break;
        case Excluded:
            grdList->setColumns({QStringLiteral("FILE"), QStringLiteral("DESCRIPT")});
            break;
        case Unidentified:
            grdList->setColumns({QStringLiteral("Name"), QStringLiteral("WS_NUM"), QStringLiteral("FILE"),
                                 QStringLiteral("PATH")});
            break;
    }
    // Typing searches only the program list (on its PROGRAM tag).
    grdList->setIncrementalSearch(list == Programs);
    const bool editable = list != Unidentified;
    for (auto* b : {btnAdd, btnEdit, btnDelete})
        b->setEnabled(editable);
    actMoveToPrograms->setEnabled(!editable);
    actMoveToExcluded->setEnabled(!editable);
    mnuEdit->menuAction()->setVisible(!editable);
    grdList->setFocus();
}

// The record number is read before the editor runs; after a successful edit the table is refreshed
// and moved back to that number, so the grid stays on the edited record. A failed or cancelled
// edit changes nothing here.
void TfrmSoftList::btnEditClick() {
    if (list_ == Unidentified || current()->isEmpty())
        return;
    const quint32 recno = current()->recNo();
    const bool ok = list_ == Programs ? EditProgram(this, recno) : EditExclude(this, recno);
    if (ok) {
        current()->refresh();
        current()->gotoRecord(recno);
    }
}

// The editor opens with an empty preset and returns the new record number, 0 when nothing was
// added; the refresh runs in both cases, the repositioning only for a real record.
void TfrmSoftList::btnAddClick() {
    if (list_ == Unidentified)
        return;
    const quint32 recno = list_ == Programs ? AddProgram(this, {}) : AddExclude(this, {});
    current()->refresh();
    if (recno > 0)
        current()->gotoRecord(recno);
}

// lockForEditor puts the record into edit state under its lock; after confirmation the lock is
// dropped before deleting, and the cursor returns to the first record. Cancel also drops the lock.
void TfrmSoftList::btnDeleteClick() {
    data::TTable* t = current();
    if (list_ == Unidentified || t->isEmpty())
        return;
    if (!ui::lockForEditor(*t, this))
        return;
    try {
        if (ui::askConfirmation(QStringLiteral("Delete record?"), ui::mbOK | ui::mbCancel, {}, this) ==
            ui::mbOK) {
            t->cancel();  // back to browsing with the lock released, then the delete takes its own
            t->deleteRecord();
            t->first();
        } else {
            t->cancel();
        }
    } catch (const std::exception& e) {
        // A failure while the lock is still held cancels the edit, so the record is not left
        // locked behind the error message.
        if (t->state() == data::TDataSetState::dsEdit)
            t->cancel();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    grdList->setFocus();
}

// Presets the given add editor with the current unidentified file name; only a nonzero record
// number from it removes the unidentified record. The record number is kept before the editor runs
// and the table is refreshed and repositioned afterwards, so the deleted record is the one the
// move started from; if gotoRecord fails nothing is deleted. Both other lists are refreshed so
// they show the new entry.
void TfrmSoftList::moveTo(const std::function<quint32(QWidget*, const QString&)>& add) {
    if (list_ != Unidentified || tblUnident->isEmpty())
        return;
    const quint32 unidentified = tblUnident->recNo();
    const QString file = tblUnident->fieldByName(QStringLiteral("FILE"))->asString().trimmed();
    if (add(this, file) == 0)
        return;  // cancelled: the unidentified record stays
    try {
        tblUnident->refresh();
        if (tblUnident->gotoRecord(unidentified))
            tblUnident->deleteRecord();
        tblUnident->first();
        tblProgram->refresh();
        tblExclude->refresh();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

// Passes AddProgram as the add step; its signature matches the callback's, a parent widget and a
// file name in, a record number out.
void TfrmSoftList::moveToPrograms() {
    moveTo(&AddProgram);
}

void TfrmSoftList::moveToExcluded() {
    moveTo(&AddExclude);
}

// A construction failure, such as a table that cannot open, is reported to `owner` and no window
// appears. The parents of `owner` are searched for the main form; there the window becomes an MDI
// child and is placed at 590 by 400 only when addChild reports success.
void ShowSoftwareList(QWidget* owner) {
    TfrmSoftList* form = nullptr;
    try {
        form = new TfrmSoftList;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (auto* main = dynamic_cast<TfrmMainForm*>(w)) {
            if (main->addChild(form))
                ui::placeFrame(form, QSize(590, 400));
            return;
        }
    // With no main form above `owner`, the list opens as its own top-level window;
    // WA_DeleteOnClose frees it when it closes.
    form->setParent(owner, Qt::Window);
    form->show();
}

}  // namespace inventory
