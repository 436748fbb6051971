/*
 * Edits one record of SOLUTION.DBF in a dialog whose type combo, summary edit and memo are bound
 * to table objects that the dialog owns. The type combo looks values up in TASKTYPE.DBF and can
 * add a missing type through cboTypeNewLookupRec. AddSolution appends a prefilled record, while
 * EditSolution moves to an existing record and locks it; both then show the dialog modally. OK
 * checks the two required fields and posts the record; Cancel, reject and the destructor drop any
 * pending edit or append. The Closing flag, raised on the way out, makes the combo's new-type hook
 * refuse.
 */
#include "helpdesk/solution_editor.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "helpdesk/dm_hd.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/button_row.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/record_editor.h"

namespace helpdesk {
namespace {

// The file name serves as both object name and table name. The index tag is set only after open
// succeeds; if open throws, the exception leaves the dialog's constructor. The table is parented
// to the dialog, so it is deleted with it.
data::TTable* openTable(QObject* parent, const QString& dir, const char* name, const char* tag) {
    auto* t = new data::TTable(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setDatabaseName(dir);
    t->setTableName(QString::fromLatin1(name));
    t->open();
    t->setIndexName(QString::fromLatin1(tag));
    return t;
}

// True while the record holds changes not yet posted, whether from an edit or from an append.
bool editing(const data::TTable* t) {
    return t->state() == data::TDataSetState::dsEdit || t->state() == data::TDataSetState::dsInsert;
}

// The exception's text is decoded with the local 8-bit encoding before it is shown.
void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

// The resolution of the work order the help desk stands on; empty when there is none to read.
QString currentResolution() {
    // Any failure while reading the task table gives an empty text. So a missing or unreadable
    // work order never stops AddSolution; the detail just starts blank.
    try {
        if (dmHD && dmHD->tblTasks->active() && !dmHD->tblTasks->isEmpty())
            return dmHD->tblTasks->fieldByName(QStringLiteral("NOTE"))->asString();
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace

int solutionAccessLevel(const SolutionRights& rights) {
    // A stored 0 counts as Full Access, and std::min keeps the better of the two levels, so a
    // lower value means more access. For example, administration 0 with help desk at Read Only
    // gives Full Access. Only Read Only in both rights gives Read Only.
    auto level = [](int stored) { return stored == 0 ? int(core::alFullAccess) : stored; };
    return std::min(level(rights.administration), level(rights.helpDesk));
}

TfrmNewSolution::TfrmNewSolution(QWidget* owner, const QString& dataDirectory) : QDialog(owner) {
    setObjectName(QStringLiteral("frmNewSolution"));
    setWindowTitle(QStringLiteral("Work Order Solution"));
    // Both tables and their data sources are created before the widgets, because the combo, edit
    // and memo below are bound through dsSolution and dsWOType.
    tblWOType = openTable(this, dataDirectory, "TASKTYPE.DBF", "TYPE");
    apWOType = new data::TApollo(tblWOType, this);
    dsWOType = new data::TDataSource(tblWOType, this);
    tblSolution = openTable(this, dataDirectory, "SOLUTION.DBF", "SUMMARY");
    aSolutions = new data::TApollo(tblSolution, this);
    dsSolution = new data::TDataSource(tblSolution, this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* form = new QFormLayout(Panel1);
    cboType = new ui::TDBLookupComboPlus(Panel1);
    cboType->setObjectName(QStringLiteral("cboType"));
    cboType->setDataSource(dsSolution);
    cboType->setDataField(QStringLiteral("TYPE"));
    cboType->setLookupSource(dsWOType);
    cboType->setLookupField(QStringLiteral("TYPE"));
    // The combo calls this hook with a type it cannot find in TASKTYPE.DBF. A false return leaves
    // the type unadded.
    cboType->addValue = [this](const QString& type) { return cboTypeNewLookupRec(type); };
    cboType->setKeepRefusedText(true);  // a declined new type stays in the box to be corrected
    EditSummary = new ui::TDBEdit(Panel1);
    EditSummary->setObjectName(QStringLiteral("EditSummary"));
    EditSummary->setDataSource(dsSolution);
    EditSummary->setDataField(QStringLiteral("SUMMARY"));
    DBMemo1 = new ui::TDBMemo(Panel1);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setDataSource(dsSolution);
    DBMemo1->setDataField(QStringLiteral("DETAIL"));
    form->addRow(QStringLiteral("Solution type:"), cboType);
    form->addRow(QStringLiteral("Summary:"), EditSummary);
    form->addRow(QStringLiteral("Solution:"), DBMemo1);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    BitBtn2 = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // A click on Cancel must not take the focus: leaving the type box would ask about a new type.
    BitBtn2->setFocusPolicy(Qt::TabFocus);
    auto* buttons = ui::rightAlignedButtons({btnOK, BitBtn2});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addLayout(buttons);
    resize(480, 360);

    ui::EnterAsTab::install(this);
    // Watching btnOK lets eventFilter see it gain focus from the keyboard.
    btnOK->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewSolution::btnOKClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmNewSolution::BitBtn2Click);
    Closing = false;
}

TfrmNewSolution::~TfrmNewSolution() {
    // Whatever way the editor went, the solution must not stay locked.
    releaseRecord();
    // Errors from closing are swallowed because a destructor must not throw.
    try {
        tblWOType->close();
    } catch (const std::exception&) {
    }
}

// Cancelling drops an unposted edit or append, which also frees the record. Exceptions are
// swallowed so that the destructor and reject can both call this safely.
void TfrmNewSolution::releaseRecord() {
    try {
        if (tblSolution->active() && editing(tblSolution))
            tblSolution->cancel();
    } catch (const std::exception&) {
    }
}

void TfrmNewSolution::ApplySolutionRights(const SolutionRights& rights) {
    // Only the fields and OK are disabled, so Cancel always stays usable and a read-only user can
    // still close the dialog.
    const bool readOnly = solutionAccessLevel(rights) == core::alReadOnly;
    Panel1->setEnabled(!readOnly);
    btnOK->setEnabled(!readOnly);
}

bool TfrmNewSolution::requiredFieldsFilled() {
    // Moves what the bound controls hold into the record before SUMMARY is read. The type is
    // checked from the combo's own text. The checks run in order, type then summary, so the first
    // empty field is the one named and focused.
    tblSolution->updateRecord();
    if (cboType->text().trimmed().isEmpty()) {
        ui::showInformation(QStringLiteral("Type is a required field"), {}, this);
        cboType->setFocus();
        return false;
    }
    if (tblSolution->fieldByName(QStringLiteral("SUMMARY"))->asString().trimmed().isEmpty()) {
        ui::showInformation(QStringLiteral("Summary is a required field"), {}, this);
        EditSummary->setFocus();
        return false;
    }
    return true;
}

bool TfrmNewSolution::eventFilter(QObject* watched, QEvent* event) {
    // A mouse click reaches btnOKClick, which says the same; saying it twice helps no one.
    if (watched == btnOK && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        btnOKEnter();
    // The filter only watches and never consumes the event, so btnOK still takes focus normally.
    return QDialog::eventFilter(watched, event);
}

void TfrmNewSolution::btnOKEnter() {
    // The result is ignored: arriving on OK only points out an empty field, it never blocks the
    // focus.
    requiredFieldsFilled();
}

void TfrmNewSolution::btnOKClick() {
    // The combo must accept its type before the required fields are checked. A refused type, or an
    // empty field, leaves the dialog open as it is.
    if (!cboType->validate() || !requiredFieldsFilled())
        return;
    // Closing is raised before the post and lowered again if the post fails. That way a new-type
    // addition can still happen while the editor stays open for correction.
    Closing = true;
    try {
        if (editing(tblSolution))
            tblSolution->post();  // the post releases the record's lock
    } catch (const std::exception& e) {
        Closing = false;
        showFailure(e, this);  // the editor stays open with what was typed
        return;
    }
    // Accept is reached only after a successful post, or when nothing was being edited.
    accept();
}

void TfrmNewSolution::BitBtn2Click() {
    reject();
}

void TfrmNewSolution::reject() {
    Closing = true;
    // Closing makes cboTypeNewLookupRec refuse, and the combo's not-in-list check is switched off,
    // before the record is released. So cancelling never leads to a new type being added.
    cboType->setCheckNotInList(false);
    releaseRecord();
    QDialog::reject();
}

bool TfrmNewSolution::cboTypeNewLookupRec(const QString& type) {
    // While the dialog closes, a new type is refused without touching TASKTYPE.DBF.
    if (Closing)
        return false;
    try {
        tblWOType->append();
        tblWOType->fieldByName(QStringLiteral("TYPE"))->setAsString(type);
        tblWOType->post();
        return true;
    } catch (const std::exception& e) {
        // A failed append, field write or post is cancelled here, so tblWOType is never left
        // part-way through an insert. Then false is returned, and the combo keeps the refused
        // text.
        if (editing(tblWOType))
            tblWOType->cancel();
        showFailure(e, this);
        return false;
    }
}

quint32 AddSolution(QWidget* owner, const QString& summary, const QString& type,
                    const QString& dataDirectory) {
    try {
        BusyCursor busy;
        // The unique_ptr deletes the dialog if anything throws before showModal takes ownership of
        // it. The destructor then cancels the append.
        auto form = std::make_unique<TfrmNewSolution>(owner, dataDirectory);
        data::TTable* t = form->tblSolution;
        t->append();
        t->fieldByName(QStringLiteral("SUMMARY"))->setAsString(summary);
        t->fieldByName(QStringLiteral("TYPE"))->setAsString(type);
        // The detail is prefilled from the current work order's resolution only when a summary was
        // given. A blank summary leaves the detail empty.
        if (!summary.trimmed().isEmpty())
            t->fieldByName(QStringLiteral("DETAIL"))->setAsString(currentResolution());
        // The busy cursor is restored before the modal dialog appears.
        busy.restore();
        quint32 recno = 0;
        const int result =
            ui::showModal(std::move(form), {}, [&](TfrmNewSolution& f) { recno = f.aSolutions->recNo(); });
        return result == QDialog::Accepted ? recno : 0;
    } catch (const std::exception& e) {
        showFailure(e, owner);
        return 0;
    }
}

bool EditSolution(QWidget* owner, quint32 recno, const SolutionRights& rights, const QString& dataDirectory) {
    try {
        BusyCursor busy;
        auto form = std::make_unique<TfrmNewSolution>(owner, dataDirectory);
        // A record number that gotoRecord cannot reach shows an error, and the editor never
        // appears.
        if (!form->tblSolution->gotoRecord(recno)) {
            busy.restore();
            ui::showError(QStringLiteral("Solution %1 does not exist.").arg(recno), {}, owner);
            return false;
        }
        busy.restore();
        // If the lock is refused, the function returns false and the editor is never shown.
        if (!ui::lockForEditor(*form->tblSolution, owner))
            return false;
        // Rights are applied after the lock is taken, so a read-only user also holds the lock
        // while looking at the solution.
        form->ApplySolutionRights(rights);
        return ui::showModal(std::move(form)) == QDialog::Accepted;
    } catch (const std::exception& e) {
        showFailure(e, owner);
        return false;
    }
}

}  // namespace helpdesk
