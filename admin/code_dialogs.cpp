#include "admin/code_dialogs.h"

#include <QEvent>
#include <QGridLayout>
#include <QPushButton>

#include "admin/define_context.h"
#include "admin/web_address.h"
#include "core/busy_cursor.h"
#include "core/dialer.h"
#include "platform/data/errors.h"
#include "platform/mail/empty_message.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/record_editor.h"

namespace admin {

namespace {

template <class Dialog>
quint32 addWith(QWidget* owner) {
    try {
        Dialog dialog(owner);
        return ui::addRecord(*dialog.table, [&] { return dialog.exec() == QDialog::Accepted; });
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return 0;
    }
}

template <class Dialog>
bool editWith(QWidget* owner, quint32 recno) {
    try {
        Dialog dialog(owner);
        return ui::editRecord(
            *dialog.table, recno, [&] { return dialog.exec() == QDialog::Accepted; }, owner);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return false;
    }
}

}  // namespace

// --- course ---

TfrmdefCourse::TfrmdefCourse(QWidget* owner)
    : TCodeRecordDialog(owner, QStringLiteral("frmdefCourse"), QStringLiteral("Course"),
                        QStringLiteral("COURSE.DBF"), {core::miTraining, core::miAdministration}) {
    tblDup = openTable(QStringLiteral("COURSE.DBF"), QStringLiteral("NAME"), true);
    data::TTable* staf = openTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"));
    data::TTable* location = openTable(QStringLiteral("LOCATION.DBF"), QStringLiteral("LOCATION"));

    editNAME = addEdit(QStringLiteral("Course"), QStringLiteral("NAME"));
    editNAME->installEventFilter(this);
    addEdit(QStringLiteral("Type"), QStringLiteral("TYPE"));
    cboINSTRUCTOR =
        addLookup(QStringLiteral("Instructor"), QStringLiteral("INSTRUCTOR"), staf, QStringLiteral("NAME"));
    deDATE = new ui::TDBDateEdit(pnlEdit);
    deDATE->setObjectName(QStringLiteral("deDATE"));
    deDATE->setDataSource(dsTable);
    deDATE->setDataField(QStringLiteral("DATE"));
    addRow(QStringLiteral("Date"), deDATE);
    addEdit(QStringLiteral("Time"), QStringLiteral("TIME"));
    cboLOCATION = addLookup(QStringLiteral("Location"), QStringLiteral("LOCATION"), location,
                            QStringLiteral("LOCATION"));
    addEdit(QStringLiteral("Cost"), QStringLiteral("COST"));
    for (int i = 1; i <= 4; ++i)
        addEdit(i == 1 ? QStringLiteral("Comments") : QString(), QStringLiteral("DESC%1").arg(i));
    addEdit(QStringLiteral("Phone"), QStringLiteral("PHONE"), 1);
    addEdit(QStringLiteral("Ext"), QStringLiteral("EXT"), 1);
    addEdit(QStringLiteral("Fax"), QStringLiteral("FAX"), 1);
    addEdit(QStringLiteral("Date Info"), QStringLiteral("DATEINFO"), 1);
    addEdit(QStringLiteral("Contact"), QStringLiteral("CONTACT"), 1);
}

bool TfrmdefCourse::checkDuplicate() {
    const QString name = editNAME->text();
    if (name.isEmpty())
        return true;
    // Another cursor, so the edited record keeps its place; every record of that key counts but this one.
    tblDup->refresh();
    tblDup->setRange({name}, {name});
    const QVector<quint32> found = tblDup->recordNumbers();
    tblDup->cancelRange();
    const quint32 own = table->state() == data::TDataSetState::dsInsert ? 0 : table->recNo();
    for (quint32 recno : found) {
        if (recno != own) {
            ui::showWarning(QStringLiteral("Duplicate Courses Description Not Allowed"), {}, this);
            editNAME->setFocus();
            return false;
        }
    }
    return true;
}

bool TfrmdefCourse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editNAME && event->type() == QEvent::FocusOut && isVisible() &&
        !editNAME->text().isEmpty()) {
        // Checked when the focus goes to another control of the dialog, not when the dialog closes.
        QWidget* next = focusWidget();
        if (next && next != editNAME && next != btnCancel)
            checkDuplicate();
    }
    return TCodeRecordDialog::eventFilter(watched, event);
}

bool TfrmdefCourse::checkBeforeOk() {
    if (editNAME->text().isEmpty()) {
        ui::showWarning(QStringLiteral("Course Description cannot be blank"), {}, this);
        editNAME->setFocus();
        return false;
    }
    return checkDuplicate();
}

// --- department ---

TfrmDefDept::TfrmDefDept(QWidget* owner)
    : TCodeRecordDialog(owner, QStringLiteral("frmDefDept"), QStringLiteral("Department"),
                        QStringLiteral("DEPT.DBF"),
                        {core::miTraining, core::miAdministration, core::miPurchasing, core::miInventory}) {
    addEdit(QStringLiteral("Dept #"), QStringLiteral("DEPT_NUM"));
    addEdit(QStringLiteral("Department"), QStringLiteral("DEPT"));
    addEdit(QStringLiteral("Dept. Head"), QStringLiteral("DEPT_HEAD"));
    addEdit(QStringLiteral("Phone"), QStringLiteral("DEPT_PHON"));
    addEdit(QStringLiteral("Fax"), QStringLiteral("DEPT_FAX"));
    addEdit(QStringLiteral("Location"), QStringLiteral("DEPT_LOC"));
    for (int i = 1; i <= 3; ++i)
        addEdit(i == 1 ? QStringLiteral("Comments") : QString(), QStringLiteral("COMMENT%1").arg(i));
}

// --- vendor ---

TfrmDefVendor::TfrmDefVendor(QWidget* owner)
    : TCodeRecordDialog(owner, QStringLiteral("frmDefVendor"), QStringLiteral("Vendor"),
                        QStringLiteral("VENDOR.DBF"),
                        {core::miAdministration, core::miPurchasing, core::miInventory}) {
    addEdit(QStringLiteral("Company"), QStringLiteral("COMPANY"));
    addEdit(QStringLiteral("Contact"), QStringLiteral("CONTACT"));
    for (int i = 1; i <= 3; ++i)
        addEdit(i == 1 ? QStringLiteral("Address") : QString(), QStringLiteral("ADDRESS%1").arg(i));
    editPHONE = addEdit(QStringLiteral("Phone"), QStringLiteral("PHONE"));
    addEdit(QStringLiteral("Ext."), QStringLiteral("EXT"));
    addEdit(QStringLiteral("Fax"), QStringLiteral("FAX"));
    for (int i = 1; i <= 3; ++i)
        addEdit(i == 1 ? QStringLiteral("Comment") : QString(), QStringLiteral("COMMENT%1").arg(i));
    editEMAILADDR = addEdit(QString(), QStringLiteral("EMAILADDR"));
    editWEBSITE = addEdit(QString(), QStringLiteral("WEBSITE"));

    btnEMail = new QPushButton(QStringLiteral("&E-Mail"), pnlEdit);
    btnWebSite = new QPushButton(QStringLiteral("&Web Site"), pnlEdit);
    btnPhone = new QPushButton(QStringLiteral("&Phone"), pnlEdit);
    int row = rows_[0];
    grid_->addWidget(btnEMail, row - 2, 0);
    grid_->addWidget(btnWebSite, row - 1, 0);
    grid_->addWidget(btnPhone, row, 0);
    for (QPushButton* b : {btnEMail, btnWebSite, btnPhone})
        b->setAutoDefault(false);
    connect(btnEMail, &QPushButton::clicked, this, &TfrmDefVendor::btnEMailClick);
    connect(btnWebSite, &QPushButton::clicked, this, &TfrmDefVendor::btnWebSiteClick);
    connect(btnPhone, &QPushButton::clicked, this, &TfrmDefVendor::btnPhoneClick);
    dialer = new core::TDialer(this);
}

void TfrmDefVendor::btnWebSiteClick() {
    const QString site = editWEBSITE->text().trimmed();
    if (site.isEmpty())
        return;
    editWEBSITE->setFocus();
    const std::optional<QString> address = webAddress(site);
    if (!address) {
        ui::showWarning(QStringLiteral("%1 is not a web address. Only addresses beginning with http:// or "
                                       "https://, or a host name such as www.example.com, are opened.")
                            .arg(site),
                        {}, this);
        return;
    }
    const auto& open = defineContext().openDocument;
    if (!open || !open(*address))
        ui::showInformation(QStringLiteral("Unable to start your browser, Please verify that the browser is "
                                           "correctly installed and retry"),
                            {}, this);
}

void TfrmDefVendor::btnEMailClick() {
    const QString address = editEMAILADDR->text().trimmed();
    if (address.isEmpty())
        return;
    editEMAILADDR->setFocus();
    try {
        data::TTable config;
        config.setDatabaseName(defineContext().dataDirectory);
        config.setTableName(QStringLiteral("NCONFIG.DBF"));
        config.setReadOnly(true);
        config.open();
        const QString type =
            config.isEmpty() ? QString() : config.fieldByName(QStringLiteral("EMAILTYPE"))->asString();
        config.close();

        switch (mail::sendEmptyMessage(mail::mailTypeFor(type.toStdString()), address.toStdString())) {
            case mail::EmptyMessageResult::Sent:
                break;
            case mail::EmptyMessageResult::NoSession:
                ui::showError(QStringLiteral("No Active Session available"), QStringLiteral(" "), this);
                break;
            case mail::EmptyMessageResult::Failed:
                ui::showError(QStringLiteral("Unable to Send Message"),
                              QStringLiteral("Mail eXtension v1.51"), this);
                break;
        }
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

QString dialingPort(const QString& loginId) {
    auto portOf = [](const QString& file, const QString& tag, const QString& key) -> QString {
        data::TTable t;
        t.setDatabaseName(defineContext().dataDirectory);
        t.setTableName(file);
        t.setReadOnly(true);
        t.open();
        if (!tag.isEmpty()) {
            t.setIndexName(tag);
            if (!t.findKey({key}))
                return {};
        } else if (t.isEmpty()) {
            return {};
        }
        return t.fieldByName(QStringLiteral("PORT"))->asString().trimmed();
    };
    QString port = portOf(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"), loginId);
    if (port.isEmpty())
        port = portOf(QStringLiteral("NCONFIG.DBF"), {}, {});
    return port;
}

void TfrmDefVendor::btnPhoneClick() {
    const QString number = editPHONE->text().trimmed();
    if (number.isEmpty())
        return;
    try {
        const QString port = dialingPort(defineContext().loginId).toUpper();
        core::TComPort com = core::dpCOM2;
        if (port == QLatin1String("COM1"))
            com = core::dpCOM1;
        else if (port == QLatin1String("COM3"))
            com = core::dpCOM3;
        else if (port == QLatin1String("COM4"))
            com = core::dpCOM4;
        dialer->setComPort(com);
        dialer->setConfirm(false);
        dialer->setMethod(core::dmTone);
        dialer->setNumberToDial(number);
        btnPhone->setEnabled(false);
        dialer->Dial();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    btnPhone->setEnabled(true);
}

// --- work-order type ---

TfrmdefTaskType::TfrmdefTaskType(QWidget* owner)
    : TCodeRecordDialog(owner, QStringLiteral("frmdefTaskType"), QStringLiteral("Work Order Type"),
                        QStringLiteral("TASKTYPE.DBF"), {core::miAdministration}) {
    data::TTable* staf = openTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"));
    editTYPE = addEdit(QStringLiteral("Type"), QStringLiteral("TYPE"));
    cboSPECIALIST =
        addLookup(QStringLiteral("Specialist"), QStringLiteral("SPECIALIST"), staf, QStringLiteral("NAME"));
}

void TfrmdefTaskType::showEvent(QShowEvent* event) {
    TCodeRecordDialog::showEvent(event);
    editTYPE->setFocus();
}

quint32 AddCourseRecord(QWidget* owner) {
    return addWith<TfrmdefCourse>(owner);
}
bool EditCourseRecord(QWidget* owner, quint32 recno) {
    return editWith<TfrmdefCourse>(owner, recno);
}
quint32 AddDeptRecord(QWidget* owner) {
    return addWith<TfrmDefDept>(owner);
}
bool EditDeptRecord(QWidget* owner, quint32 recno) {
    return editWith<TfrmDefDept>(owner, recno);
}
quint32 AddVendorRecord(QWidget* owner) {
    return addWith<TfrmDefVendor>(owner);
}
bool EditVendorRecord(QWidget* owner, quint32 recno) {
    return editWith<TfrmDefVendor>(owner, recno);
}
quint32 AddTaskTypeRecord(QWidget* owner) {
    return addWith<TfrmdefTaskType>(owner);
}
bool EditTaskTypeRecord(QWidget* owner, quint32 recno) {
    return editWith<TfrmdefTaskType>(owner, recno);
}

}  // namespace admin
