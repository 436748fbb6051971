#include "inventory/inv_detail.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <climits>
#include <string>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "core/close_query.h"
#include "core/currency_edit.h"
#include "core/dialer.h"
#include "core/file_editor.h"
#include "core/table_viewer.h"
#include "core/ws_selector.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_callouts.h"
#include "inventory/item_editor.h"
#include "inventory/ws_numbering.h"
#include "inventory/ws_session.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages_asked.h"

using inventory::dmInv;

namespace {

data::TTable* workStat() {
    return dmInv->tblWorkStat;
}
data::TTable* items() {
    return dmInv->tblWSItem;
}

void showFailure(const std::exception& e, QWidget* parent) {
    ui::showError(QString::fromLocal8Bit(e.what()), {}, parent);
}

ui::TDBEdit* boundEdit(QWidget* parent, const char* field) {
    auto* edit = new ui::TDBEdit(parent);
    edit->setObjectName(QStringLiteral("dbedit") + QString::fromLatin1(field));
    edit->setDataSource(dmInv->dsWorkStat);
    edit->setDataField(QString::fromLatin1(field));
    return edit;
}

ui::TDBLookupComboPlus* lookupCombo(QWidget* parent, const char* name, const char* field,
                                    data::TDataSource* lookup) {
    auto* combo = new ui::TDBLookupComboPlus(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setDataSource(dmInv->dsWorkStat);
    combo->setDataField(QString::fromLatin1(field));
    combo->setLookupSource(lookup);
    combo->setLookupField(QString::fromLatin1(field));
    return combo;
}

struct Caption {
    const char* field;
    const char* label;
};

// Label/field rows of a form page.
QWidget* fieldPage(QWidget* parent, std::initializer_list<Caption> rows, bool readOnly = false) {
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    for (const Caption& row : rows) {
        ui::TDBEdit* edit = boundEdit(page, row.field);
        edit->setReadOnly(readOnly);
        form->addRow(QString::fromLatin1(row.label), edit);
    }
    return page;
}

// When the audit last looked at the workstation.
QWidget* auditStamp(QWidget* parent) {
    auto* stamp = new QWidget(parent);
    auto* row = new QHBoxLayout(stamp);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Velkor Audit results as of :"), stamp));
    row->addWidget(boundEdit(stamp, "AUDIT_DATE"));
    row->addWidget(new QLabel(QStringLiteral("at"), stamp));
    row->addWidget(boundEdit(stamp, "AUDIT_TIME"));
    row->addStretch();
    return stamp;
}

}  // namespace

TfrmInvDetail::TfrmInvDetail(const TAccessControl* access, QWidget* owner)
    : QWidget(nullptr), access_(access), owner_(owner) {
    BusyCursor busy;
    setObjectName(QStringLiteral("frmInvDetail"));
    setWindowTitle(QStringLiteral("Work-Station Information"));

    tblNConfig = new data::TTable(this);
    tblNConfig->setDatabaseName(dmInv->dataDirectory());
    tblNConfig->setTableName(QStringLiteral("NCONFIG.DBF"));
    try {
        tblNConfig->open();
    } catch (const std::exception&) {
        // Only the dialer and the mail read it; the window works without them.
    }

    session_ = std::make_unique<inventory::WorkStationSession>(
        this, this, [this](int wsNum) { return itemsQuery(wsNum, itemFilter()); });
    tblUpdTraining = session_->training();

    auto* layout = new QVBoxLayout(this);
    pnlHeader = buildHeader();
    layout->addWidget(pnlHeader);

    pcDETAIL = new QTabWidget(this);
    pcDETAIL->setObjectName(QStringLiteral("pcDETAIL"));
    tsItems = buildItemsPage();
    pcDETAIL->addTab(tsItems, QStringLiteral("Items"));
    pnlUserInfo = buildUserInfo();
    pcDETAIL->addTab(pnlUserInfo, QStringLiteral("User Info"));
    tsConfig = buildConfigInfo();
    pcDETAIL->addTab(tsConfig, QStringLiteral("Config Info"));
    tsLan = buildLanInfo();
    pcDETAIL->addTab(tsLan, QStringLiteral("LAN Info"));
    pcDETAIL->addTab(buildFileInfo(), QStringLiteral("File Info"));
    tsGraphic = buildGraphic();
    pcDETAIL->addTab(tsGraphic, QStringLiteral("Graphic"));
    layout->addWidget(pcDETAIL, 1);
    connect(pcDETAIL, &QTabWidget::currentChanged, this, &TfrmInvDetail::pageChanged);

    auto* buttons = new QHBoxLayout;
    auto makeButton = [this, buttons](const char* caption, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch();
    btnClose = makeButton("&Save", "btnClose");
    btnCopy = makeButton("C&opy", "btnCopy");
    btnPrint = makeButton("&Print", "btnPrint");
    btnCancel = makeButton("&Cancel", "btnCancel");
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(btnClose, &QPushButton::clicked, this, &TfrmInvDetail::btnCloseClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInvDetail::btnCancelClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmInvDetail::btnPrintClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmInvDetail::btnCopyClick);
    connect(ceditWSNUM, &core::TCurrencyEdit::exited, this, &TfrmInvDetail::ceditWSNUMExit);

    Dialer1 = new core::TDialer(this);
    Dialer1->setComPort(core::dpCOM1);
    Dialer1->setConfirm(false);
    Dialer1->setMethod(core::dmTone);
    dial = [](core::TDialer& dialer) { dialer.Dial(); };
    chooseGraphicFile = chooseGraphicFileWithDialog;
    memoNote->installEventFilter(this);

    ui::EnterAsTab* enter = ui::EnterAsTab::install(this);
    ui::pressOnEscape(this, btnCancel);
    enter->except(memoNote);
    enter->except(gridWSITEMS);
    ui::AltOnlyLetters::install(this);
    ui::tabInLayoutOrder(this);

    addItem = inventory::AddItem;
    editItem = inventory::EditItem;
    selectWorkStation = [](QWidget* owner, int& wsNum) { return ::SelectWorkStationNumber(owner, wsNum); };
    applyItemsQuery();
    if (!isNew())
        ClearItemMarks();
    setNumberCaption();
    ceditWSNUM->setValue(currentNumber());

    if (owner_) {
        auto* sub = qobject_cast<QMdiSubWindow*>(owner_->parentWidget());
        (sub ? static_cast<QWidget*>(sub) : owner_.data())->hide();
    }
    pcDETAIL->setCurrentWidget(tsItems);
}

TfrmInvDetail::~TfrmInvDetail() = default;

int TfrmInvDetail::currentNumber() const {
    return session_->currentNumber();
}
int TfrmInvDetail::openingNumber() const {
    return session_->openingNumber();
}
bool TfrmInvDetail::isNew() const {
    return session_->isNew();
}

bool TfrmInvDetail::readOnly() const {
    return !access_ || access_->ModuleRight(core::miInventory) == core::alReadOnly;
}

QWidget* TfrmInvDetail::buildHeader() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlHeader"));
    auto* grid = new QGridLayout(panel);
    editName = boundEdit(panel, "NAME");
    cboDept = lookupCombo(panel, "cboDept", "DEPT", dmInv->dsDept);
    cboDeptNum = lookupCombo(panel, "cboDeptNum", "DEPT_NUM", dmInv->dsDept);
    editPhone = boundEdit(panel, "PHONE");
    editPhoneExt = boundEdit(panel, "PHONE_EXT");
    ceditWSNUM = new core::TCurrencyEdit(panel);
    ceditWSNUM->setObjectName(QStringLiteral("ceditWSNUM"));
    ceditWSNUM->setDisplayFormat(QStringLiteral("0"));
    ceditWSNUM->setSuppressZero(true);
    grid->addWidget(new QLabel(QStringLiteral("Name"), panel), 0, 0);
    grid->addWidget(editName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("WS #"), panel), 0, 2);
    grid->addWidget(ceditWSNUM, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Department"), panel), 1, 0);
    grid->addWidget(cboDept, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Dept. #"), panel), 1, 2);
    grid->addWidget(cboDeptNum, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Phone"), panel), 2, 0);
    btnPhone = new QPushButton(QStringLiteral("Pho&ne"), panel);
    btnPhone->setObjectName(QStringLiteral("btnPhone"));
    btnPhone->setAutoDefault(false);
    connect(btnPhone, &QPushButton::clicked, this, &TfrmInvDetail::btnPhoneClick);
    auto* phone = new QHBoxLayout;
    phone->addWidget(editPhone, 1);
    phone->addWidget(btnPhone);
    grid->addLayout(phone, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ext."), panel), 2, 2);
    grid->addWidget(editPhoneExt, 2, 3);
    connect(cboDept, &ui::TDBLookupComboPlus::valueChosen, this, &TfrmInvDetail::departmentChosen);
    connect(cboDeptNum, &ui::TDBLookupComboPlus::valueChosen, this, &TfrmInvDetail::departmentNumberChosen);
    return panel;
}

QWidget* TfrmInvDetail::buildUserInfo() {
    QWidget* page = fieldPage(this, {{"POSITION", "Position"},
                                     {"MODEM", "Modem"},
                                     {"MODEM_EXT", "Ext."},
                                     {"FAX", "Fax"},
                                     {"FAX_EXT", "Ext."}});
    page->setObjectName(QStringLiteral("pnlUserInfo"));
    auto* form = static_cast<QFormLayout*>(page->layout());
    cboLocation = lookupCombo(page, "cboLocation", "LOCATION", dmInv->dsLocation);
    cboNetwork = lookupCombo(page, "cboNetwork", "NETWORK", dmInv->dsNetwork);
    form->insertRow(1, QStringLiteral("Location"), cboLocation);
    form->insertRow(2, QStringLiteral("Network"), cboNetwork);
    // A location or network the code table lacks is kept as typed whether or not it is added.
    for (auto [combo, codes] :
         {std::pair{cboLocation, dmInv->tblLocation}, std::pair{cboNetwork, dmInv->tblNetwork}}) {
        combo->setCheckNotInList(false);
        connect(combo, &ui::TDBLookupComboPlus::valueChosen, this,
                [this, combo, codes](const QString& value) { offerCodeValue(combo, codes, value); });
    }
    for (int i = 1; i <= 6; ++i) {
        auto* caption = new QLabel(page);
        caption->setObjectName(QStringLiteral("lblID_%1").arg(i));
        lblUserFields << caption;
        form->addRow(caption, boundEdit(page, QStringLiteral("ID_%1").arg(i).toLatin1().constData()));
    }
    refreshUserFields();
    editEMail = boundEdit(page, "EMAILADDR");
    btnEMail = new QPushButton(QStringLiteral("E-Mai&l"), page);
    btnEMail->setObjectName(QStringLiteral("btnEMail"));
    btnEMail->setAutoDefault(false);
    connect(btnEMail, &QPushButton::clicked, this, &TfrmInvDetail::btnEMailClick);
    auto* mail = new QHBoxLayout;
    mail->addWidget(editEMail, 1);
    mail->addWidget(btnEMail);
    form->addRow(QStringLiteral("E-Mail"), mail);
    memoNote = new ui::TDBMemo(page);
    memoNote->setObjectName(QStringLiteral("memoNote"));
    memoNote->setDataSource(dmInv->dsWorkStat);
    memoNote->setDataField(QStringLiteral("NOTE"));
    form->addRow(QStringLiteral("Notes"), memoNote);
    return page;
}

void TfrmInvDetail::refreshUserFields() {
    // The user-defined fields carry the captions set up in USERFLDS.DBF.
    data::TTable* captions = dmInv->tblUSER;
    try {
        captions->refresh();
    } catch (const std::exception&) {
        // The captions keep what they showed.
    }
    for (int i = 1; i <= lblUserFields.size(); ++i) {
        QString caption = QStringLiteral("ID_%1").arg(i);
        try {
            if (captions->active() && !captions->isEmpty())
                caption = captions->fieldByName(QStringLiteral("WORK%1").arg(i))->asString().trimmed();
        } catch (const std::exception&) {
        }
        lblUserFields[i - 1]->setText(caption);
    }
}

QWidget* TfrmInvDetail::buildConfigInfo() {
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout;
    columns->addWidget(fieldPage(page, {{"CPU", "CPU"},
                                        {"CPU_SPEED", "CPU Mhz."},
                                        {"BIOS_DATE", "ROM Bios"},
                                        {"FPU", "Math Co."},
                                        {"VIDEO", "Video"},
                                        {"BUS", "Bus"},
                                        {"KEYBOARD", "Keyboard"},
                                        {"MOUSE", "Mouse"},
                                        {"DOS_MEM", "DOS Memory"},
                                        {"FRE_MEM", "Free Memory"},
                                        {"EXT_MEM", "Ext. Memory"},
                                        {"EXP_MEM", "Exp. Memory"}}));
    auto* right = new QVBoxLayout;
    right->addWidget(fieldPage(page, {{"SER_PORTS", "Serial Ports"},
                                      {"PAR_PORTS", "Parall. Ports"},
                                      {"GAM_PORTS", "Game Ports"},
                                      {"MOUSE_VER", "Mouse Ver"},
                                      {"DOS_VER", "OS Version"},
                                      {"DRIVE_TYPE", "Drive Types"}}));
    // The drive table: A and B hold what the audit found (text), C to E their size and free space.
    auto* drives = new QGridLayout;
    drives->addWidget(new QLabel(QStringLiteral("Drive"), page), 0, 0);
    drives->addWidget(new QLabel(QStringLiteral("Size (MB)"), page), 0, 1);
    drives->addWidget(new QLabel(QStringLiteral("Free (MB)"), page), 0, 2);
    int row = 1;
    for (const char* drive : {"A", "B"}) {
        drives->addWidget(new QLabel(QString::fromLatin1(drive), page), row, 0);
        drives->addWidget(boundEdit(page, (std::string("DRIVE_") + drive).c_str()), row, 1, 1, 2);
        ++row;
    }
    for (const char* drive : {"C", "D", "E"}) {
        drives->addWidget(new QLabel(QString::fromLatin1(drive), page), row, 0);
        drives->addWidget(boundEdit(page, (std::string("DRIVE_") + drive).c_str()), row, 1);
        QWidget* free = boundEdit(page, (std::string("FREE_") + drive).c_str());
        free->setAccessibleName(
            QStringLiteral("Free (MB) %1").arg(QLatin1String(drive)));  // "C" names the size
        drives->addWidget(free, row, 2);
        ++row;
    }
    right->addLayout(drives);
    right->addStretch();
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(columns);
    layout->addWidget(auditStamp(page));
    return page;
}

QWidget* TfrmInvDetail::buildLanInfo() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(auditStamp(page));
    layout->addWidget(fieldPage(page, {{"LOGIN", "Login"},
                                       {"NET_ADDR", "Net Address"},
                                       {"NODE_ADDR", "Node Address"},
                                       {"NET", "NET/XMS/EMS"},
                                       {"LAN_CARD", "Network Card"},
                                       {"IPX_VER", "IPX Version"},
                                       {"SPX_VER", "SPX Version"},
                                       {"DRIVER_VER", "Driver Version"},
                                       {"LAN_IRQ", "Interrupt"},
                                       {"SHELL_VER", "Shell Version"},
                                       {"LAN_IO", "I/O Base (Hex)"},
                                       {"TCPIP", "TCP/IP"}}));
    layout->addStretch();
    return page;
}

QWidget* TfrmInvDetail::buildFileInfo() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    for (int k = 1; k <= 10; ++k) {
        auto* label = new ui::TDBText(page);
        label->setDataSource(dmInv->dsAuditCfg);
        label->setDataField(QStringLiteral("F%1").arg(k));
        auto* view = new QPushButton(QStringLiteral("View"), page);
        view->setObjectName(QStringLiteral("btnView%1").arg(k));
        view->setAutoDefault(false);
        connect(view, &QPushButton::clicked, this, [this, k] { btnViewClick(k); });
        btnView << view;
        grid->addWidget(label, k - 1, 0);
        grid->addWidget(view, k - 1, 1);
    }
    btnViewExe = new QPushButton(QStringLiteral("View EXE"), page);
    btnAuditHistory = new QPushButton(QStringLiteral("Audit History"), page);
    grid->addWidget(btnViewExe, 10, 0);
    grid->addWidget(btnAuditHistory, 10, 1);
    connect(btnViewExe, &QPushButton::clicked, this, [this] { ::ShowProgramFiles(this, currentNumber()); });
    connect(btnAuditHistory, &QPushButton::clicked, this, [this] { ::ShowAuditLog(this, currentNumber()); });
    return page;
}

void TfrmInvDetail::setNumberCaption() {
    setWindowTitle(QStringLiteral("Work-Station #%1 Information").arg(currentNumber()));
}

void TfrmInvDetail::applyItemsQuery() {
    session_->applyItemsQuery();
}

void TfrmInvDetail::showItem(quint32 recno) {
    try {
        if (recno >= 1 && items()->gotoRecord(recno))
            return;
        items()->first();
    } catch (const std::exception&) {
    }
}

void TfrmInvDetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    ui::placeFrame(this, QSize(590, 400));
    applyRights();
}

void TfrmInvDetail::applyRights() {
    if (!readOnly())
        return;
    for (QWidget* w :
         {static_cast<QWidget*>(btnAdd), static_cast<QWidget*>(btnMark), static_cast<QWidget*>(btnTransfer),
          static_cast<QWidget*>(btnDelete), static_cast<QWidget*>(btnClose), static_cast<QWidget*>(btnCopy),
          pnlHeader, pnlUserInfo, tsConfig, tsLan, static_cast<QWidget*>(memoNote),
          static_cast<QWidget*>(btnBrowseGraphic), static_cast<QWidget*>(editGraphic)})
        w->setEnabled(false);
    btnCancel->setEnabled(true);
}

void TfrmInvDetail::ceditWSNUMExit() {
    // A number too large for an int is out of range as much as 1000000 is.
    const double value = ceditWSNUM->value();
    const int typed = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    if (!session_->changeNumber(typed)) {
        ceditWSNUM->setValue(currentNumber());
        ceditWSNUM->setFocus();
    }
    setNumberCaption();
}

// A number typed but not yet taken (the edit still has the focus) is settled before anything is stored.
void TfrmInvDetail::settleNumberEdit(QPushButton* button) {
    if (ceditWSNUM->hasFocus())
        button->setFocus();
    else if (static_cast<int>(ceditWSNUM->value()) != currentNumber())
        ceditWSNUMExit();
}

void TfrmInvDetail::btnCloseClick() {
    settleNumberEdit(btnClose);
    setBusy(true);
    if (!session_->store()) {
        setBusy(false);
        return;  // the window stays open with nothing lost
    }
    settled_ = true;
    close();
}

bool TfrmInvDetail::closeQuery() {
    if (settled_ || readOnly() || !dmInv)
        return true;
    // The field being typed in stores its value as a click on Save would make it; a value it
    // refuses (a number in use) keeps the window open.
    QWidget* typing = focusWidget();
    if (typing && typing != btnClose && isAncestorOf(typing)) {
        const unsigned asked = ui::messagesAsked();
        btnClose->setFocus(Qt::OtherFocusReason);
        if (focusWidget() != btnClose || ui::messagesAsked() != asked)
            return false;
    }
    settleNumberEdit(btnClose);
    data::TTable* t = workStat();
    const bool editing =
        t->state() == data::TDataSetState::dsEdit || t->state() == data::TDataSetState::dsInsert;
    if (editing)
        t->updateRecord();  // a control still holding a value it has not handed over
    const bool changed = isNew() || currentNumber() != openingNumber() ||
                         (editing && (t->state() == data::TDataSetState::dsInsert || t->modified()));
    if (!changed)
        return true;
    return core::askToSaveChanges(this, QStringLiteral("Work-Station #%1").arg(currentNumber()), [this] {
        setBusy(true);
        if (!session_->store()) {
            setBusy(false);
            return false;
        }
        settled_ = true;
        return true;
    });
}

void TfrmInvDetail::btnCancelClick() {
    btnCancel->setFocus();
    setBusy(true);
    session_->undo();
    settled_ = true;
    close();
}

void TfrmInvDetail::btnPrintClick() {
    setBusy(true);
    // Printing stores the workstation as Copy does, so what is printed is what the tables hold; a
    // Read Only user prints what is stored and changes nothing.
    if (readOnly() || (settleNumberEdit(btnPrint), session_->store())) {
        try {
            inventory::PrintInventoryReport(this, currentNumber());
        } catch (const std::exception& e) {
            showFailure(e, this);
        }
    }
    setBusy(false);
}

void TfrmInvDetail::btnCopyClick() {
    BusyCursor busy;
    settleNumberEdit(btnCopy);
    setBusy(true);
    if (!session_->store()) {
        setBusy(false);
        return;
    }
    // Saved now: Cancel has nothing left to drop.
    btnCancel->setEnabled(false);
    inventory::ShowCopyWorkStation(this);
    setBusy(false);
}

void TfrmInvDetail::btnViewClick(int k) {
    QString title;
    try {
        title = dmInv->tblAuditCfg->fieldByName(QStringLiteral("F%1").arg(k))->asString().trimmed();
    } catch (const std::exception&) {
    }
    ::ShowCapturedFile(this, currentNumber(), k, title);
}

void TfrmInvDetail::departmentChosen() {
    // The department's number goes with its name.
    data::TTable* dept = dmInv->tblDept;
    const QString text = cboDept->text().trimmed();
    if (text.isEmpty())
        return;
    try {
        if (!dept->findKey({text.toUpper()}))
            return;
        workStat()->edit();
        workStat()
            ->fieldByName(QStringLiteral("DEPT_NUM"))
            ->setAsString(dept->fieldByName(QStringLiteral("DEPT_NUM"))->asString());
        editPhone->setFocus();
    } catch (const std::exception& e) {
        showFailure(e, this);
    }
}

void TfrmInvDetail::departmentNumberChosen() {
    data::TTable* dept = dmInv->tblDept;
    const QString text = cboDeptNum->text().trimmed();
    if (text.isEmpty())
        return;
    BusyCursor busy;
    dept->disableControls();
    try {
        dept->setIndexName(QStringLiteral("DEPT_NUM"));
        if (dept->findKey({text.toUpper()})) {
            workStat()->edit();
            workStat()
                ->fieldByName(QStringLiteral("DEPT"))
                ->setAsString(dept->fieldByName(QStringLiteral("DEPT"))->asString());
        }
    } catch (const std::exception&) {
    }
    try {
        dept->setIndexName(QStringLiteral("DEPT"));
    } catch (const std::exception&) {
    }
    dept->enableControls();
}

void TfrmInvDetail::pageChanged(int index) {
    QWidget* page = pcDETAIL->widget(index);
    if (page == pnlUserInfo)
        refreshUserFields();
    else if (page == tsGraphic)
        loadGraphic();
}

bool TfrmInvDetail::eventFilter(QObject* watched, QEvent* event) {
    // Overwriting in the notes: a character typed at the end of a line takes the place of the line
    // break, as it takes the place of any other character.
    if (watched == memoNote && event->type() == QEvent::KeyPress && memoNote->overwriteMode()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (typed.size() == 1 && typed.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            QTextCursor cursor = memoNote->textCursor();
            if (!cursor.hasSelection() && cursor.atBlockEnd() && !cursor.atEnd()) {
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                memoNote->setTextCursor(cursor);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmInvDetail::closeEvent(QCloseEvent* event) {
    if (!settled_) {
        setBusy(true);
        session_->undo();  // the close box acts as Cancel (after Print or Copy: back to what was stored)
    }
    settled_ = true;
    marked_.clear();
    tblNConfig->close();
    tblUpdTraining->close();
    if (QWidget* frame = ui::openFrameOf(owner_))
        frame->show();
    event->accept();
}
