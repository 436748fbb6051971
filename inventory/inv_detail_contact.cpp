// The workstation window's telephone and e-mail buttons, and what its Location and Network boxes do
// with a value their code table lacks.

#include <QPushButton>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "core/dialer.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_detail.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/mail/empty_message.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"

using inventory::dmInv;

namespace {

// Reads a field of the table's current record as text with surrounding blanks removed, so a blank
// PORT or EMAILTYPE counts as empty.
QString fieldText(const data::TTable& table, const char* field) {
    return table.fieldByName(QString::fromLatin1(field))->asString().trimmed();
}

}  // namespace

void TfrmInvDetail::setBusy(bool on) {
    busy_ = on;
    // While the window saves, cancels, prints or copies, a department typed is kept as it stands.
    cboDept->setCheckNotInList(!on);
}

QString TfrmInvDetail::dialingPort() {
    QString port;
    // With no access control or a blank login there is no staff record to consult, and the port
    // comes from NCONFIG.DBF alone.
    const QString login = access_ ? access_->LoginID().trimmed() : QString();
    if (!login.isEmpty()) {
        // A read-only table of its own, opened for this lookup only, so searching it moves no
        // cursor of the window's tables.
        data::TTable staff;
        staff.setDatabaseName(dmInv->dataDirectory());
        staff.setTableName(QStringLiteral("STAF.DBF"));
        staff.setIndexName(QStringLiteral("NAME"));
        staff.setReadOnly(true);
        staff.open();
        // The login is looked up through the NAME index; a login with no staff record, or a staff
        // record with a blank PORT, falls through to the notification settings.
        if (staff.findKey({login}))
            port = fieldText(staff, "PORT");
    }
    if (port.isEmpty()) {
        if (!tblNConfig->active())
            tblNConfig->open();
        // Refreshed and rewound on each call so that the settings' first record is read as it now
        // stands; an empty table leaves the port empty.
        tblNConfig->refresh();
        tblNConfig->first();
        if (!tblNConfig->isEmpty())
            port = fieldText(*tblNConfig, "PORT");
    }
    return port;
}

void TfrmInvDetail::btnPhoneClick() {
    // A blank number dials nothing and shows no message.
    const QString number = editPhone->text().trimmed();
    if (number.isEmpty())
        return;
    BusyCursor busy;
    // Disabled for the length of the call so a second click cannot start another dial while this
    // one runs; it is enabled again below after success and failure alike.
    btnPhone->setEnabled(false);
    try {
        // Tone dialing without the dialer's own confirmation, on the port named by dialingPort,
        // which is empty when neither the staff record nor the settings give one.
        Dialer1->setComPort(core::TDialer::portNamed(dialingPort()));
        Dialer1->setConfirm(false);
        Dialer1->setMethod(core::dmTone);
        Dialer1->setNumberToDial(number);
        busy.restore();  // the dialer reports to the user
        dial(*Dialer1);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    btnPhone->setEnabled(true);
}

void TfrmInvDetail::btnEMailClick() {
    const QString address = editEMail->text().trimmed();
    if (address.isEmpty())
        return;
    editEMail->setFocus();
    try {
        if (!tblNConfig->active())
            tblNConfig->open();
        tblNConfig->refresh();
        tblNConfig->first();
        // The mail type comes from the first settings record; with no record an empty string goes
        // to mailTypeFor.
        const QString type = tblNConfig->isEmpty() ? QString() : fieldText(*tblNConfig, "EMAILTYPE");

        mail::EmptyMessageResult result;
        {
            BusyCursor busy;
            result = mail::sendEmptyMessage(mail::mailTypeFor(type.toStdString()), address.toStdString());
        }
        // A result other than NoSession or Failed shows nothing.
        if (result == mail::EmptyMessageResult::NoSession)
            ui::showError(QStringLiteral("No Active Session available"), {}, this);
        else if (result == mail::EmptyMessageResult::Failed)
            ui::showError(QStringLiteral("Unable to Send Message"), QStringLiteral("Mail eXtension v1.51"),
                          this);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmInvDetail::offerCodeValue(ui::TDBLookupComboPlus* combo, data::TTable* codes, const QString& value) {
    const QString typed = value.trimmed();
    // Nothing is offered while busy, for a blank entry, or for a value the box already lists; e.g.
    // "Bldg 4" typed where the codes hold only "Bldg 1" to "Bldg 3" is offered.
    if (busy_ || typed.isEmpty() || combo->inList(typed))
        return;
    if (ui::askConfirmation(combo->notInListPrompt(), ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
        return;
    try {
        // The new code record gets only the typed value, in the combo's lookup field.
        codes->append();
        codes->fieldByName(combo->lookupField())->setAsString(typed);
        codes->post();
    } catch (const std::exception& e) {
        try {
            // A failed append or post would leave the record pending, so it is cancelled; a
            // failure of that cancel is swallowed so that the first error is the one shown.
            if (codes->state() != data::TDataSetState::dsBrowse)
                codes->cancel();
        } catch (...) {
        }
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    // Reloaded only after a successful post, so the new value can be picked at once.
    combo->reloadList();
}
