/*
 * The "Library Listing" window: a grid and a navigator on its own LIBRARY.DBF table in ITEM order,
 * plus a STATUS column computed for each record from the out date, the due date and today. Edit,
 * Add and Delete work on the grid's current record; edit and add go to library dialogs that use
 * their own tables, after which this table is refreshed. The window deletes itself on close, and
 * its destructor closes the table.
 */
#include "training/lib_browse.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/navigator.h"
#include "platform/ui/record_editor.h"
#include "training/lib_detail.h"
#include "training/library_status.h"

TfrmLibBrowse::TfrmLibBrowse(const TAccessControl* access, QWidget* parent, const QString& dataDirectory)
    : QWidget(parent), access_(access), dataDirectory_(dataDirectory) {
    setObjectName(QStringLiteral("frmLibBrowse"));
    setWindowTitle(QStringLiteral("Library Listing"));
    setAttribute(Qt::WA_DeleteOnClose);
    {
        BusyCursor busy;
        // The table is opened in the directory that the caller passes, and that directory is also
        // handed to the item dialogs.
        tblLibrary.setDatabaseName(dataDirectory);
        tblLibrary.setTableName(QStringLiteral("LIBRARY.DBF"));
        tblLibrary.setIndexName(QStringLiteral("ITEM"));
        // STATUS is a 7-character field that is not stored; it is recomputed from today's date
        // whenever calculated fields are computed.
        tblLibrary.addCalcField(QStringLiteral("STATUS"), data::TFieldType::ftString, 7);
        tblLibrary.OnCalcFields = [](data::TTable& t) {
            t.fieldByName(QStringLiteral("STATUS"))
                ->setAsString(training::libraryStatus(t.fieldByName(QStringLiteral("OUTDATE"))->asDate(),
                                                      t.fieldByName(QStringLiteral("DUEDATE"))->asDate(),
                                                      QDate::currentDate()));
        };
        tblLibrary.open();
    }
    // A width of 0 leaves the field's own display width as it is.
    auto describe = [this](const char* field, const char* caption, int width) {
        data::TField* f = tblLibrary.fieldByName(QString::fromLatin1(field));
        f->setDisplayLabel(QString::fromLatin1(caption));
        if (width > 0)
            f->setDisplayWidth(width);
    };
    describe("ITEM", "Item", 35);
    describe("STATUS", "Status", 10);
    describe("DUEDATE", "Due Date", 0);
    describe("USER", "User", 34);
    // OUTDATE only feeds STATUS and is not shown.
    tblLibrary.fieldByName(QStringLiteral("OUTDATE"))->setVisible(false);

    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->setColumns({QStringLiteral("ITEM"), QStringLiteral("STATUS"), QStringLiteral("DUEDATE"),
                         QStringLiteral("USER")});
    DBGrid1->setDataSource(&dsLibrary);
    DBGrid1->search()->setInterval(700);
    DBNavigator1 = new ui::TDBNavigator(this);
    DBNavigator1->setDataSource(&dsLibrary);
    // The navigator only moves through records; changes go through the buttons.
    DBNavigator1->setVisibleButtons({ui::TNavigateBtn::nbFirst, ui::TNavigateBtn::nbPrior,
                                     ui::TNavigateBtn::nbNext, ui::TNavigateBtn::nbLast});

    pnlBottom = new QWidget(this);
    pnlButtons = new QWidget(pnlBottom);
    btnEdit = new QPushButton(QStringLiteral("Ed&it"), pnlButtons);
    btnAdd = new QPushButton(QStringLiteral("&Add"), pnlButtons);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), pnlButtons);
    btnClose = new QPushButton(QStringLiteral("&Close"), pnlButtons);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(DBNavigator1);
    for (QPushButton* b : {btnEdit, btnAdd, btnDelete, btnClose})
        buttons->addWidget(b);
    // The buttons stay centred in the bottom panel whatever its width.
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->addStretch();
    bottom->addWidget(pnlButtons);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(pnlBottom);

    connect(btnEdit, &QPushButton::clicked, this, &TfrmLibBrowse::btnEditClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmLibBrowse::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmLibBrowse::btnDeleteClick);
    // Inside an MDI subwindow the frame is closed, which also takes this widget with it; without
    // one, this widget closes itself.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
    connect(DBGrid1, &ui::TDBGrid::recordActivated, this, &TfrmLibBrowse::btnEditClick);
    connect(DBNavigator1, &ui::TDBNavigator::clicked, this, [this] { DBGrid1->setFocus(); });
    ui::AltOnlyLetters::install(this);

    // Read-only users may still open items through Edit; the access level is passed on to the item
    // dialog.
    if (training::libraryReadOnly(access_)) {
        btnAdd->setEnabled(false);
        btnDelete->setEnabled(false);
    }
}

TfrmLibBrowse::~TfrmLibBrowse() {
    tblLibrary.close();
}

void TfrmLibBrowse::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame is sized and placed only the first time it is shown; later shows only give the
    // grid the focus.
    if (!placed_) {
        placed_ = true;
        ui::placeFrame(this, QSize(590, 400));
    }
    DBGrid1->setFocus();
}

// Returns the record number that Edit and Delete act on, or 0 when there is none.
quint32 TfrmLibBrowse::takeRecord() {
    if (tblLibrary.isEmpty())
        return 0;
    // Eof also holds on the last record itself; only a position past the end has no record number.
    if (tblLibrary.recNo() == 0)
        tblLibrary.last();
    return tblLibrary.recNo();
}

void TfrmLibBrowse::btnEditClick() {
    DBGrid1->setFocus();
    const quint32 recno = takeRecord();
    if (recno == 0)
        return;
    try {
        // The table is refreshed only when the dialog reports a change, so the grid and STATUS
        // show the stored values.
        if (training::EditLibraryItem(this, recno, access_, dataDirectory_))
            tblLibrary.refresh();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmLibBrowse::btnAddClick() {
    DBGrid1->setFocus();
    // The check repeats the read-only rule for calls that do not come from a click.
    if (!btnAdd->isEnabled())
        return;
    try {
        // A return of 0 means nothing was added; otherwise the grid is moved to the new record
        // after the refresh.
        const quint32 recno = training::AddLibraryItem(this, access_, dataDirectory_);
        if (recno != 0) {
            tblLibrary.refresh();
            tblLibrary.gotoRecord(recno);
        }
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmLibBrowse::btnDeleteClick() {
    DBGrid1->setFocus();
    if (!btnDelete->isEnabled())
        return;
    const quint32 recno = takeRecord();
    if (recno == 0)
        return;
    // If the record cannot be locked, nothing happens.
    if (!ui::lockForEditor(tblLibrary, this))
        return;
    try {
        if (ui::askConfirmation(QStringLiteral("Delete record?"), ui::mbOK | ui::mbCancel, {}, this) ==
            ui::mbOK) {
            tblLibrary.deleteRecord();
            // After a deletion the grid moves back to the first record.
            tblLibrary.first();
        } else {
            // On Cancel the pending state left by the lock is cancelled, so the lock is not kept.
            tblLibrary.cancel();
        }
    } catch (const std::exception& e) {
        // A failed delete cancels any pending state before the error is shown, so the record is
        // not left locked.
        if (tblLibrary.state() != data::TDataSetState::dsBrowse)
            tblLibrary.cancel();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}
