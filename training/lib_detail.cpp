#include "training/lib_detail.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/record_editor.h"
#include "training/lookup_width.h"

namespace {

const QString kNotInList = QStringLiteral("This Item is not part of you file\nDo you wish to add it?");

bool pending(const data::TTable& table) {
    return table.state() == data::TDataSetState::dsEdit || table.state() == data::TDataSetState::dsInsert;
}

void openTable(data::TTable& table, const QString& directory, const char* name, const char* tag,
               bool readOnly) {
    table.setDatabaseName(directory);
    table.setTableName(QString::fromLatin1(name));
    table.setIndexName(QString::fromLatin1(tag));
    table.setReadOnly(readOnly);
    table.open();
}

void label(data::TTable& table, const char* field, const char* caption) {
    table.fieldByName(QString::fromLatin1(field))->setDisplayLabel(QString::fromLatin1(caption));
}

ui::TDBEdit* fieldEdit(QWidget* parent, data::TDataSource* source, const QString& field) {
    auto* edit = new ui::TDBEdit(parent);
    edit->setDataSource(source);
    edit->setDataField(field);
    return edit;
}

ui::TDBDateEdit* dateEdit(QWidget* parent, data::TDataSource* source, const char* field) {
    auto* edit = new ui::TDBDateEdit(parent);
    edit->setDataSource(source);
    edit->setDataField(QString::fromLatin1(field));
    return edit;
}

ui::TDBLookupComboPlus* lookupBox(QWidget* parent, data::TDataSource* source, const char* field,
                                  data::TDataSource* lookup, const char* lookupField, const char* display) {
    auto* box = new ui::TDBLookupComboPlus(parent);
    box->setDataSource(source);
    box->setDataField(QString::fromLatin1(field));
    box->setLookupSource(lookup);
    box->setLookupField(QString::fromLatin1(lookupField));
    if (display)
        box->setLookupDisplay(QString::fromLatin1(display));
    box->setNotInListPrompt(kNotInList);
    training::limitToNarrowerField(box);
    return box;
}

}  // namespace

TfrmLibDetail::TfrmLibDetail(QWidget* owner, bool readOnly, const QString& dataDirectory)
    : QDialog(owner), readOnly_(readOnly) {
    setObjectName(QStringLiteral("frmLibDetail"));
    setWindowTitle(QStringLiteral("Library"));
    BusyCursor busy;
    openTable(tblLibrary, dataDirectory, "LIBRARY.DBF", "", false);
    openTable(tblWorkStat, dataDirectory, "WORKSTAT.DBF", "NAME", true);
    label(tblWorkStat, "WS_NUM", "WS #");
    label(tblWorkStat, "NAME", "Name");
    label(tblWorkStat, "DEPT_NUM", "Dept #");
    label(tblWorkStat, "DEPT", "Dept");
    openTable(tblDept, dataDirectory, "DEPT.DBF", "DEPT", false);
    openTable(tblDeptNum, dataDirectory, "DEPT.DBF", "DEPT_NUM", false);
    for (data::TTable* t : {&tblDept, &tblDeptNum}) {
        label(*t, "DEPT_NUM", "Dept #");
        label(*t, "DEPT", "Dept");
    }
    openTable(tblLocation, dataDirectory, "LOCATION.DBF", "LOCATION", false);

    pnlFields = new QWidget(this);
    auto* form = new QFormLayout(pnlFields);
    editItem = fieldEdit(pnlFields, &dsLibrary, QStringLiteral("ITEM"));
    form->addRow(QStringLiteral("Item"), editItem);
    dateOut = dateEdit(pnlFields, &dsLibrary, "OUTDATE");
    form->addRow(QStringLiteral("Date Out"), dateOut);
    cboUser = lookupBox(pnlFields, &dsLibrary, "USER", &dsWorkStat, "NAME", "NAME;WS_NUM");
    // A borrower who is not in the workstation table is kept as typed.
    cboUser->setCheckNotInList(false);
    cboUser->setMinimumWidth(250);
    cboUser->installEventFilter(this);
    form->addRow(QStringLiteral("User"), cboUser);
    dateDue = dateEdit(pnlFields, &dsLibrary, "DUEDATE");
    form->addRow(QStringLiteral("Date Due"), dateDue);
    editPhone = fieldEdit(pnlFields, &dsLibrary, QStringLiteral("PHONE"));
    form->addRow(QStringLiteral("Phone"), editPhone);
    editExt = fieldEdit(pnlFields, &dsLibrary, QStringLiteral("PHONE_EXT"));
    form->addRow(QStringLiteral("Ext."), editExt);
    cboDept = lookupBox(pnlFields, &dsLibrary, "DEPT", &dsDept, "DEPT", "DEPT;DEPT_NUM");
    form->addRow(QStringLiteral("Dept"), cboDept);
    cboDeptNum = lookupBox(pnlFields, &dsLibrary, "DEPT_NUM", &dsDeptNum, "DEPT_NUM", "DEPT_NUM;DEPT");
    form->addRow(QStringLiteral("Dept #"), cboDeptNum);
    cboLocation = lookupBox(pnlFields, &dsLibrary, "LOCATION", &dsLocation, "LOCATION", nullptr);
    form->addRow(QStringLiteral("Location"), cboLocation);
    for (int i = 0; i < 4; ++i) {
        editComment[i] = fieldEdit(pnlFields, &dsLibrary, QStringLiteral("L%1").arg(i + 1));
        editComment[i]->setFrame(false);
        form->addRow(i == 0 ? QStringLiteral("Comments") : QString(), editComment[i]);
    }

    btnCheckIn = new QPushButton(QStringLiteral("Check-&In"), this);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCheckIn);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlFields);
    layout->addLayout(buttons);

    connect(btnCheckIn, &QPushButton::clicked, this, &TfrmLibDetail::btnCheckInClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmLibDetail::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLibDetail::btnCancelClick);
    connect(cboUser, &ui::TDBLookupComboPlus::valueChosen, this, &TfrmLibDetail::cboUserExit);
    connect(cboDept, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        deptChosen(tblDept, QStringLiteral("DEPT"), value, QStringLiteral("DEPT_NUM"));
    });
    connect(cboDeptNum, &ui::TDBLookupComboPlus::valueChosen, this, [this](const QString& value) {
        deptChosen(tblDeptNum, QStringLiteral("DEPT_NUM"), value, QStringLiteral("DEPT"));
    });
    connect(&tblLibrary, &data::TTable::dataChanged, this, [this] { updateCheckIn(); });
    ui::EnterAsTab::install(this);
    editItem->setFocus();
}

TfrmLibDetail::~TfrmLibDetail() {
    cboUser->removeEventFilter(this);
    // Whatever is still pending goes, and with it the item's lock.
    if (pending(tblLibrary))
        tblLibrary.cancel();
    for (data::TTable* t : {&tblLibrary, &tblWorkStat, &tblDept, &tblDeptNum, &tblLocation})
        t->close();
}

void TfrmLibDetail::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (readOnly_) {
        btnOK->setEnabled(false);
        pnlFields->setEnabled(false);
    }
    updateCheckIn();
}

void TfrmLibDetail::updateCheckIn() {
    if (!tblLibrary.active())
        return;
    btnCheckIn->setEnabled(!readOnly_ && !tblLibrary.fieldByName(QStringLiteral("OUTDATE"))->isNull());
}

bool TfrmLibDetail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboUser && event->type() == QEvent::FocusIn)
        cboUserEnter();
    return QDialog::eventFilter(watched, event);
}

void TfrmLibDetail::ensureEditing() {
    if (!pending(tblLibrary))
        tblLibrary.edit();
}

void TfrmLibDetail::cboUserEnter() {
    userAtEntry_ = cboUser->text();
}

void TfrmLibDetail::cboUserExit(const QString& value) {
    if (readOnly_ || value == userAtEntry_ || value.trimmed().isEmpty())
        return;
    if (tblWorkStat.isEmpty() || tblWorkStat.eof() ||
        tblWorkStat.fieldByName(QStringLiteral("NAME"))->asString().trimmed() != value.trimmed())
        return;  // typed by hand: kept as typed, nothing else changes
    userAtEntry_ = value;
    try {
        ensureEditing();
        auto copy = [this](const char* from, const char* to) {
            tblLibrary.fieldByName(QString::fromLatin1(to))
                ->setValue(tblWorkStat.fieldByName(QString::fromLatin1(from))->value());
        };
        tblLibrary.fieldByName(QStringLiteral("OUTDATE"))->setAsDate(QDate::currentDate());
        copy("DEPT", "DEPT");
        copy("DEPT_NUM", "DEPT_NUM");
        copy("LOCATION", "LOCATION");
        copy("PHONE", "PHONE");
        copy("PHONE_EXT", "PHONE_EXT");
    } catch (const data::LockRefused&) {
        ui::showWarning(QString::fromLatin1(data::kRecordInUse), {}, this);
        return;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    // The focus goes on where the user sent it (Tab leads to "Date Due"): pulling it back to "Date
    // Out" would make the due date typed next land after the date out.
}

void TfrmLibDetail::deptChosen(data::TTable& table, const QString& keyField, const QString& value,
                               const QString& otherField) {
    if (readOnly_ || value.trimmed().isEmpty() || !table.findKey({value.trimmed().toUpper()}))
        return;
    if (table.fieldByName(keyField)->asString().trimmed() != value.trimmed())
        return;
    try {
        ensureEditing();
        tblLibrary.fieldByName(otherField)->setValue(table.fieldByName(otherField)->value());
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmLibDetail::btnCheckInClick() {
    if (readOnly_)
        return;
    try {
        ensureEditing();
        for (const char* field : {"USER", "OUTDATE", "DUEDATE", "DEPT", "DEPT_NUM", "LOCATION", "PHONE",
                                  "PHONE_EXT", "L1", "L2", "L3", "L4"})
            tblLibrary.fieldByName(QString::fromLatin1(field))->clear();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    userAtEntry_.clear();
}

void TfrmLibDetail::btnOKClick() {
    if (readOnly_ || !btnOK->isEnabled())
        return;
    try {
        if (pending(tblLibrary)) {
            tblLibrary.updateRecord();
            tblLibrary.post();
        }
    } catch (const data::Abort&) {
        return;
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;  // the item stays as typed; Cancel discards it
    }
    accept();
}

void TfrmLibDetail::btnCancelClick() {
    if (pending(tblLibrary))
        tblLibrary.cancel();
    QDialog::reject();
}

void TfrmLibDetail::reject() {
    btnCancelClick();
}

namespace training {

bool libraryReadOnly(const TAccessControl* access) {
    return !access || access->ModuleRight(core::miLibrary) == core::alReadOnly;
}

bool EditLibraryItem(QWidget* owner, quint32 recno, const TAccessControl* access,
                     const QString& dataDirectory) {
    auto form = std::make_unique<TfrmLibDetail>(owner, libraryReadOnly(access), dataDirectory);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    return ui::editRecord(
        form->tblLibrary, recno, [&form] { return form->exec() == QDialog::Accepted; }, owner);
}

quint32 AddLibraryItem(QWidget* owner, const TAccessControl* access, const QString& dataDirectory) {
    auto form = std::make_unique<TfrmLibDetail>(owner, libraryReadOnly(access), dataDirectory);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    return ui::addRecord(form->tblLibrary, [&form] { return form->exec() == QDialog::Accepted; });
}

}  // namespace training
