#include "admin/frm_def_staf.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/define_context.h"
#include "core/password.h"
#include "platform/ui/button_row.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/record_editor.h"

namespace admin {

namespace {

const QStringList kLevelTexts = {QStringLiteral("Full Access"), QStringLiteral("Read Only"),
                                 QStringLiteral("No Access"), QStringLiteral("Login-ID Only")};

struct RightBox {
    const char* caption;
    const char* field;
    QList<int> levels;  // the levels the box offers
};

const std::array<RightBox, core::kModuleCount>& rightBoxes() {
    static const std::array<RightBox, core::kModuleCount> boxes = {{
        {"Inventory", "INVENTORY", {1, 2, 3}},
        {"Auditing", "AUDITING", {1, 3}},
        {"Purchasing", "PURCHASING", {1, 2, 3}},
        {"Help Desk", "HELPDESK", {1, 2, 3, 4}},
        {"Training", "TRAINING", {1, 2, 3}},
        {"Library", "LIBRARY", {1, 2, 3}},
        {"Reporting", "REPORTING", {1, 2, 3}},
        {"Administration", "ADMINISTRA", {1, 3}},
    }};
    return boxes;
}

const QStringList kShownFields = {"NAME",   "FAX",        "EMAILADDR", "ACCESSID",   "PAGERID",   "PORT",
                                  "BEEPER", "BEEPRETMSG", "PASSREQ",   "ESCALATETO", "ESCALATDAY"};

bool editing(const data::TTable& t) {
    return t.state() == data::TDataSetState::dsEdit || t.state() == data::TDataSetState::dsInsert;
}

}  // namespace

const std::array<const char*, core::kModuleCount>& TfrmDefStaf::rightFields() {
    static const std::array<const char*, core::kModuleCount> fields = [] {
        std::array<const char*, core::kModuleCount> f{};
        for (int i = 0; i < core::kModuleCount; ++i)
            f[i] = rightBoxes()[i].field;
        return f;
    }();
    return fields;
}

TfrmDefStaf::TfrmDefStaf(QWidget* owner)
    : TCodeRecordDialog(owner, QStringLiteral("frmDefStaf"), QStringLiteral("Staff"),
                        QStringLiteral("STAF.DBF"), {core::miAdministration}) {
    tblPick = openTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"), true);
    tblLogin = openTable(QStringLiteral("STAF.DBF"), QStringLiteral("LOGIN"), true);
    if (data::TField* rate = table->findField(QStringLiteral("RATE")))
        rate->setDisplayWidth(10);

    editNAME = addEdit(QStringLiteral("Name"), QStringLiteral("NAME"));
    addEdit(QStringLiteral("Title"), QStringLiteral("TITLE"));
    addEdit(QStringLiteral("Rate"), QStringLiteral("RATE"));
    addEdit(QStringLiteral("Phone"), QStringLiteral("PHONE"));
    addEdit(QStringLiteral("Ext."), QStringLiteral("EXT"));
    for (int i = 1; i <= 3; ++i)
        addEdit(i == 1 ? QStringLiteral("Comments") : QString(), QStringLiteral("COMMENT%1").arg(i));
    addEdit(QStringLiteral("Login"), QStringLiteral("LOGIN"));
    editPASSWORD = new QLineEdit(pnlEdit);
    editPASSWORD->setObjectName(QStringLiteral("editPASSWORD"));
    editPASSWORD->setEchoMode(QLineEdit::Password);
    editPASSWORD->setMaxLength(15);
    connect(editPASSWORD, &QLineEdit::textEdited, this, [this] { passwordTouched_ = true; });
    addRow(QStringLiteral("Password"), editPASSWORD);

    for (int i = 0; i < core::kModuleCount; ++i) {
        auto* box = new QComboBox(pnlEdit);
        box->setObjectName(QStringLiteral("cbo") + QString::fromLatin1(rightBoxes()[i].field));
        for (int level : rightBoxes()[i].levels)
            box->addItem(kLevelTexts[level - 1], level);
        cboRights[i] = box;
        addRow(QString::fromLatin1(rightBoxes()[i].caption), box, 1);
    }

    btnCopySecurity = new QPushButton(QStringLiteral("Copy &Security"), pnlEdit);
    btnNotify = new QPushButton(QStringLiteral("Configure &Notify"), pnlEdit);
    btnEscalation = new QPushButton(QStringLiteral("Configure &Escalation"), pnlEdit);
    int row = std::max(rows_[0], rows_[1]);
    grid_->addWidget(btnCopySecurity, row, 1);
    grid_->addWidget(btnNotify, row, 2);
    grid_->addWidget(btnEscalation, row, 3);
    for (QPushButton* b : {btnCopySecurity, btnNotify, btnEscalation})
        b->setAutoDefault(false);
    connect(btnCopySecurity, &QPushButton::clicked, this, &TfrmDefStaf::btnCopySecurityClick);
    connect(btnNotify, &QPushButton::clicked, this, [this] { ShowNotifyOpts(this); });
    connect(btnEscalation, &QPushButton::clicked, this, [this] { ShowEscalation(this); });
}

void TfrmDefStaf::showEvent(QShowEvent* event) {
    loadLevels(*table);
    const bool hasPassword = !table->fieldByName(QStringLiteral("PASSWORD"))->asString().trimmed().isEmpty();
    editPASSWORD->clear();
    editPASSWORD->setPlaceholderText(hasPassword ? QStringLiteral("(leave unchanged)") : QString());
    passwordTouched_ = false;
    TCodeRecordDialog::showEvent(event);
}

void TfrmDefStaf::loadLevels(data::TTable& source) {
    for (int i = 0; i < core::kModuleCount; ++i) {
        int level = source.fieldByName(QString::fromLatin1(rightBoxes()[i].field))->asInteger();
        if (level == 0)
            level = core::alFullAccess;
        loaded_[i] = level;
        cboRights[i]->setCurrentIndex(cboRights[i]->findData(level));  // -1: the box does not offer it
    }
}

void TfrmDefStaf::storeLevels() {
    for (int i = 0; i < core::kModuleCount; ++i) {
        // A box without a selection keeps the level it was loaded with rather than inventing one.
        const int level = cboRights[i]->currentIndex() < 0 ? loaded_[i] : cboRights[i]->currentData().toInt();
        data::TField* field = table->fieldByName(QString::fromLatin1(rightBoxes()[i].field));
        if (field->asInteger() != level || field->isNull())
            field->setAsInteger(level);
    }
}

bool TfrmDefStaf::checkBeforeOk() {
    if (editNAME->text().trimmed().isEmpty()) {
        ui::showWarning(QStringLiteral("Name is a required field"), {}, this);
        editNAME->setFocus();
        return false;
    }
    if (!checkLoginUnique())
        return false;
    if (!editing(*table) && !ui::lockForEditor(*table, this))
        return false;
    storeLevels();
    if (passwordTouched_)
        table->fieldByName(QStringLiteral("PASSWORD"))->setAsString(core::hashPassword(editPASSWORD->text()));
    return true;
}

bool TfrmDefStaf::checkLoginUnique() {
    const QString login = table->fieldByName(QStringLiteral("LOGIN"))->asString().trimmed();
    if (login.isEmpty())
        return true;
    // The login finds its staff record through the LOGIN tag, so a second record with the same ID would
    // make one of the two members unable to log in as themselves. The edited record does not count.
    tblLogin->refresh();
    tblLogin->setRange({login}, {login});
    const QVector<quint32> found = tblLogin->recordNumbers();
    tblLogin->cancelRange();
    const quint32 own = table->state() == data::TDataSetState::dsInsert ? 0 : table->recNo();
    for (quint32 recno : found) {
        if (recno != own) {
            ui::showWarning(QStringLiteral("Login ID is already in use"), {}, this);
            if (auto* edit = findChild<ui::TDBEdit*>(QStringLiteral("editLOGIN")))
                edit->setFocus();
            return false;
        }
    }
    return true;
}

void TfrmDefStaf::btnCopySecurityClick() {
    tblPick->refresh();
    if (PickFromList(this, tblPick, kShownFields))
        loadLevels(*tblPick);
}

namespace {

// The sub-dialogs edit the staff dialog's record buffer; what a control still holds is handed over
// before the dialog goes, so nothing typed is lost when it closes without the focus moving first.
void handOver(data::TDataSource* staff) {
    if (data::TTable* t = staff ? staff->dataSet() : nullptr; t && editing(*t))
        t->updateRecord();
}

}  // namespace

void TfrmNotifyOpts::done(int result) {
    handOver(staff_);
    QDialog::done(result);
}

void TfrmEscalation::done(int result) {
    handOver(staff_);
    QDialog::done(result);
}

TfrmNotifyOpts::TfrmNotifyOpts(QWidget* owner, data::TDataSource* staff) : QDialog(owner), staff_(staff) {
    setObjectName(QStringLiteral("frmNotifyOpts"));
    setWindowTitle(QStringLiteral("Configure Staff Notify Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto edit = [&](const char* field) {
        auto* e = new ui::TDBEdit(this);
        e->setObjectName(QStringLiteral("edit") + QString::fromLatin1(field));
        e->setDataSource(staff);
        e->setDataField(QString::fromLatin1(field));
        return e;
    };
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("E-Mail Address"), this), 0, 0);
    layout->addWidget(edit("EMAILADDR"), 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Modem Port"), this), 1, 0);
    auto* port = new ui::TDBComboBox(this);
    port->setEditable(false);
    port->addItems({"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2"});
    port->setDataSource(staff);
    port->setDataField(QStringLiteral("PORT"));
    cboPORT = port;
    layout->addWidget(port, 1, 1);

    auto* beeper = new QGroupBox(QStringLiteral("Beeper Configuration"), this);
    auto* beeperLayout = new QGridLayout(beeper);
    beeperLayout->addWidget(new QLabel(QStringLiteral("Beeper Number"), beeper), 0, 0);
    beeperLayout->addWidget(edit("BEEPER"), 0, 1);
    beeperLayout->addWidget(new QLabel(QStringLiteral("Return Number"), beeper), 1, 0);
    beeperLayout->addWidget(edit("BEEPRETMSG"), 1, 1);
    layout->addWidget(beeper, 2, 0, 1, 2);
    auto* pager = new QGroupBox(QStringLiteral("Alpha Pager Configuration"), this);
    auto* pagerLayout = new QGridLayout(pager);
    pagerLayout->addWidget(new QLabel(QStringLiteral("Pager Access ID"), pager), 0, 0);
    pagerLayout->addWidget(edit("ACCESSID"), 0, 1);
    pagerLayout->addWidget(new QLabel(QStringLiteral("Pager Number"), pager), 1, 0);
    pagerLayout->addWidget(edit("PAGERID"), 1, 1);
    layout->addWidget(pager, 3, 0, 1, 2);
    auto* note = new QGroupBox(QStringLiteral("Please Note:"), this);
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(new QLabel(
        QStringLiteral("Settings from \"Configure Notify\" can be used as defaults for staff member."),
        note));
    layout->addWidget(note, 4, 0, 1, 2);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(btnOK, 5, 1);
    ui::EnterAsTab::install(this);
}

TfrmEscalation::TfrmEscalation(QWidget* owner, data::TDataSource* staff, const QString& dataDirectory)
    : QDialog(owner), staff_(staff) {
    setObjectName(QStringLiteral("frmEscalation"));
    setWindowTitle(QStringLiteral("Configure Escalation"));
    tblStaf_.setDatabaseName(dataDirectory);
    tblStaf_.setTableName(QStringLiteral("STAF.DBF"));
    tblStaf_.open();
    tblStaf_.setIndexName(QStringLiteral("NAME"));

    cboESCALATETO = new ui::TDBLookupComboPlus(this);
    cboESCALATETO->setObjectName(QStringLiteral("cboESCALATETO"));
    cboESCALATETO->setDataSource(staff);
    cboESCALATETO->setDataField(QStringLiteral("ESCALATETO"));
    cboESCALATETO->setLookupSource(new data::TDataSource(&tblStaf_, this));
    cboESCALATETO->setLookupField(QStringLiteral("NAME"));
    editESCALATDAY = new ui::TDBEdit(this);
    editESCALATDAY->setObjectName(QStringLiteral("editESCALATDAY"));
    editESCALATDAY->setDataSource(staff);
    editESCALATDAY->setDataField(QStringLiteral("ESCALATDAY"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Escalate To"), this), 0, 0);
    layout->addWidget(cboESCALATETO, 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Escalate When"), this), 1, 0);
    layout->addWidget(editESCALATDAY, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Day(s)  Overdue"), this), 1, 2);
    layout->addWidget(btnOK, 2, 2);
    ui::EnterAsTab::install(this);
}

TfrmEscalation::~TfrmEscalation() {
    delete cboESCALATETO;  // before the lookup table it reads goes
    tblStaf_.close();
}

TfrmPickList::TfrmPickList(QWidget* owner, data::TTable* table, const QStringList& columns)
    : QDialog(owner), table_(table) {
    setObjectName(QStringLiteral("frmPickList"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* source = new data::TDataSource(table, this);
    dbgList = new ui::TDBGrid(this);
    dbgList->setObjectName(QStringLiteral("dbgList"));
    dbgList->setColumns(columns);
    dbgList->setDataSource(source);
    connect(dbgList, &ui::TDBGrid::recordActivated, this, &QDialog::accept);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* b : {btnOK, btnCancel})
        b->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPickList::reject);
    auto* buttons = ui::rightAlignedButtons({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgList);
    layout->addLayout(buttons);
    ui::AltOnlyLetters::install(this);
}

void TfrmPickList::showEvent(QShowEvent* event) {
    start_ = table_->recNo();
    QDialog::showEvent(event);
}

void TfrmPickList::reject() {
    if (start_ > 0)
        table_->gotoRecord(start_);
    QDialog::reject();
}

quint32 AddStaffRecord(QWidget* owner) {
    try {
        TfrmDefStaf dialog(owner);
        return ui::addRecord(*dialog.table, [&] { return dialog.exec() == QDialog::Accepted; });
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return 0;
    }
}

bool EditStaffRecord(QWidget* owner, quint32 recno) {
    try {
        TfrmDefStaf dialog(owner);
        return ui::editRecord(
            *dialog.table, recno, [&] { return dialog.exec() == QDialog::Accepted; }, owner);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return false;
    }
}

void ShowNotifyOpts(TfrmDefStaf* owner) {
    ui::showModal(std::make_unique<TfrmNotifyOpts>(owner, owner->dsTable));
}

void ShowEscalation(TfrmDefStaf* owner) {
    try {
        ui::showModal(std::make_unique<TfrmEscalation>(owner, owner->dsTable, defineContext().dataDirectory));
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
    }
}

bool PickFromList(QWidget* owner, data::TTable* table, const QStringList& columns) {
    return ui::showModal(std::make_unique<TfrmPickList>(owner, table, columns)) == QDialog::Accepted;
}

}  // namespace admin
