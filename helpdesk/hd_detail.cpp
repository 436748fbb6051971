/*
 * Edits one work order, the current record of the shared dmHD->tblTasks, in a window of tabbed
 * pages whose data controls are bound to dsTasks and to the lookup and workstation sources of the
 * data module. Construction builds the pages, binds the controls, then FormCreate decides
 * read-only from the help-desk right and, for a record already in insert, numbers and stamps it;
 * the first show reads the settings table and applies the rights. The record is settled by
 * saveOrder (stamps and post) or by settleAsCancel, reached from Save, Cancel, closing,
 * destruction or the owner list going away, and settled_ keeps the later paths from touching it
 * again. eventFilter turns focus changes of the requestor, type, department and workstation
 * controls into automatic fills. While the window is active the owner list's frame is hidden;
 * FormDestroy shows and raises it again.
 */
#include "helpdesk/hd_detail.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "core/access_control.h"
#include "core/access_level.h"
#include "core/busy_cursor.h"
#include "core/close_query.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/wo_print.h"
#include "helpdesk/wo_search_page.h"
#include "helpdesk/work_order_notifier.h"
#include "helpdesk/work_order_number.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages_asked.h"
#include "platform/ui/navigator.h"

using helpdesk::dmHD;

namespace {

// The Notify menu sits between Edit and Window of the main window's menus.
constexpr int kNotifyMenuGroup = 2;

// Text of lblNoEquip and lblNoConfig, the labels placed beneath the equipment and config panels on
// their pages.
const QString kNoInformation = QStringLiteral("No Information Available for This WorkStation");

// True while the table holds an unposted change buffer, new or existing, that a post or cancel
// still has to settle.
bool editing(const data::TTable* table) {
    return table->state() == data::TDataSetState::dsEdit || table->state() == data::TDataSetState::dsInsert;
}

// Comparisons in this window go through this, so leading and trailing blanks in stored values
// never make two equal names or codes differ.
QString trimmed(const data::TField* field) {
    return field->asString().trimmed();
}

QLabel* caption(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

// Sets the object name and hands back the same pointer, so a control is created and named in one
// expression; eventFilter relies on such a name to recognise pnlHistMemo.
template <class Control>
Control* named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

}  // namespace

TfrmHDDetail::TfrmHDDetail(QWidget* owner, const TAccessControl* access) : owner_(owner), access_(access) {
    setObjectName(QStringLiteral("frmHDDetail"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing always frees the window
    // Checked before anything is built, because the config page and bindControls read dmHD's data
    // sources directly.
    if (!dmHD)
        throw std::logic_error("The help-desk data module is missing.");
    // The order matters: bindControls binds the controls the build made, and FormCreate then
    // writes fields of the record, which those bound controls display.
    buildControls();
    bindControls();
    FormCreate();
    if (owner_) {
        // Closing the list must not leave this window editing a record nobody will settle.
        // The record is settled at once; the window closes at the next turn of the event loop, when
        // whatever is taking the list down (perhaps the whole window area) has finished.
        connect(owner_, &QObject::destroyed, this, [this] {
            // Cleared first, so nothing run afterwards reaches the list that is being destroyed.
            owner_ = nullptr;
            if (!settled_)
                settleAsCancel(false);
            QTimer::singleShot(0, this, &QWidget::close);
        });
    }
}

TfrmHDDetail::~TfrmHDDetail() {
    // A window freed without being closed (its parent going) settles its record as a Cancel does, and
    // leaves the other windows alone: they may be going too.
    if (!settled_)
        settleAsCancel(false);
}

// Runs from closeEvent. When the table's current record is no longer the order this window opened
// (OpenedNumber), the cursor goes to the top through apTasks; otherwise it stays on the order, so
// the list keeps it selected.
void TfrmHDDetail::FormDestroy() {
    if (dmHD) {
        try {
            data::TTable* t = dmHD->tblTasks;
            // Any failure is swallowed: the window is already closing and there is nothing left to
            // report to.
            if (t->active() && !t->isEmpty() && task("WO_NUM")->asInteger() != OpenedNumber)
                dmHD->apTasks->goTop();
        } catch (const std::exception&) {
        }
    }
    // Undoes FormActivate: the owner's frame is shown, raised and, when it is an MDI child in an
    // area, made the active child again.
    if (QWidget* frame = ownerFrame()) {
        frame->showNormal();
        frame->raise();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    }
}

// ---------------------------------------------------------------- building

void TfrmHDDetail::buildControls() {
    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    // The page builders run before the addTab calls, which put the pages in the order their tabs
    // appear.
    tabDetail = buildDetailPage();
    TabUser = buildUserPage();
    tabEquip = buildEquipPage();
    tabConfig = buildConfigPage();
    tabHistory = buildHistoryPage();
    tabSearch = buildSearchPage();
    PageControl1->addTab(tabDetail, QStringLiteral("Detail"));
    PageControl1->addTab(TabUser, QStringLiteral("User Fields"));
    PageControl1->addTab(tabEquip, QStringLiteral("Equipment"));
    PageControl1->addTab(tabConfig, QStringLiteral("Config Info"));
    PageControl1->addTab(tabHistory, QStringLiteral("WO History"));
    PageControl1->addTab(tabSearch, QStringLiteral("Search"));

    btnSave = named(new QPushButton(QStringLiteral("&Save"), this), "btnSave");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnPrint = named(new QPushButton(QStringLiteral("&Print"), this), "btnPrint");
    ModiByDBText = named(new ui::TDBText(this), "ModiByDBText");
    ModiDateDBText = named(new ui::TDBText(this), "ModiDateDBText");
    ModiTimeDBText = named(new ui::TDBText(this), "ModiTimeDBText");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(caption(QStringLiteral("Last Modified by:"), this));
    bottom->addWidget(ModiByDBText);
    bottom->addWidget(caption(QStringLiteral("On:"), this));
    bottom->addWidget(ModiDateDBText);
    bottom->addWidget(caption(QStringLiteral("At:"), this));
    bottom->addWidget(ModiTimeDBText);
    bottom->addStretch();
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnPrint);

    // setMenuBar keeps the Notify menu above the pages rather than inside the layout's flow.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    connect(btnSave, &QPushButton::clicked, this, &TfrmHDDetail::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmHDDetail::btnCancelClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmHDDetail::btnPrintClick);
    // sbtnComplete is made by buildDetailPage, so this connection can only come after the page
    // builders.
    connect(sbtnComplete, &QPushButton::clicked, this, &TfrmHDDetail::sbtnCompleteClick);
    // These controls get their focus-in and focus-out handling, and pnlMemos its hand layout,
    // through eventFilter.
    for (QWidget* watched : std::initializer_list<QWidget*>{cboRequestor, cboType, editWSNUM, pnlMemos})
        watched->installEventFilter(this);
    // Window-wide keyboard behaviour; with pressOnEscape, Escape works the Cancel button, which
    // cancels the record and closes the window.
    ui::EnterAsTab::install(this);
    ui::pressOnEscape(this, btnCancel);
    ui::AltOnlyLetters::install(this);
}

QWidget* TfrmHDDetail::buildDetailPage() {
    auto* page = named(new QWidget, "tabDetail");
    pnlGenUpper = named(new QWidget(page), "pnlGenUpper");
    dbeWONUM = named(new ui::TDBEdit(pnlGenUpper), "dbeWONUM");
    dbeWONUM->setEnabled(false);  // enabled at show when the settings allow typing a number
    dbeTask = named(new ui::TDBEdit(pnlGenUpper), "dbeTask");
    cboType = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboType");
    cboRequestor = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboRequestor");
    editWSNUM = named(new ui::TDBEdit(pnlGenUpper), "editWSNUM");
    cboDept = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboDept");
    cboDeptNum = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboDeptNum");
    cboLocation = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboLocation");
    dbePhone = named(new ui::TDBEdit(pnlGenUpper), "dbePhone");
    dbePhoneExt = named(new ui::TDBEdit(pnlGenUpper), "dbePhoneExt");
    btnDialer = named(new QPushButton(QStringLiteral("Ph&one"), pnlGenUpper), "btnDialer");
    cboRespons = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboRespons");
    cboPriority = named(new ui::TDBLookupComboPlus(pnlGenUpper), "cboPriority");
    RequestedDate = named(new ui::TDBDateEdit(pnlGenUpper), "RequestedDate");
    AssignDate = named(new ui::TDBDateEdit(pnlGenUpper), "AssignDate");
    DueDate = named(new ui::TDBDateEdit(pnlGenUpper), "DueDate");
    CompletedDate = named(new ui::TDBDateEdit(pnlGenUpper), "CompletedDate");
    sbtnComplete = named(new QPushButton(QStringLiteral("Co&mpleted"), pnlGenUpper), "sbtnComplete");
    CompletedDate->setAccessibleName(QStringLiteral("Completed"));  // its caption is the button beside it
    dbeditHours = named(new ui::TDBEdit(pnlGenUpper), "dbeditHours");
    dbeditCharge = named(new ui::TDBEdit(pnlGenUpper), "dbeditCharge");

    // The whole window fits the 590 by 400 it is given: the boxes do not grow with their lists.
    for (QComboBox* box : pnlGenUpper->findChildren<QComboBox*>()) {
        // Boxes keep a six-character minimum instead of widening to their longest list entry.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
    }
    // Lets the grid shrink the direct children below their usual hints so the panel fits the fixed
    // window size.
    for (QWidget* w : pnlGenUpper->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setMinimumWidth(0);
    auto* grid = new QGridLayout(pnlGenUpper);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Puts a caption in column c and its control in c+1, so the page holds three caption/control
    // pairs per row over six columns; row(0, 2, "Summary", dbeTask, 3) puts the caption in column
    // 2 and the edit across columns 3 to 5.
    auto row = [&](int r, int c, const QString& label, QWidget* control, int span = 1) {
        grid->addWidget(caption(label, pnlGenUpper), r, c);
        grid->addWidget(control, r, c + 1, 1, span);
    };
    row(0, 0, QStringLiteral("WO #"), dbeWONUM);
    row(0, 2, QStringLiteral("Summary"), dbeTask, 3);
    row(1, 0, QStringLiteral("Type"), cboType);
    row(1, 2, QStringLiteral("Requestor"), cboRequestor);
    row(1, 4, QStringLiteral("WS #"), editWSNUM);
    row(2, 0, QStringLiteral("Dept."), cboDept);
    row(2, 2, QStringLiteral("Dept. #"), cboDeptNum);
    row(2, 4, QStringLiteral("Location"), cboLocation);
    row(3, 0, QStringLiteral("Phone"), dbePhone);
    row(3, 2, QStringLiteral("Ext."), dbePhoneExt);
    // The Phone button sits alone in column 5, where a third pair's control would go.
    grid->addWidget(btnDialer, 3, 5);
    row(4, 0, QStringLiteral("Responsible"), cboRespons);
    row(4, 2, QStringLiteral("Priority"), cboPriority);
    row(5, 0, QStringLiteral("Requested"), RequestedDate);
    row(5, 2, QStringLiteral("Assigned"), AssignDate);
    row(5, 4, QStringLiteral("Due"), DueDate);
    // The Completed button takes the caption column of its row and stands as the caption of
    // CompletedDate.
    grid->addWidget(sbtnComplete, 6, 0);
    grid->addWidget(CompletedDate, 6, 1);
    row(6, 2, QStringLiteral("Hours"), dbeditHours);
    row(6, 4, QStringLiteral("Charge"), dbeditCharge);

    // The memo panel is laid out by hand on resize (pnlMemosResize).
    pnlMemos = named(new QWidget(page), "pnlMemos");
    pnlMemos->setMinimumHeight(90);
    lblDesc = named(new QLabel(QStringLiteral("Description"), pnlMemos), "lblDesc");
    dbmDesc = named(new ui::TDBMemo(pnlMemos), "dbmDesc");
    lblRes = named(new QLabel(QStringLiteral("Resolution"), pnlMemos), "lblRes");
    dbmRes = named(new ui::TDBMemo(pnlMemos), "dbmRes");
    lblDesc->setBuddy(dbmDesc);
    lblRes->setBuddy(dbmRes);
    // The three knowledge-base buttons stay hidden until FormShow finds both a name and a program
    // for them in the settings.
    btnSolutions = named(new QPushButton(QStringLiteral("So&lutions"), pnlMemos), "btnSolutions");
    btnKbase1 = named(new QPushButton(pnlMemos), "btnKbase1");
    btnKbase2 = named(new QPushButton(pnlMemos), "btnKbase2");
    btnKbase3 = named(new QPushButton(pnlMemos), "btnKbase3");
    for (QPushButton* b : {btnKbase1, btnKbase2, btnKbase3})
        b->setVisible(false);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pnlGenUpper);
    layout->addWidget(pnlMemos, 1);
    return page;
}

// Ten user fields, each captioned with its own field name, in two columns of five: entry r goes to
// row r % 5 and column pair (r / 5) * 2, so entry 7, WO_DATE2, lands in row 2, columns 2 and 3.
QWidget* TfrmHDDetail::buildUserPage() {
    auto* page = named(new QWidget, "TabUser");
    auto* grid = new QGridLayout(page);
    const char* const fields[] = {"WO_TEXT1", "WO_TEXT2", "WO_TEXT3", "WO_TEXT4", "WO_TEXT5",
                                  "WO_TEXT6", "WO_DATE1", "WO_DATE2", "WO_NUM1",  "WO_INT1"};
    int r = 0;
    for (const char* field : fields) {
        auto* label = new QLabel(QString::fromLatin1(field), page);
        auto* edit = named(new ui::TDBEdit(page), field);
        // Only the field is set here; bindControls gives these edits their data source by walking
        // userFieldEdits.
        edit->setDataField(QString::fromLatin1(field));
        userFieldLabels << label;
        userFieldEdits << edit;
        grid->addWidget(label, r % 5, (r / 5) * 2);
        grid->addWidget(edit, r % 5, (r / 5) * 2 + 1);
        ++r;
    }
    // The stretch row below the five field rows keeps them together at the top of the page.
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TfrmHDDetail::buildEquipPage() {
    auto* page = named(new QWidget, "tabEquip");
    pnlEquip = named(new QWidget(page), "pnlEquip");
    gridWSITEMS = named(new ui::TDBGrid(pnlEquip), "gridWSITEMS");
    optAllItems = named(new QRadioButton(QStringLiteral("All Items"), pnlEquip), "optAllItems");
    optHardware = named(new QRadioButton(QStringLiteral("Hardware"), pnlEquip), "optHardware");
    optSoftware = named(new QRadioButton(QStringLiteral("Software"), pnlEquip), "optSoftware");
    // Made in the order laid out, which is the order Tab takes: the navigator's buttons come after the
    // options above them.
    navWSItems = named(new ui::TDBNavigator(pnlEquip), "navWSItems");
    // All Items is the option checked when the window opens.
    optAllItems->setChecked(true);
    btnAttach = named(new QPushButton(QStringLiteral("&Attach"), pnlEquip), "btnAttach");
    btnView = named(new QPushButton(QStringLiteral("&View"), pnlEquip), "btnView");
    auto* options = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{optAllItems, optHardware, optSoftware})
        options->addWidget(w);
    options->addStretch();
    auto* commands = new QHBoxLayout;
    commands->addWidget(navWSItems);
    commands->addStretch();
    commands->addWidget(btnAttach);
    commands->addWidget(btnView);
    auto* inner = new QVBoxLayout(pnlEquip);
    inner->addWidget(gridWSITEMS, 1);
    inner->addLayout(options);
    inner->addLayout(commands);
    lblNoEquip = named(new QLabel(kNoInformation, page), "lblNoEquip");
    lblNoEquip->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pnlEquip);
    layout->addWidget(lblNoEquip);
    return page;
}

QWidget* TfrmHDDetail::buildConfigPage() {
    auto* page = named(new QWidget, "tabConfig");
    pnlConfig = named(new QWidget(page), "pnlConfig");
    // TabSet1's four tabs name the four sheets added to nbConfig further down, in the same order;
    // FormShow resets both to the first.
    TabSet1 = named(new QTabBar(pnlConfig), "TabSet1");
    nbConfig = named(new QStackedWidget(pnlConfig), "nbConfig");
    for (const char* name : {"Work-Station Info", "User Info", "Lan Info", "File Info"})
        TabSet1->addTab(QString::fromLatin1(name));

    // Read-only facts of the requestor's workstation, two columns of caption and value.
    auto factsPage = [this](std::initializer_list<std::pair<const char*, const char*>> facts,
                            int columns = 2) {
        auto* sheet = new QWidget(nbConfig);
        auto* grid = new QGridLayout(sheet);
        grid->setVerticalSpacing(1);
        // Rows are the fact count divided by the columns, rounded up: the general sheet's 27 facts
        // over 3 columns give 9 rows, so fact 10 (i = 9) starts the second column pair in row 0.
        const int rows = int((int(facts.size()) + columns - 1) / columns);
        int i = 0;
        for (const auto& [field, label] : facts) {
            auto* value = named(new ui::TDBText(sheet), field);
            // The values show whichever workstation record tblWorkStat stands on, which
            // lookUpRequestor and editWSNUMExit move.
            value->setDataSource(dmHD->dsWorkStat);
            value->setDataField(QString::fromLatin1(field));
            QWidget* title = nullptr;
            if (label[0] == '@') {  // a caption the site names in USERFLDS.DBF
                auto* named = new ui::TDBText(sheet);
                named->setDataSource(dmHD->dsUSER);
                // label + 1 skips the '@', so "@WORK1" binds the caption to field WORK1 of dsUSER.
                named->setDataField(QString::fromLatin1(label + 1));
                title = named;
            } else {
                title = caption(QString::fromLatin1(label), sheet);
            }
            grid->addWidget(title, i % rows, (i / rows) * 2);
            grid->addWidget(value, i % rows, (i / rows) * 2 + 1);
            ++i;
        }
        // The stretch row after the last fact keeps the sheet's rows packed at the top.
        grid->setRowStretch(rows, 1);
        return sheet;
    };
    auto* general = factsPage({{"CPU", "CPU"},
                               {"CPU_SPEED", "CPU Mhz."},
                               {"BIOS_DATE", "ROM Bios"},
                               {"FPU", "Math Co."},
                               {"VIDEO", "Video"},
                               {"BUS", "Bus"},
                               {"KEYBOARD", "Keyboard"},
                               {"MOUSE", "Mouse"},
                               {"MOUSE_VER", "Mouse Ver."},
                               {"DOS_MEM", "DOS Mem"},
                               {"FRE_MEM", "Free Mem"},
                               {"EXT_MEM", "Ext. Mem"},
                               {"EXP_MEM", "Exp. Mem"},
                               {"SER_PORTS", "Serial"},
                               {"PAR_PORTS", "Parallel"},
                               {"GAM_PORTS", "Game"},
                               {"DOS_VER", "OS Version"},
                               {"DRIVE_A", "A: Size (MB)"},
                               {"DRIVE_B", "B: Size (MB)"},
                               {"DRIVE_C", "C: Size (MB)"},
                               {"DRIVE_D", "D: Size (MB)"},
                               {"DRIVE_E", "E: Size (MB)"},
                               {"FREE_C", "C: Free (MB)"},
                               {"FREE_D", "D: Free (MB)"},
                               {"FREE_E", "E: Free (MB)"},
                               {"AUDIT_DATE", "Velkor Audit results as of :"},
                               {"AUDIT_TIME", "at"}},
                              3);
    auto* user = factsPage({{"POSITION", "Position"},
                            {"LOCATION", "Location"},
                            {"NETWORK", "Network"},
                            {"MODEM", "Modem"},
                            {"MODEM_EXT", "Ext."},
                            {"FAX", "Fax"},
                            {"FAX_EXT", "Ext."},
                            {"ID_1", "@WORK1"},
                            {"ID_2", "@WORK2"},
                            {"ID_3", "@WORK3"},
                            {"ID_4", "@WORK4"},
                            {"ID_5", "@WORK5"},
                            {"ID_6", "@WORK6"},
                            {"EMAILADDR", "E-Mail"}});
    // The note is read-only like the facts and goes in row 8, beneath the seven fact rows of the
    // user sheet and its stretch row 7, across both column pairs.
    auto* note = named(new ui::TDBMemo(user), "dbmWSNote");
    note->setReadOnly(true);
    note->setDataSource(dmHD->dsWorkStat);
    note->setDataField(QStringLiteral("NOTE"));
    // The cast holds because factsPage always gives its sheet a QGridLayout.
    static_cast<QGridLayout*>(user->layout())->addWidget(note, 8, 0, 1, 4);
    auto* lan = factsPage({{"AUDIT_DATE", "Velkor Audit results as of :"},
                           {"AUDIT_TIME", "at"},
                           {"LOGIN", "Login"},
                           {"NET_ADDR", "Net Addres"},
                           {"NODE_ADDR", "Node Address"},
                           {"NET", "NET/XMS/EMS"},
                           {"LAN_CARD", "Network Card"},
                           {"IPX_VER", "IPX Ver."},
                           {"SPX_VER", "SPX Ver."},
                           {"DRIVER_VER", "Driver Ver."},
                           {"LAN_IRQ", "Interrupt"},
                           {"SHELL_VER", "Shell Ver."},
                           {"LAN_IO", "I/O Base (Hex)"},
                           {"TCPIP", "TCP/IP"}});
    // Ten file captions, F1 to F10 of dsAuditCfg, each with a View button whose "tag" property
    // holds its number; n = 7 goes to row 1, columns 2 and 3.
    auto* files = new QWidget(nbConfig);
    auto* fileGrid = new QGridLayout(files);
    fileGrid->setVerticalSpacing(1);
    for (int n = 1; n <= 10; ++n) {
        auto* title = named(new ui::TDBText(files), QStringLiteral("lblF%1").arg(n).toLatin1().constData());
        title->setDataSource(dmHD->dsAuditCfg);
        title->setDataField(QStringLiteral("F%1").arg(n));
        auto* view = new QPushButton(QStringLiteral("View"), files);
        view->setObjectName(QStringLiteral("btnViewF%1").arg(n));
        view->setProperty("tag", n);
        btnViewF << view;
        fileGrid->addWidget(title, (n - 1) % 5, ((n - 1) / 5) * 2);
        fileGrid->addWidget(view, (n - 1) % 5, ((n - 1) / 5) * 2 + 1);
    }
    Button6 = named(new QPushButton(QStringLiteral("Audit History"), files), "Button6");
    btnViewEXE = named(new QPushButton(QStringLiteral("View EXE"), files), "btnViewEXE");
    // Audit History and View EXE take row 5, under the five file rows.
    fileGrid->addWidget(Button6, 5, 0);
    fileGrid->addWidget(btnViewEXE, 5, 2);
    fileGrid->setRowStretch(6, 1);
    // Added in the order of TabSet1's tab names, so an index means the same sheet in both.
    for (QWidget* sheet : {general, user, lan, files})
        nbConfig->addWidget(sheet);

    auto* inner = new QVBoxLayout(pnlConfig);
    inner->addWidget(nbConfig, 1);
    // The tab bar sits under the sheets it switches.
    inner->addWidget(TabSet1);
    lblNoConfig = named(new QLabel(kNoInformation, page), "lblNoConfig");
    lblNoConfig->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pnlConfig);
    layout->addWidget(lblNoConfig);
    return page;
}

QWidget* TfrmHDDetail::buildHistoryPage() {
    auto* page = named(new QWidget, "tabHistory");
    DBGrid1 = named(new ui::TDBGrid(page), "DBGrid1");
    dbmHistDesc = named(new ui::TDBMemo(page), "dbmHistDesc");
    dbmHistRes = named(new ui::TDBMemo(page), "dbmHistRes");
    // The order count starts at "0"; HistoryQueried, cleared by FormCreate, records whether the
    // history has been fetched.
    lblRecCnt = named(new QLabel(QStringLiteral("0"), page), "lblRecCnt");
    for (ui::TDBMemo* memo : {dbmHistDesc, dbmHistRes})
        memo->setReadOnly(true);
    // Laid out by hand without labels: the work order's own memos are named alike.
    dbmHistDesc->setAccessibleName(QStringLiteral("Description"));
    dbmHistRes->setAccessibleName(QStringLiteral("Resolution"));
    // The memo panel is laid out by hand on resize (pnlHistMemoResize).
    auto* pnlHistMemo = named(new QWidget(page), "pnlHistMemo");
    pnlHistMemo->setMinimumHeight(80);
    // The memos were made on the page and move here, into the panel pnlHistMemoResize lays out.
    dbmHistDesc->setParent(pnlHistMemo);
    dbmHistRes->setParent(pnlHistMemo);
    pnlHistMemo->installEventFilter(this);
    auto* count = new QHBoxLayout;
    count->addWidget(caption(QStringLiteral("Work Orders To Date"), page));
    count->addWidget(lblRecCnt);
    count->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(pnlHistMemo);
    layout->addLayout(count);
    return page;
}

QWidget* TfrmHDDetail::buildSearchPage() {
    // addTab in buildControls takes this page into the tab widget along with the others.
    searchPage = new helpdesk::TWorkOrderSearchPage;
    return searchPage;
}

void TfrmHDDetail::bindControls() {
    data::TDataSource* source = dmHD->dsTasks;
    // Every binding below except the lookup lists reads from dsTasks, the same current record the
    // owner list shows.
    auto bind = [source](auto* control, const char* field) {
        control->setDataSource(source);
        control->setDataField(QString::fromLatin1(field));
    };
    bind(dbeWONUM, "WO_NUM");
    bind(dbeTask, "TASK");
    bind(editWSNUM, "WS_NUM");
    bind(dbePhone, "PHONE");
    bind(dbePhoneExt, "PHONE_EXT");
    bind(RequestedDate, "REQDATE");
    bind(AssignDate, "ASSNDATE");
    bind(DueDate, "DUEDATE");
    bind(CompletedDate, "COMPLETED");
    bind(dbeditHours, "HOURS");
    bind(dbeditCharge, "CHARGE");
    bind(dbmDesc, "DESCRIPT");
    bind(dbmRes, "NOTE");
    bind(ModiByDBText, "MODIBY");
    bind(ModiDateDBText, "MODIDATE");
    bind(ModiTimeDBText, "MODITIME");
    // The user-field edits already carry their field names from buildUserPage.
    for (ui::TDBEdit* edit : userFieldEdits)
        edit->setDataSource(source);

    // Binds the box to its task field, names the list source and the list field whose value is
    // stored, and, when display is given, the semicolon-separated list columns it shows.
    auto lookup = [&](ui::TDBLookupComboPlus* box, const char* field, data::TDataSource* list,
                      const char* listField, const char* display) {
        bind(box, field);
        box->setLookupSource(list);
        box->setLookupField(QString::fromLatin1(listField));
        if (display)
            box->setLookupDisplay(QString::fromLatin1(display));
    };
    // The type list carries each type's SPECIALIST, which cboTypeExit copies into Responsible.
    lookup(cboType, "TYPE", dmHD->dsTaskType, "TYPE", "TYPE;SPECIALIST");
    // The requestor list comes from the workstation table, whose NAME and WS_NUM are the keys both
    // automatic fills seek by.
    lookup(cboRequestor, "REQUEST", dmHD->dsWorkStat, "NAME", "NAME;WS_NUM");
    cboRequestor->setCheckNotInList(false);  // a requestor without a workstation record is allowed
    lookup(cboRespons, "RESPONS", dmHD->dsStaf, "NAME", nullptr);
    lookup(cboDept, "DEPT", dmHD->dsDept, "DEPT", nullptr);
    lookup(cboDeptNum, "DEPT_NUM", dmHD->dsDept, "DEPT_NUM", "DEPT_NUM;DEPT");
    // The department number only follows or fills the department; it adds no code of its own, and an
    // unknown number is kept as typed.
    cboDeptNum->setCheckNotInList(false);
    lookup(cboLocation, "LOCATION", dmHD->dsLocation, "LOCATION", nullptr);
    lookup(cboPriority, "PRIORITY", dmHD->dsPriority, "PRIORITY", nullptr);
    // A new code the user declines to add stays in the box to be corrected, not wiped out.
    for (ui::TDBLookupComboPlus* box : {cboType, cboRespons, cboDept, cboLocation, cboPriority})
        box->setKeepRefusedText(true);

    // The notifier finds its files beside the tasks index and reads staff and workstation records
    // for the addresses.
    helpdesk::NotifyContext context;
    context.dataDirectory = QFileInfo(dmHD->taskIndexFile()).absolutePath();
    context.staff = dmHD->tblStaf;
    context.workstations = dmHD->tblWorkStat;
    // Built from what the controls show when Notify runs, so a notice carries edits that may not
    // have been posted yet.
    context.workOrder = [this] {
        helpdesk::WorkOrderView view;
        view.woNumber = QString::number(task("WO_NUM")->asInteger());
        view.task = dbeTask->text();
        view.description = dbmDesc->memoText();
        view.request = cboRequestor->text();
        view.respons = cboRespons->text();
        return view;
    };
    notifier = new helpdesk::WorkOrderNotifier(this, std::move(context));
    buildToolConnections();
    MainMenu1->addMenu(notifier->Notify1);
    // The Notify menu also goes in group 2 of the MDI host, so a main window that merges child
    // menus can show it; OpenHDDetail then hides this window's own bar.
    ui::MdiHost::setChildMenus(this, {{kNotifyMenuGroup, notifier->Notify1}});
}

// ---------------------------------------------------------------- life cycle

data::TTable* TfrmHDDetail::tasks() const {
    return dmHD->tblTasks;
}

// Every field access in this window goes through the shared tblTasks, so the names are those of
// its columns.
data::TField* TfrmHDDetail::task(const char* name) const {
    return dmHD->tblTasks->fieldByName(QString::fromLatin1(name));
}

void TfrmHDDetail::FormCreate() {
    // Without a logged-in user the window is read-only, whatever the module rights would say.
    const int level = access_ ? int(access_->ModuleRight(core::miHelpdesk)) : int(core::alReadOnly);
    readOnly_ = !access_ || level == core::alReadOnly;
    // Only a record already in insert is numbered and stamped; a record being edited keeps its
    // number, and a read-only user never writes one.
    if (tasks()->state() == data::TDataSetState::dsInsert && !readOnly_) {
        // The next number is taken from tblLastWO and written into WO_NUM before the stamps, so
        // stampNewOrder and the title both see it.
        helpdesk::NextWorkOrderNumber(*dmHD->tblLastWO, *task("WO_NUM"), this);
        stampNewOrder();
    }
    try {
        // Taken after numbering, so a new order remembers its new number; FormDestroy compares the
        // table's record against it. An unreadable number gives 0.
        OpenedNumber = task("WO_NUM")->asInteger();
    } catch (const std::exception&) {
        OpenedNumber = 0;
    }
    Saving = false;
    HistoryQueried = false;
    ElapsedMinutes = 0;
    try {
        dmHD->tblConfig->refresh();  // the settings read at show time must be current
    } catch (const std::exception&) {
    }
}

// One reading of the clock serves every stamp, so the request, assignment and opening dates and
// times all agree. access_ is never null here, since FormCreate only calls this when readOnly_ is
// false.
void TfrmHDDetail::stampNewOrder() {
    const QDateTime now = helpdesk::workOrderNow();
    const QString time = helpdesk::workOrderTimeText(now.time());
    task("REQDATE")->setAsDate(now.date());
    task("REQTIME")->setAsString(time);
    task("ASSNDATE")->setAsDate(now.date());
    task("CHARGE")->setAsFloat(0);
    task("HOURS")->setAsFloat(0);
    task("RESPONS")->setAsString(access_->UserName());  // the rate and charge follow
    task("OPENDATE")->setAsDate(now.date());
    task("OPENTIME")->setAsString(time);
    task("OPENBY")->setAsString(access_->LoginID());
}

void TfrmHDDetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs on the first show only; later shows, such as restoring from minimized, leave
    // the page, focus and settings as they are.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TfrmHDDetail::FormShow() {
    // The window is given 590 by 400, the size the detail page's layout is made to fit.
    ui::placeFrame(this, QSize(590, 400));
    // Shows the number FormCreate may have just assigned to a new order.
    setWindowTitle(QStringLiteral("Edit Work Order #") + QString::number(task("WO_NUM")->asInteger()));
    PageControl1->setCurrentWidget(tabDetail);
    TabSet1->setCurrentIndex(0);
    nbConfig->setCurrentIndex(0);
    dbeTask->setFocus();

    data::TTable* config = dmHD->tblConfig;
    const bool hasConfig = config->active() && !config->isEmpty();
    // Without a settings record every setting reads as empty, which leaves the knowledge-base
    // buttons hidden and the WO # edit disabled.
    auto setting = [&](const QString& name) {
        return hasConfig ? config->fieldByName(name)->asString().trimmed() : QString();
    };
    QPushButton* kbase[] = {btnKbase1, btnKbase2, btnKbase3};
    // A button appears only when both its name and its program are set: KBASENAME2 set with
    // KBASEEXE2 empty leaves the second button hidden.
    for (int n = 1; n <= 3; ++n) {
        const QString name = setting(QStringLiteral("KBASENAME%1").arg(n));
        const QString exe = setting(QStringLiteral("KBASEEXE%1").arg(n));
        if (name.isEmpty() || exe.isEmpty())
            continue;
        kbase[n - 1]->setText(name);
        kbase[n - 1]->setVisible(true);
    }
    // Run again now that captions and visibility have changed, since the gap between the memos
    // depends on the buttons' widths.
    pnlMemosResize();
    dbeWONUM->setEnabled(hasConfig && config->fieldByName(QStringLiteral("EDIT_WONUM"))->asBoolean());
    ApplyHelpDeskDetailRights();
    // The Config tab is enabled only when the requestor is found, and a successful lookup also
    // moves tblWorkStat onto that requestor, so the sheets show the right workstation.
    setTabConfigEnabled(lookUpRequestor(cboRequestor->text()));
}

void TfrmHDDetail::ApplyHelpDeskDetailRights() {
    if (!readOnly_)
        return;  // Login-ID Only edits as Full Access does
    // Every editing control is disabled; Cancel and Print stay usable for a read-only user.
    for (QWidget* w : std::initializer_list<QWidget*>{pnlGenUpper, pnlMemos, TabUser, btnAttach, btnSave})
        w->setEnabled(false);
}

void TfrmHDDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only as a top-level window; as an MDI child, OpenHDDetail's subWindowActivated connection
    // calls FormActivate instead.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !parentWidget())
        FormActivate();
}

void TfrmHDDetail::FormActivate() {
    if (QWidget* frame = ownerFrame())
        frame->hide();
}

QWidget* TfrmHDDetail::ownerFrame() const {
    return ui::openFrameOf(owner_);
}

bool TfrmHDDetail::tabConfigEnabled() const {
    // Found by index each time, so this follows the Config page wherever its tab sits.
    return PageControl1->isTabEnabled(PageControl1->indexOf(tabConfig));
}

void TfrmHDDetail::setTabConfigEnabled(bool on) {
    PageControl1->setTabEnabled(PageControl1->indexOf(tabConfig), on);
}

// Callers fill fields only when this returns true: false for a read-only user without touching the
// table, true at once when already editing, else true only if edit() succeeds, with its error
// shown.
bool TfrmHDDetail::ensureEditing() {
    if (readOnly_)
        return false;
    data::TTable* t = tasks();
    if (editing(t))
        return true;
    try {
        t->edit();
        return true;
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
        return false;
    }
}

// ---------------------------------------------------------------- save, cancel, complete

void TfrmHDDetail::btnSaveClick() {
    // The window closes only after a successful save; on failure it stays open with the record
    // still editable.
    if (saveOrder())
        close();
}

bool TfrmHDDetail::saveOrder() {
    if (readOnly_)
        return false;
    // Saving is true only while the stamps are written and the record posted.
    BusyCursor busy;
    Saving = true;
    try {
        data::TTable* t = tasks();
        // The stamps need an edit buffer even when nothing was typed, so Save always writes them.
        if (!editing(t))
            t->edit();
        const QDateTime now = helpdesk::workOrderNow();
        const QString login = access_->LoginID();
        task("MODIDATE")->setAsDate(now.date());
        task("MODITIME")->setAsString(helpdesk::workOrderTimeText(now.time()));
        task("MODIBY")->setAsString(login);
        // A completed date makes the save stamp the closing date, time and user as well.
        if (!task("COMPLETED")->asDate().isNull()) {
            // Written again at every save of a completed order: they reflect the last save.
            task("CLSDDATE")->setAsDate(now.date());
            task("CLSDTIME")->setAsString(helpdesk::workOrderTimeText(now.time()));
            task("CLSDBY")->setAsString(login);
            // CalcElapsedTime also sets ElapsedMinutes, so ELAPSEMIN must be written after it.
            const QString elapsed =
                CalcElapsedTime(task("OPENTIME")->asString(), task("CLSDTIME")->asString(),
                                task("OPENDATE")->asDate(), task("CLSDDATE")->asDate());
            task("ELAPSETIME")->setAsString(elapsed);
            task("ELAPSEMIN")->setAsInteger(ElapsedMinutes);
        }
        t->post();
    } catch (const data::Abort&) {
        Saving = false;  // a control has said why
        return false;
    } catch (const std::exception& error) {
        Saving = false;
        // The cursor is restored before the message box, so the box is not shown under a busy
        // cursor.
        busy.restore();
        ui::showError(QString::fromUtf8(error.what()), {}, this);
        return false;  // the window stays open with the record still in edit
    }
    Saving = false;
    // Only a successful post settles the record; closing after a failed save still cancels it.
    settled_ = true;
    return true;
}

// Returns true when the window may close. A read-only user, a settled record or a missing data
// module never asks.
bool TfrmHDDetail::closeQuery() {
    if (readOnly_ || settled_ || !dmHD)
        return true;
    // The field being typed in stores its value as the focus leaves it, as a click on Save would
    // make it; a value it refuses keeps the window open.
    QWidget* typing = focusWidget();
    if (typing && typing != btnSave && isAncestorOf(typing)) {
        // Moving the focus to Save makes the field being typed in store its value; if the focus
        // did not move, or a message was shown while it moved, that field refused its value and
        // the window stays open.
        const unsigned asked = ui::messagesAsked();
        btnSave->setFocus(Qt::OtherFocusReason);
        if (focusWidget() != btnSave || ui::messagesAsked() != asked)
            return false;
    }
    data::TTable* t = tasks();
    if (!editing(t))
        return true;
    // Pulls in a value a control still holds, so modified() below sees it.
    t->updateRecord();  // a control still holding a value it has not handed over
    // An edit that changed nothing closes without a question; closeEvent then cancels the empty
    // edit.
    if (t->state() != data::TDataSetState::dsInsert && !t->modified())
        return true;
    int number = 0;
    try {
        number = task("WO_NUM")->asInteger();
    } catch (const std::exception&) {
    }
    // The question is left to core::askToSaveChanges, named by the order's number and given
    // saveOrder as the way to save.
    return core::askToSaveChanges(this, QStringLiteral("Work Order #%1").arg(number), [this] { return saveOrder(); });
}

void TfrmHDDetail::btnCancelClick() {
    {
        // The busy cursor is scoped so it is gone before close() runs.
        BusyCursor busy;
        settleAsCancel(true);
    }
    close();
}

void TfrmHDDetail::settleAsCancel(bool report) {
    // Set first, so even a failed cancel or a missing data module is not tried again by closeEvent
    // or the destructor.
    settled_ = true;
    if (!dmHD)
        return;
    try {
        data::TTable* t = tasks();
        if (!t->active())
            return;
        // Taken before cancel, which leaves insert state; a discarded new order sends the list's
        // cursor to the top.
        const bool wasNew = t->state() == data::TDataSetState::dsInsert;
        t->cancel();
        if (wasNew)
            dmHD->apTasks->goTop();
    } catch (const std::exception& error) {
        // Only Cancel reports; the close, destructor and owner-destroyed paths stay silent, since
        // a message box would be out of place there.
        if (report)
            ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

void TfrmHDDetail::closeEvent(QCloseEvent* event) {
    // Whatever closes the window without Save cancels: nothing is left pending on the shared table
    // for a later post to write without its stamps.
    if (!settled_)
        settleAsCancel(false);
    event->accept();
    // Closing always frees the window; what its end does for the list is done now, while the list
    // and the main window are sure to be there.
    FormDestroy();
}

void TfrmHDDetail::btnPrintClick() {
    // The order's number is read first; if it cannot be read nothing is printed.
    data::TTable* t = tasks();
    int woNumber = 0;
    try {
        woNumber = task("WO_NUM")->asInteger();
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
        return;
    }
    // Given to PrintWorkOrder; it posts the record only when there is something to post and
    // returns false when the post fails.
    auto saveFirst = [this, t] {
        if (readOnly_ || !editing(t))
            return true;  // a Read Only user's print never writes the record
        // An edit with no change needs no post.
        if (t->state() != data::TDataSetState::dsInsert && !t->modified())
            return true;
        try {
            t->post();  // a new order is saved with its number and stamps
            return true;
        } catch (const data::Abort&) {
            return false;
        } catch (const std::exception& error) {
            ui::showError(QString::fromUtf8(error.what()), {}, this);
            return false;
        }
    };
    helpdesk::PrintWorkOrder(this, ReportEngine, woNumber, saveFirst,
                             QFileInfo(dmHD->taskIndexFile()).absolutePath());
    // A post leaves edit state; the window goes back into edit without marking the record settled,
    // so closing still goes through closeQuery.
    if (!readOnly_ && !editing(t))
        ensureEditing();  // the window goes on editing the order it saved
}

void TfrmHDDetail::sbtnCompleteClick() {
    // A read-only user, or a record that cannot enter edit, gets no date.
    if (!ensureEditing())
        return;
    task("COMPLETED")->setAsDate(helpdesk::workOrderNow().date());
    // The focus moves to the date so the user can correct the day that was filled in.
    CompletedDate->setFocus();
}

// Passes the calculation on to helpdesk::calcElapsedTime and keeps its minutes in ElapsedMinutes
// for saveOrder to store beside the text.
QString TfrmHDDetail::CalcElapsedTime(const QString& openTime, const QString& closeTime,
                                      const QDate& openDate, const QDate& closeDate) {
    const helpdesk::ElapsedTime elapsed = helpdesk::calcElapsedTime(openTime, closeTime, openDate, closeDate);
    ElapsedMinutes = elapsed.minutes;
    return elapsed.text;
}

// ---------------------------------------------------------------- automatic fills

bool TfrmHDDetail::eventFilter(QObject* watched, QEvent* event) {
    // Resize events re-lay the hand-placed memo panels and still go on to the panel itself, hence
    // false.
    if (watched == pnlMemos && event->type() == QEvent::Resize) {
        pnlMemosResize();
        return false;
    }
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("pnlHistMemo")) {
        pnlHistMemoResize();
        return false;
    }
    // Focus-in records the value as it was, so the matching exit handler can tell whether it
    // changed.
    if (event->type() == QEvent::FocusIn) {
        if (watched == cboDept)
            cboDeptEnter();
        else if (watched == cboDeptNum)
            cboDeptNumEnter();
        else if (watched == cboRequestor)
            cboRequestorEnter();
        else if (watched == cboType)
            cboTypeEnter();
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // The control settles its value first, as it would on leaving; then the window follows it.
        if (watched == cboRequestor) {
            if (cboRequestor->validate())
                cboRequestorExit();
        } else if (watched == cboType) {
            if (cboType->validate())
                cboTypeExit();
        } else if (watched == cboDept) {
            if (cboDept->validate())
                cboDeptExit();
        } else if (watched == cboDeptNum) {
            if (cboDeptNum->validate())
                cboDeptNumExit();
        } else if (watched == editWSNUM) {
            // The number is committed only when it was changed; a refused commit skips the fill.
            if (!editWSNUM->dataLink()->isModified() || editWSNUM->dataLink()->commit())
                editWSNUMExit();
        }
    }
    // Every event is passed on; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

void TfrmHDDetail::cboTypeEnter() {
    // KeptType is what the box showed on entry, the value cboTypeExit compares against.
    KeptType = cboType->text();
}

void TfrmHDDetail::cboTypeExit() {
    const QString chosen = cboType->text().trimmed();
    // Nothing happens for a read-only user, an empty box, or an unchanged type.
    if (readOnly_ || chosen.isEmpty() || chosen == KeptType.trimmed())
        return;
    try {
        data::TTable* types = dmHD->tblTaskType;
        // Acts only when tblTaskType's current record is the chosen type; otherwise the specialist
        // would belong to another type.
        if (types->isEmpty() || types->eof() || trimmed(types->fieldByName(QStringLiteral("TYPE"))) != chosen)
            return;
        const QString specialist = trimmed(types->fieldByName(QStringLiteral("SPECIALIST")));
        if (!ensureEditing())
            return;
        // A type without a specialist leaves Responsible as it was.
        if (!specialist.isEmpty())
            task("RESPONS")->setAsString(specialist);  // the rate and charge follow
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
    // Updated after a fill, so leaving again without a change does nothing.
    KeptType = cboType->text();
}

void TfrmHDDetail::cboRequestorEnter() {
    KeptRequestor = cboRequestor->text();
}

void TfrmHDDetail::cboRequestorExit() {
    const QString chosen = cboRequestor->text().trimmed();
    if (readOnly_ || chosen.isEmpty() || chosen == KeptRequestor.trimmed())
        return;
    BusyCursor busy;
    try {
        data::TTable* ws = dmHD->tblWorkStat;
        // When tblWorkStat already stands on the requestor the record names, no lookup is needed;
        // otherwise lookUpRequestor seeks the typed name.
        const bool standsOnIt = !ws->isEmpty() && !ws->eof() &&
                                trimmed(ws->fieldByName(QStringLiteral("NAME"))) == trimmed(task("REQUEST"));
        setTabConfigEnabled(standsOnIt || lookUpRequestor(chosen));
        // With the requestor found, the workstation number and its contact facts are copied and
        // the focus jumps to Responsible.
        if (tabConfigEnabled() && ensureEditing()) {
            copyWorkstationFacts(false);
            cboRespons->setFocus();
        }
    } catch (const std::exception& error) {
        busy.restore();
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
    KeptRequestor = cboRequestor->text();
}

void TfrmHDDetail::editWSNUMExit() {
    if (readOnly_)
        return;
    BusyCursor busy;
    try {
        data::TTable* ws = dmHD->tblWorkStat;
        // The workstation number is sought through the WS_NUM index; NAME is put back afterwards,
        // on success or error, since lookUpRequestor seeks by name.
        const int wanted = task("WS_NUM")->asInteger();
        const bool standsOnIt =
            !ws->isEmpty() && !ws->eof() && ws->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == wanted;
        if (standsOnIt) {
            setTabConfigEnabled(true);
        } else {
            // The bound controls are held while the index changes and the table moves, and
            // released on every path, the error path included.
            ws->disableControls();
            bool found = false;
            try {
                ws->setIndexName(QStringLiteral("WS_NUM"));
                found = ws->findKey({wanted});
                ws->setIndexName(QStringLiteral("NAME"));
            } catch (...) {
                ws->setIndexName(QStringLiteral("NAME"));
                ws->enableControls();
                throw;
            }
            ws->enableControls();
            setTabConfigEnabled(found);
        }
        if (tabConfigEnabled() && ensureEditing())
            copyWorkstationFacts(true);
    } catch (const std::exception& error) {
        busy.restore();
        ui::showError(QString::fromUtf8(error.what()), {}, this);
    }
}

bool TfrmHDDetail::lookUpRequestor(const QString& name) {
    // A blank name returns false without moving the table; " abc " is sought as "ABC". A
    // successful seek leaves tblWorkStat on that record, which the Config sheets then show.
    const QString key = name.trimmed();
    if (key.isEmpty())
        return false;
    try {
        return dmHD->tblWorkStat->findKey({key.toUpper()});  // the NAME tag holds UPPER(NAME)
    } catch (const std::exception&) {
        return false;
    }
}

// withName copies NAME into REQUEST (the number was typed); otherwise WS_NUM is copied (the name
// was chosen). The five department, phone and location fields are copied either way.
void TfrmHDDetail::copyWorkstationFacts(bool withName) {
    data::TTable* ws = dmHD->tblWorkStat;
    auto from = [ws](const char* name) { return ws->fieldByName(QString::fromLatin1(name)); };
    // The task controls are held during the batch and released on every path, an exception
    // included.
    tasks()->disableControls();
    try {
        if (withName)
            task("REQUEST")->setAsString(from("NAME")->asString());
        else
            task("WS_NUM")->setValue(from("WS_NUM")->value());
        for (const char* name : {"DEPT", "DEPT_NUM", "PHONE", "PHONE_EXT", "LOCATION"})
            task(name)->setAsString(from(name)->asString());
    } catch (...) {
        tasks()->enableControls();
        throw;
    }
    tasks()->enableControls();
}

// ---------------------------------------------------------------- layout

void TfrmHDDetail::pnlMemosResize() {
    const int width = pnlMemos->width();
    const int height = pnlMemos->height();
    const int labelHeight = lblDesc->sizeHint().height();
    // The buttons between the memos get 66 pixels, or what their captions need when that is more.
    int buttonNeed = 0;
    for (QPushButton* b : {btnSolutions, btnKbase1, btnKbase2, btnKbase3})
        buttonNeed = std::max(buttonNeed, b->minimumSizeHint().width());
    const double halfGap = std::max(35.0, (buttonNeed + 8) / 2.0);
    const int memoWidth = static_cast<int>(std::lround(width / 2.0 - halfGap));
    const int memoTop = labelHeight + 2;
    // The memos fill the height under their labels, and never go below zero on a short panel.
    const int memoHeight = std::max(0, height - memoTop);
    lblDesc->move(0, 0);
    dbmDesc->setGeometry(0, memoTop, memoWidth, memoHeight);
    const int resLeft = width - memoWidth;
    dbmRes->setGeometry(resLeft, memoTop, memoWidth, memoHeight);
    lblRes->move(resLeft, 0);
    const int buttonLeft = static_cast<int>(std::lround(width / 2.0 - halfGap + 5)) - 1;
    const int buttonWidth = std::max(0, resLeft - buttonLeft - 4);
    int top = memoTop;
    // The buttons stack from the memos' top edge, 2 pixels apart.
    for (QPushButton* b : {btnSolutions, btnKbase1, btnKbase2, btnKbase3}) {
        b->setGeometry(buttonLeft, top, buttonWidth, b->sizeHint().height());
        top += b->sizeHint().height() + 2;
    }
}

// ---------------------------------------------------------------- opening

TfrmHDDetail* OpenHDDetail(QWidget* owner, const TAccessControl* access) {
    // Looks up the owner's ancestors for an MDI area; with none, the detail becomes a top-level
    // window and the list's frame is hidden at once.
    auto* form = new TfrmHDDetail(owner, access);
    QMdiArea* area = nullptr;
    for (QWidget* w = owner; w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea*>(w);
    if (!area) {
        form->show();
        form->FormActivate();
        return form;
    }
    // A main window that merges its children's menus shows the Notify menu in its own menu bar;
    // otherwise the window keeps its own.
    if (area->window()->findChild<ui::MdiHost*>())
        form->MainMenu1->setVisible(false);
    QMdiSubWindow* sub = area->addSubWindow(form);
    // The sub-window is freed with the form, so no empty frame is left behind.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Activated: made the active child window; the owner list is hidden each time.
    QObject::connect(area, &QMdiArea::subWindowActivated, form, [form, sub](QMdiSubWindow* now) {
        if (now == sub)
            form->FormActivate();
    });
    sub->show();
    area->setActiveSubWindow(sub);
    // Called directly as well, so the list is hidden even when no activation signal follows.
    form->FormActivate();
    return form;
}
