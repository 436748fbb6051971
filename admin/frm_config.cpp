/*
 * Edits the site configuration held in four one-record tables through one notebook dialog of six
 * pages of data-aware controls. The constructor names the tables, builds the pages bound to their
 * data sources, and only then opens the tables and locks their records, remembering in opened_
 * whether that worked. OK pulls the focused control's text into every record and posts each table
 * that changed, deleting audit copies for any audit path that changed. Every way out passes
 * through done(), which cancels what was not posted and closes the tables. File choosing, program
 * starting and settings access go through replaceable function members, so the handlers reach the
 * file system and other programs only through them.
 */
#include "admin/frm_config.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "admin/config_files.h"
#include "core/settings_file.h"
#include "platform/data/errors.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_dialog.h"
#include "platform/xbase/file_names.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

// Shown when openAndLock cannot lock a record that is held elsewhere.
const QString kInUse = QStringLiteral("File is currently in use. Please try later..");
// Offered by both the beeper list and the pager list; the chosen text is what is stored.
const QStringList kBaudRates = {QStringLiteral("300"),   QStringLiteral("600"),  QStringLiteral("1200"),
                                QStringLiteral("2400"),  QStringLiteral("9600"), QStringLiteral("14400"),
                                QStringLiteral("19200"), QStringLiteral("28800")};
// The program file looked for in the report designer directory in editCustomForm.
const QString kDesigner = QStringLiteral("crw32.exe");

// The set-up code is named only while it is the well-known default; a code of the site's own stays unseen.
QString newLoginCaption() {
    // Read once, when the General page is built, so a set-up code changed later shows only in the
    // next dialog.
    return core::SettingsFile().setupCode() == QLatin1String("QZJ")
               ? QStringLiteral("Allow \"QZJ\" for Login")
               : QStringLiteral("Allow set-up code for Login");
}

// The object name is "dbe" plus the field, so field ITEM1 gives "dbeITEM1"; the edit is owned by
// its parent widget.
ui::TDBEdit* boundEdit(data::TDataSource* source, const QString& field, QWidget* parent) {
    auto* edit = new ui::TDBEdit(parent);
    edit->setDataSource(source);
    edit->setDataField(field);
    edit->setObjectName(QStringLiteral("dbe") + field);
    return edit;
}

ui::TDBCheckBox* boundCheck(data::TDataSource* source, const QString& field, const QString& caption,
                            QWidget* parent) {
    auto* box = new ui::TDBCheckBox(parent);
    box->setText(caption);
    box->setDataSource(source);
    box->setDataField(field);
    return box;
}

// A drop-down list: only the items can be chosen; a stored value outside them is still shown.
ui::TDBComboBox* boundList(data::TDataSource* source, const QString& field, const QStringList& items,
                           QWidget* parent) {
    // The read-only line edit is what stops typing while still letting a stored value outside the
    // items be displayed.
    auto* list = new ui::TDBComboBox(parent);
    list->addItems(items);
    list->lineEdit()->setReadOnly(true);
    list->setDataSource(source);
    list->setDataField(field);
    return list;
}

// For example numbered("F", 10) gives "F10".
QString numbered(const char* prefix, int n) {
    return QString::fromLatin1(prefix) + QString::number(n);
}

// The record of a one-record table into edit: its first record under the record lock, or a new record
// when the table holds none yet (it is appended only when OK finds it changed).
bool lockRecord(data::TTable& table) {
    // first() comes before the empty check so the edit below works on the first record, not
    // wherever the cursor was.
    table.first();
    if (table.isEmpty()) {
        // A new record needs no lock; closeTables cancels it unless OK posts it.
        table.append();
        return true;
    }
    // False when the record is locked by someone else, which openAndLock reports as in use.
    return table.tryEdit();
}

// Guards closeTables: only an open table in edit or insert has anything to cancel.
bool pending(const data::TTable& table) {
    return table.active() &&
           (table.state() == data::TDataSetState::dsEdit || table.state() == data::TDataSetState::dsInsert);
}

// A non-empty fileName takes over from directory as the starting point of the dialog.
QString defaultChooseFile(const FileRequest& request) {
    return QFileDialog::getOpenFileName(nullptr, request.title,
                                        request.fileName.isEmpty() ? request.directory : request.fileName,
                                        request.filter, nullptr, QFileDialog::ReadOnly);
}

}  // namespace

// The order matters: table names are set before the pages bind to the data sources, and
// openAndLock runs last so the controls show the locked records.
TfrmConfig::TfrmConfig(QWidget* owner)
    : QDialog(owner),
      env(new data::TApolloEnv(data::TApolloEnv::Settings{true, false, false}, this)),
      apConfig(&tblConfig),
      apUser(&tblUser),
      apAuditCfg(&tblAuditCfg),
      apNotify(&tblnotify),
      dsConfig(&tblConfig, this),
      dsUser(&tblUser, this),
      dsAuditCfg(&tblAuditCfg, this),
      dsNotify(&tblnotify, this) {
    // Defaults only; the three function members can be replaced after construction to change how
    // files are chosen, programs started and settings read.
    chooseFile = defaultChooseFile;
    startProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    settingsFile = [] { return core::SettingsFile(); };

    // The current directory at construction; backgrounds, report forms and audit copies are all
    // placed relative to it.
    dataDirectory_ = fs::path(QDir::currentPath().toStdString());
    const struct {
        data::TTable* table;
        const char* name;
    } tables[] = {{&tblConfig, "CONFIG.DBF"},
                  {&tblUser, "USERFLDS.DBF"},
                  {&tblAuditCfg, "AUDITCFG.DBF"},
                  {&tblnotify, "Nconfig.dbf"}};
    for (const auto& t : tables) {
        // Each table is found relative to the current directory, the same one dataDirectory_
        // holds.
        t.table->setDatabaseName(QStringLiteral(".\\"));
        t.table->setTableName(QString::fromLatin1(t.name));
    }

    setWindowTitle(QStringLiteral("Configure Velkor"));
    setObjectName(QStringLiteral("frmConfig"));
    auto* column = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    column->addWidget(PageControl1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmConfig::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmConfig::btnCancelClick);

    buildGeneral();
    buildInventory();
    buildPurchasing();
    buildHelpDesk();
    buildAudit();
    buildNotify();
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmConfig::PageControl1Change);
    // Enter then moves focus like Tab, the tab order follows the layouts, and the window keeps the
    // size its pages need.
    ui::EnterAsTab::install(this);
    ui::tabInLayoutOrder(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // When false the dialog exists but its tables are closed, and ShowConfiguration never shows
    // it.
    opened_ = openAndLock();
}

// Covers a dialog destroyed without done(), such as one whose tables could not be opened and
// locked.
TfrmConfig::~TfrmConfig() {
    closeTables();
}

// All four tables are opened before any lock is tried; any failure closes all four, which cancels
// records already locked or appended, and returns false after a message.
bool TfrmConfig::openAndLock() {
    try {
        for (data::TTable* t : {&tblConfig, &tblUser, &tblAuditCfg, &tblnotify})
            t->open();
        // In this order, stopping at the first record held elsewhere.
        for (data::TTable* t : {&tblConfig, &tblUser, &tblAuditCfg, &tblnotify}) {
            if (!lockRecord(*t)) {
                closeTables();
                ui::showWarning(kInUse, {}, this);
                return false;
            }
        }
    } catch (const std::exception& error) {
        closeTables();
        ui::showError(QString::fromLocal8Bit(error.what()), {}, this);
        return false;
    }
    // Holds F1 to F10 as they were when locked, so btnOKClick can tell which audit paths the
    // administrator changed.
    for (int i = 0; i < 10; ++i)
        remembered_[size_t(i)] = tblAuditCfg.fieldByName(numbered("F", i + 1))->asString();
    // The notebook always opens on the General page.
    PageControl1->setCurrentIndex(0);
    return true;
}

// Cancel comes before close so edits and appended records are dropped rather than kept; a failing
// cancel is swallowed so every table is still closed.
void TfrmConfig::closeTables() {
    for (data::TTable* t : {&tblConfig, &tblUser, &tblAuditCfg, &tblnotify}) {
        try {
            if (pending(*t))
                t->cancel();
        } catch (const std::exception&) {
            // closing below releases the lock all the same
        }
        t->close();
    }
}

// ---------------------------------------------------------------- pages

void TfrmConfig::buildGeneral() {
    // The page has no parent until addTab takes it into the notebook.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    dbcbHistoryLog = boundCheck(&dsConfig, QStringLiteral("HISTORYLOG"), QStringLiteral("History Log"), page);
    dbcbNewLogin = boundCheck(&dsConfig, QStringLiteral("NEWLOGIN"), newLoginCaption(), page);
    BitBtn1 = new QPushButton(QStringLiteral("&Background"), page);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmConfig::BitBtn1Click);
    column->addWidget(dbcbHistoryLog);
    column->addWidget(dbcbNewLogin);
    column->addWidget(BitBtn1);
    column->addStretch();
    PageControl1->addTab(page, QStringLiteral("General"));
}

void TfrmConfig::buildInventory() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("User definable fields for each inventory ITEM:"), page));
    // The heading names the group; each field is named by its place in it.
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        dbeItem[size_t(i)] = boundEdit(&dsUser, numbered("ITEM", i + 1), page);
        dbeItem[size_t(i)]->setAccessibleName(QStringLiteral("Item field %1").arg(i + 1));
        // Row is i % 2 and column i / 2: i = 0 goes to row 0 column 0, i = 1 to row 1 column 0, i
        // = 4 to row 0 column 2.
        grid->addWidget(dbeItem[size_t(i)], i % 2, i / 2);  // ITEM1 ITEM3 ITEM5 above ITEM2 ITEM4 ITEM6
    }
    column->addLayout(grid);
    column->addWidget(new QLabel(QStringLiteral("User definable fields for each Workstation:"), page));
    // The workstation fields are stacked in a single column under their heading.
    for (int i = 0; i < 6; ++i) {
        dbeWork[size_t(i)] = boundEdit(&dsUser, numbered("WORK", i + 1), page);
        dbeWork[size_t(i)]->setAccessibleName(QStringLiteral("Workstation field %1").arg(i + 1));
        column->addWidget(dbeWork[size_t(i)]);
    }
    PageControl1->addTab(page, QStringLiteral("Inventory"));
}

void TfrmConfig::buildPurchasing() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("User definable fields for Purchase Orders:"), page));
    // poFields must hold a name for each of the dbePO.size() edits, matched by index.
    const char* poFields[] = {"PO_TEXT1", "PO_TEXT2", "PO_TEXT3", "PO_TEXT4",
                              "PO_DATE1", "PO_DATE2", "PO_NUM1",  "PO_INT1"};
    for (size_t i = 0; i < dbePO.size(); ++i) {
        dbePO[i] = boundEdit(&dsUser, QString::fromLatin1(poFields[i]), page);
        dbePO[i]->setAccessibleName(QStringLiteral("Purchase order field %1").arg(i + 1));
        left->addWidget(dbePO[i]);
    }
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* shipping = new QGroupBox(QStringLiteral("Shipping / Billing Defaults"), page);
    auto* addresses = new QGridLayout(shipping);
    addresses->addWidget(new QLabel(QStringLiteral("Ship To:"), shipping), 0, 0);
    addresses->addWidget(new QLabel(QStringLiteral("Bill To:"), shipping), 0, 1);
    for (int i = 0; i < 4; ++i) {
        dbeShipTo[size_t(i)] = boundEdit(&dsConfig, numbered("SHIPTO", i + 1), shipping);
        dbeBillTo[size_t(i)] = boundEdit(&dsConfig, numbered("BILLTO", i + 1), shipping);
        // The two address columns are drawn without frames.
        dbeShipTo[size_t(i)]->setFrame(false);
        dbeBillTo[size_t(i)]->setFrame(false);
        addresses->addWidget(dbeShipTo[size_t(i)], i + 1, 0);
        addresses->addWidget(dbeBillTo[size_t(i)], i + 1, 1);
    }
    right->addWidget(shipping);

    auto* settings = new QGroupBox(QStringLiteral("Purchase Order Settings"), page);
    auto* form = new QFormLayout(settings);
    // Built directly rather than with boundEdit so showValue can be replaced before the field is
    // bound; it gets no object name.
    dbeTaxRate = new ui::TDBEdit(settings);
    // Shown and edited with two decimals.
    dbeTaxRate->dataLink()->showValue = [this] {
        data::TField* f = dbeTaxRate->field();
        dbeTaxRate->setText(f ? QString::number(f->asFloat(), 'f', 2) : QString());
    };
    dbeTaxRate->setDataSource(&dsConfig);
    dbeTaxRate->setDataField(QStringLiteral("PO_TAXRATE"));
    form->addRow(QStringLiteral("PO Tax Rate"), dbeTaxRate);
    dbcbPOAutoNum =
        boundCheck(&dsConfig, QStringLiteral("PO_AUTONUM"), QStringLiteral("PO Auto Increment"), settings);
    dbcbPOOverdue = boundCheck(&dsConfig, QStringLiteral("PO_OVERDUE"),
                               QStringLiteral("Notify for Overdue POs"), settings);
    form->addRow(dbcbPOAutoNum);
    form->addRow(dbcbPOOverdue);
    right->addWidget(settings);

    auto* custom = new QHBoxLayout;
    dbCheckBoxPO = boundCheck(&dsConfig, QStringLiteral("CUSTOMPO"), QStringLiteral("Custom PO Form"), page);
    ButtonPO = new QPushButton(QStringLiteral("Edit &PO"), page);
    // Stays disabled until FormActivate or the check box sets it from the stored value.
    ButtonPO->setEnabled(false);
    custom->addWidget(dbCheckBoxPO);
    custom->addWidget(ButtonPO);
    right->addLayout(custom);
    right->addStretch();
    columns->addLayout(right);

    connect(dbCheckBoxPO, &QCheckBox::toggled, this, &TfrmConfig::dbCheckBoxPOClick);
    connect(dbcbPOOverdue, &QCheckBox::clicked, this, &TfrmConfig::dbCheckBoxPOClick);
    connect(ButtonPO, &QPushButton::clicked, this, &TfrmConfig::ButtonPOClick);
    PageControl1->addTab(page, QStringLiteral("Purchasing"));
}

void TfrmConfig::buildHelpDesk() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("User definable fields for Work Orders:"), page));
    // woFields must hold a name for each of the dbeWO.size() edits, matched by index.
    const char* woFields[] = {"WO_TEXT1", "WO_TEXT2", "WO_TEXT3", "WO_TEXT4", "WO_TEXT5",
                              "WO_TEXT6", "WO_DATE1", "WO_DATE2", "WO_NUM1",  "WO_INT1"};
    for (size_t i = 0; i < dbeWO.size(); ++i) {
        dbeWO[i] = boundEdit(&dsUser, QString::fromLatin1(woFields[i]), page);
        dbeWO[i]->setAccessibleName(QStringLiteral("Work order field %1").arg(i + 1));
        left->addWidget(dbeWO[i]);
    }
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    dbcbEditWONum =
        boundCheck(&dsConfig, QStringLiteral("EDIT_WONUM"), QStringLiteral("Edit WO Number"), page);
    dbcbWOOverdue =
        boundCheck(&dsConfig, QStringLiteral("WO_OVERDUE"), QStringLiteral("Notify for Overdue WOs"), page);
    right->addWidget(dbcbEditWONum);
    right->addWidget(dbcbWOOverdue);
    auto* custom = new QHBoxLayout;
    DBCheckBoxWO = boundCheck(&dsConfig, QStringLiteral("CUSTOMWO"), QStringLiteral("Custom WO Form"), page);
    ButtonWO = new QPushButton(QStringLiteral("Edit &WO"), page);
    ButtonWO->setEnabled(false);
    custom->addWidget(DBCheckBoxWO);
    custom->addWidget(ButtonWO);
    right->addLayout(custom);
    // Each of the three knowledge bases gets a name edit and a browse button on one row and its
    // program edit below.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Knowledge Base"), page));
        dbeKBaseName[size_t(i)] = boundEdit(&dsConfig, numbered("KBASENAME", i + 1), page);
        btnKBase[size_t(i)] = new QPushButton(QStringLiteral("Path\\EXE"), page);
        row->addWidget(dbeKBaseName[size_t(i)]);
        row->addWidget(btnKBase[size_t(i)]);
        right->addLayout(row);
        dbeKBaseExe[size_t(i)] = boundEdit(&dsConfig, numbered("KBASEEXE", i + 1), page);
        dbeKBaseExe[size_t(i)]->setAccessibleName(QStringLiteral("Knowledge Base %1 program").arg(i + 1));
        right->addWidget(dbeKBaseExe[size_t(i)]);
        // i is captured by value, so each button browses its own row.
        connect(btnKBase[size_t(i)], &QPushButton::clicked, this, [this, i] { browseKnowledgeBase(i); });
    }
    right->addStretch();
    columns->addLayout(right);

    connect(DBCheckBoxWO, &QCheckBox::toggled, this, &TfrmConfig::DBCheckBoxWOClick);
    connect(ButtonWO, &QPushButton::clicked, this, &TfrmConfig::ButtonWOClick);
    PageControl1->addTab(page, QStringLiteral("Help Desk"));
}

void TfrmConfig::buildAudit() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Files to capture during Audit"), page));
    auto* form = new QFormLayout;
    for (int i = 0; i < 10; ++i) {
        // The ten audit paths F1 to F10 whose changes btnOKClick compares with remembered_.
        dbeFile[size_t(i)] = boundEdit(&dsAuditCfg, numbered("F", i + 1), page);
        dbeFile[size_t(i)]->setMinimumWidth(320);
        form->addRow(QStringLiteral("File #%1").arg(i + 1), dbeFile[size_t(i)]);
    }
    column->addLayout(form);
    PageControl1->addTab(page, QStringLiteral("Audit"));
}

void TfrmConfig::buildNotify() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    dbcEmailType =
        boundList(&dsNotify, QStringLiteral("EMAILTYPE"),
                  {QStringLiteral("MAPI / MS MAIL / EXCHANGE"), QStringLiteral("VIM / cc:MAIL / NOTES"),
                   QStringLiteral("Internet / POP3 / SMTP")},
                  page);
    dbcNetType = boundList(&dsNotify, QStringLiteral("NETTYPE"),
                           {QStringLiteral("Novell Netware"), QStringLiteral("Microsoft NT Server")}, page);
    dbcPort = boundList(
        &dsNotify, QStringLiteral("PORT"),
        {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")},
        page);
    top->addRow(QStringLiteral("Select E-MAIL Type"), dbcEmailType);
    top->addRow(QStringLiteral("Select Network Type"), dbcNetType);
    top->addRow(QStringLiteral("Modem Port"), dbcPort);
    column->addLayout(top);

    // Marks the fields that may be left blank, as the last label of the page explains.
    const QString star = QStringLiteral("<span style=\"color:blue\">*</span>");
    auto* groups = new QHBoxLayout;
    auto* beeper = new QGroupBox(QStringLiteral("Beeper Configuration"), page);
    auto* beeperForm = new QFormLayout(beeper);
    dbcBeepBaud = boundList(&dsNotify, QStringLiteral("BEEPBAUD"), kBaudRates, beeper);
    beeperForm->addRow(QStringLiteral("Beeper Baud Rate"), dbcBeepBaud);
    // beepFields and beepLabels are paired by index and must each cover dbeBeep.size() edits.
    const char* beepFields[] = {"BEEPINITST", "BEEPDIALST", "BEEPTODIAL",
                                "BEEPRETMSG", "BEEPDELAY",  "BEEPTERMST"};
    const QString beepLabels[] = {QStringLiteral("Modem Init String ") + star,
                                  QStringLiteral("Modem Dial String ") + star,
                                  QStringLiteral("Beeper Number"),
                                  QStringLiteral("Return Number"),
                                  QStringLiteral("Beeper Delay (sec)"),
                                  QStringLiteral("Beeper Term Str.")};
    for (size_t i = 0; i < dbeBeep.size(); ++i) {
        dbeBeep[i] = boundEdit(&dsNotify, QString::fromLatin1(beepFields[i]), beeper);
        beeperForm->addRow(new QLabel(beepLabels[i], beeper), dbeBeep[i]);
    }
    groups->addWidget(beeper);

    auto* alpha = new QGroupBox(QStringLiteral("Alpha Pager Configuration"), page);
    auto* alphaForm = new QFormLayout(alpha);
    dbcAlphBaud = boundList(&dsNotify, QStringLiteral("ALPHBAUD"), kBaudRates, alpha);
    alphaForm->addRow(QStringLiteral("Pager Baud Rate"), dbcAlphBaud);
    // alphaFields and alphaLabels are paired by index and must each cover dbeAlph.size() edits.
    const char* alphaFields[] = {"ALPHINITST", "ALPHDIALST", "ALPHACCESS", "ALPHPAGEID", "ALPHMAXBLK"};
    const QString alphaLabels[] = {
        QStringLiteral("Modem Init String ") + star, QStringLiteral("Modem Dial String ") + star,
        QStringLiteral("Pager Access ID"), QStringLiteral("Pager Number"), QStringLiteral("Max Msg Size")};
    for (size_t i = 0; i < dbeAlph.size(); ++i) {
        dbeAlph[i] = boundEdit(&dsNotify, QString::fromLatin1(alphaFields[i]), alpha);
        alphaForm->addRow(new QLabel(alphaLabels[i], alpha), dbeAlph[i]);
    }
    groups->addWidget(alpha);
    column->addLayout(groups);

    auto* note =
        new QLabel(QStringLiteral("<b><u>Please Note:</u></b><br>These default settings can be overridden "
                                  "for specific staff members in the staff table."),
                   page);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(new QLabel(star + QStringLiteral("  Leave Blank for Defaults"), page));
    PageControl1->addTab(page, QStringLiteral("Notify"));
}

// ---------------------------------------------------------------- handlers

void TfrmConfig::showEvent(QShowEvent* event) {
    // Only shows the program asks for run FormActivate, so the Edit buttons match the loaded check
    // boxes; a show from the window system leaves them alone.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfrmConfig::FormActivate() {
    dbCheckBoxPOClick();
    DBCheckBoxWOClick();
}

// Enables Edit PO only while Custom PO Form is checked.
void TfrmConfig::dbCheckBoxPOClick() {
    ButtonPO->setEnabled(dbCheckBoxPO->isChecked());
}

// Enables Edit WO only while Custom WO Form is checked.
void TfrmConfig::DBCheckBoxWOClick() {
    ButtonWO->setEnabled(DBCheckBoxWO->isChecked());
}

// Indexes follow the order the build functions add the pages, General being 0 and Notify 5; an
// index outside them, such as -1, is ignored.
void TfrmConfig::PageControl1Change(int page) {
    const struct {
        const char* caption;
        QWidget* focus;
    } pages[] = {{"Configure Velkor", dbcbHistoryLog},      {"Configure Velkor Inventory", dbeItem[0]},
                 {"Configure Velkor Purchasing", dbePO[0]}, {"Configure Velkor Help Desk", dbeWO[0]},
                 {"Configure Velkor Audit", dbeFile[0]},    {"Configure Velkor Notify", dbcBeepBaud}};
    if (page < 0 || page >= int(std::size(pages)))
        return;
    setWindowTitle(QString::fromLatin1(pages[page].caption));
    pages[page].focus->setFocus();
}

// Every table first takes what the focused control still holds, then each modified table is posted
// in turn; only when all have posted does the dialog accept.
void TfrmConfig::btnOKClick() {
    try {
        for (data::TTable* t : {&tblConfig, &tblUser, &tblAuditCfg, &tblnotify})
            t->updateRecord();  // what the focused control still holds
        if (tblConfig.modified())
            tblConfig.post();
        if (tblUser.modified())
            tblUser.post();
        if (tblAuditCfg.modified()) {
            // Each slot compares the control's text with the path remembered at open time; for
            // example if only File #3 was edited, changed[2] alone is true.
            std::array<bool, 10> changed{};
            for (size_t i = 0; i < changed.size(); ++i)
                changed[i] = dbeFile[i]->text() != remembered_[i];
            // The old copies go only once the new paths are stored.
            tblAuditCfg.post();
            for (size_t i = 0; i < changed.size(); ++i) {
                if (!changed[i])
                    continue;
                // For slot 3 this removes the files matching Data\*.F3 under the data directory,
                // then the new path becomes the one remembered.
                DeleteRange(dataDirectory_, QStringLiteral("Data\\*.F%1").arg(i + 1));
                remembered_[i] = dbeFile[i]->text();
            }
        }
        if (tblnotify.modified())
            tblnotify.post();
    } catch (const data::Abort&) {
        return;  // a control has said why; the notebook stays open with the change
    } catch (const std::exception& error) {
        // Any other failure is shown and the dialog stays open with the change.
        ui::showError(QString::fromLocal8Bit(error.what()), {}, this);
        return;
    }
    // accept() ends in done(), which closes the tables.
    accept();
}

void TfrmConfig::btnCancelClick() {
    reject();
}

// Overridden so each result code, whichever way it was reached, passes through closeTables before
// the dialog closes.
void TfrmConfig::done(int result) {
    // Every way out (OK, Cancel, Esc, the close box) drops what was not posted and releases the locks.
    closeTables();
    QDialog::done(result);
}

void TfrmConfig::BitBtn1Click() {
    const QString chosen =
        chooseFile({QString(), QStringLiteral("Bitmaps (*.bmp);;Icons (*.ico)"), QString(), QString()});
    if (chosen.isEmpty())
        return;
    QString why;
    // The chosen image is stored in the data directory; each of the three results has its own
    // message.
    switch (saveBackground(chosen, dataDirectory_, &why)) {
        case BackgroundResult::Saved:
            ui::showInformation(QStringLiteral("Please Restart Velkor to see new backgroud"), {}, this);
            break;
        case BackgroundResult::InvalidImage:
            ui::showError(QStringLiteral("Invalid Background Image"), {}, this);
            break;
        case BackgroundResult::WriteFailed:
            ui::showError(QStringLiteral("The background could not be saved: %1").arg(why), {}, this);
            break;
    }
}

void TfrmConfig::ButtonPOClick() {
    editCustomForm(QStringLiteral("PO.RPT"), QStringLiteral("CustomPO.RPT"));
}

void TfrmConfig::ButtonWOClick() {
    editCustomForm(QStringLiteral("WO.RPT"), QStringLiteral("CustomWO.RPT"));
}

// Opens the site's own copy of a report form in the designer, making that copy from the template
// first when it does not exist yet; a template that is not a regular file stops here with a
// message.
void TfrmConfig::editCustomForm(const QString& templateName, const QString& copyName) {
    const fs::path templatePath = xbase::resolvePath((dataDirectory_ / templateName.toStdString()).string());
    std::error_code ec;
    if (!fs::is_regular_file(templatePath, ec)) {
        ui::showError(QStringLiteral("File %1 is missing").arg(templateName), {}, this);
        return;
    }
    fs::path copyPath = xbase::resolvePath((dataDirectory_ / copyName.toStdString()).string());
    // symlink_status makes a dangling link count as existing, so it is never copied over and falls
    // to the regular-file check below.
    if (!fs::exists(fs::symlink_status(copyPath, ec))) {
        // The new copy is made under the data directory by the name as given, not at a resolved
        // path.
        copyPath = dataDirectory_ / copyName.toStdString();
        if (!copyFileInPlace(templatePath, copyPath, false)) {
            ui::showError(QStringLiteral("Copy Failed"), {}, this);
            return;
        }
    } else if (!fs::is_regular_file(copyPath, ec)) {
        ui::showError(QStringLiteral("Copy Failed"), {},
                      this);  // a directory or a dangling link by that name
        return;
    }

    // Loops until the designer is found and started, the administrator answers No, or the chooser
    // is cancelled; each chosen directory is tested again at the top of the loop.
    QString designerDirectory = settingsFile().reportDesignerDirectory();
    bool asked = false;
    bool found = false;
    for (;;) {
        const QString program = QDir(designerDirectory).filePath(kDesigner);
        if (!designerDirectory.isEmpty() && QFileInfo(program).isFile()) {
            // Started as a program with the form as its one argument, never through a shell.
            startProgram(program, {QString::fromStdString(copyPath.string())});
            found = true;
            break;
        }
        asked = true;
        if (ui::askConfirmation(
                QStringLiteral("Crystal Reports not found, Would you like to specify the location "
                               "of your Crystal Reports Installation?"),
                ui::mbYes | ui::mbNo, {}, this) != ui::mbYes)
            break;
        const QString chosen = chooseFile(
            {QString(), QStringLiteral("Crystal Reports (crw32.exe)"), QStringLiteral("c:\\crw"), QString()});
        if (chosen.isEmpty())
            break;
        // For example choosing C:/crw/crw32.exe gives "C:/crw/"; choosing another file there only
        // succeeds if the designer program sits beside it.
        designerDirectory = QFileInfo(chosen).absolutePath() + QLatin1Char('/');
        const fs::path crr = xbase::resolvePath((dataDirectory_ / "CRW.CRR").string());
        // The CRR file from the data directory is placed in the chosen directory before it is
        // tested.
        copyFileInPlace(crr, fs::path(designerDirectory.toStdString()) / "CRW.CRR", true);
    }
    // Saved only when the administrator supplied the directory and the designer was found there; a
    // stored directory that worked is not rewritten.
    if (found && asked) {
        if (!designerDirectory.endsWith(QLatin1Char('/')))
            designerDirectory += QLatin1Char('/');
        settingsFile().setReportDesignerDirectory(designerDirectory);
    }
}

// Chooses the program for one knowledge-base row and stores it in that row's field, quoted when
// its path holds a blank.
void TfrmConfig::browseKnowledgeBase(int row) {
    ui::TDBEdit* edit = dbeKBaseExe[size_t(row)];
    const QString current = edit->text();
    QString shown = current.trimmed();
    // The size check keeps a lone quote from being stripped; a stored "C:/Kb Tools/kb.exe" in
    // quotes opens the chooser at C:/Kb Tools/kb.exe.
    if (shown.size() > 1 && shown.startsWith(QLatin1Char('"')) && shown.endsWith(QLatin1Char('"')))
        shown = shown.mid(1, shown.size() - 2);
    const QString chosen = chooseFile({QStringLiteral("Select Path and Executable of Knowledge Base"),
                                       QStringLiteral("Executables (*.EXE *.exe);;COM Files (*.COM *.com);;"
                                                      "Batch Files (*.BAT *.bat);;All Files (*)"),
                                       QString(), shown});
    if (chosen.isEmpty())
        return;
    // The work-order window reads the setting as a program and its arguments: a path with blanks is
    // kept whole by quotes.
    const QString command =
        chosen.contains(QLatin1Char(' ')) ? QLatin1Char('"') + chosen + QLatin1Char('"') : chosen;
    // An unchanged setting is left alone, so the record is not marked modified.
    if (command == current)
        return;
    // For example a 70-character command is refused when the field holds 60, rather than being cut
    // short.
    if (command.size() > edit->field()->size()) {
        ui::showWarning(QStringLiteral("The path is too long to be stored"), {}, this);
        return;
    }
    // The field is written only when the data link agrees to the change.
    if (!edit->dataLink()->beginChange())
        return;
    edit->field()->setAsString(command);
}

void ShowConfiguration(QWidget* owner) {
    // When opened() is false the message was already shown and the dialog is discarded unshown;
    // otherwise showModal takes ownership.
    auto form = std::make_unique<TfrmConfig>(owner);
    if (!form->opened())
        return;
    ui::showModal(std::move(form));
}

}  // namespace admin
