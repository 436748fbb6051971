#include "core/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "core/about_box.h"
#include "core/access_control.h"
#include "core/busy_cursor.h"
#include "core/close_query.h"
#include "core/settings_file.h"
#include "platform/ui/accessible_names.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/file_names.h"

namespace {

const QString kSecurityMessage = QStringLiteral("Security Level is NOT sufficient, Contact your Administrator");

// The help that stands in for the Windows help file, installed beside the program.
QString helpFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html"); }

QString helpPage(const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(helpFile());
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url.toString();
}

bool desktopOpen(const QString& pathOrUrl) {
    QUrl url = QUrl(pathOrUrl);
    if (url.scheme().isEmpty() || url.scheme().size() == 1) url = QUrl::fromLocalFile(QDir::current().absoluteFilePath(pathOrUrl));
    return QDesktopServices::openUrl(url);
}

}  // namespace

namespace core {

void MdiClient::setBackgroundImage(const QImage& image) {
    background_ = image;
    viewport()->update();
}

QList<QRect> MdiClient::backgroundTiles(const QSize& clientSize) const {
    QList<QRect> tiles;
    const int w = background_.width();
    const int h = background_.height();
    if (w <= 0 || h <= 0) return tiles;
    const int rows = clientSize.height() / h + 1;
    const int columns = clientSize.width() / w + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) tiles.append(QRect(c * w, r * h, w, h));
    return tiles;
}

void MdiClient::paintEvent(QPaintEvent* event) {
    // Tiling only while the main window is visible.
    if (background_.isNull() || !window()->isVisible()) {
        QMdiArea::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    for (const QRect& tile : backgroundTiles(viewport()->size())) painter.drawImage(tile.topLeft(), background_);
}

}  // namespace core

TfrmMainForm::TfrmMainForm(core::MainFormCommands commands, LoginFunction login, QWidget* parent)
    : QMainWindow(parent), commands_(std::move(commands)), login_(std::move(login)),
      mdiArea_(new core::MdiClient(this)) {
    setObjectName(QStringLiteral("frmMainForm"));
    setWindowTitle(QStringLiteral("Velkor for Windows"));
    setCentralWidget(mdiArea_);
    mdiArea_->setObjectName(QStringLiteral("ClientWindow"));
    mdiArea_->setBackground(QColor(Qt::gray));
    // A window whose controls need more room than the area has is reached by scrolling, not squeezed.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui::installAccessibleNames(this);
    if (!commands_.openDocument) commands_.openDocument = desktopOpen;

    buildMenus();
    // A child window's own menus join the main menu by group while it is active.
    auto* host = new ui::MdiHost(this, mdiArea_);
    host->setMainMenus({{ui::mgFile, findChild<QMenu*>(QStringLiteral("File1"))},
                        {ui::mgEdit, findChild<QMenu*>(QStringLiteral("Edit1"))},
                        {ui::mgWindow, findChild<QMenu*>(QStringLiteral("WindowMenu"))},
                        {ui::mgHelp, findChild<QMenu*>(QStringLiteral("Help1"))}});
    buildSpeedBar();
    statusText_ = new QLabel(this);
    statusText_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(statusText_, 1);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(10000);
    connect(timer1_, &QTimer::timeout, this, &TfrmMainForm::Timer1Timer);
    timer1_->start();

    if (commands_.openStaffTable) commands_.openStaffTable();
    loadBackground();
}

TfrmMainForm::~TfrmMainForm() = default;

QAction* TfrmMainForm::addItem(QMenu* menu, const QString& name, const QString& caption,
                               std::function<void()> handler, const QString& hint) {
    auto* item = menu->addAction(caption);
    item->setObjectName(name);
    if (!hint.isEmpty()) item->setStatusTip(hint);
    if (handler) connect(item, &QAction::triggered, this, [handler] { handler(); });
    return item;
}

QAction* TfrmMainForm::action(const QString& name) const {
    for (QAction* a : findChildren<QAction*>()) {
        if (a->objectName() == name) return a;
    }
    for (QMenu* m : findChildren<QMenu*>()) {
        if (m->objectName() == name) return m->menuAction();
    }
    return nullptr;
}

void TfrmMainForm::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    auto submenu = [this](QMenu* parentMenu, const QString& name, const QString& caption) {
        QMenu* m = parentMenu->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    auto audit = [this](const QString& procedure) {
        return [this, procedure] { runProcedure(procedure, core::miAuditing); };
    };

    addItem(file, QStringLiteral("Inventory1"), QStringLiteral("&Inventory"), [this] { sbtnInventoryClick(); });
    QMenu* auditing = submenu(file, QStringLiteral("Auditing1"), QStringLiteral("Au&diting"));
    addItem(auditing, QStringLiteral("AuditedSoftwareList1"), QStringLiteral("&Audited Software List"),
            audit(QStringLiteral("ShowSoftwareList")));
    QMenu* create = submenu(auditing, QStringLiteral("CreateVelkorAuditDisk1"), QStringLiteral("&Create Velkor Audit Disk"));
    addItem(create, QStringLiteral("ForAllWorkstations1"), QStringLiteral("For &All Work-Stations"),
            audit(QStringLiteral("CreateAuditDisk")));
    addItem(create, QStringLiteral("ForaRangeofWorkStations1"), QStringLiteral("For a &Range of Work-Stations"),
            audit(QStringLiteral("CreateAuditDiskForRange")));
    addItem(create, QStringLiteral("ForaParticularDepartment1"), QStringLiteral("For a Particular &Department"),
            audit(QStringLiteral("CreateAuditDiskForDept")));
    addItem(create, QStringLiteral("ForaParticularLocation1"), QStringLiteral("For a Particular &Location"),
            audit(QStringLiteral("CreateAuditDiskForLocation")));
    addItem(auditing, QStringLiteral("LoadDatafromAuditDisk1"), QStringLiteral("&Load Data from Audit Disk"),
            audit(QStringLiteral("LoadAuditDisk")));
    addItem(auditing, QStringLiteral("MergeVelkorAuditData1"), QStringLiteral("&Merge Velkor Audit Data"),
            audit(QStringLiteral("MergeAuditData")));
    addItem(auditing, QStringLiteral("ExamineAuditHistory1"), QStringLiteral("&Examine Audit History"),
            audit(QStringLiteral("ExamineAuditHistory")));
    addItem(auditing, QStringLiteral("CreateUnidentifiedSoftwareList1"),
            QStringLiteral("Create &Unidentified Software List"), audit(QStringLiteral("CreateUnidentifiedList")));

    addItem(file, QStringLiteral("Purchasing1"), QStringLiteral("&Purchasing"), [this] { sbtnPOClick(); });
    addItem(file, QStringLiteral("HelpDesk1"), QStringLiteral("&Help Desk"), [this] { sbtnHDClick(); });
    addItem(file, QStringLiteral("Training1"), QStringLiteral("&Training"), [this] { sbtnTrainClick(); });
    addItem(file, QStringLiteral("Library1"), QStringLiteral("&Library"), [this] { sbtnLibraryClick(); });
    QMenu* reporting = submenu(file, QStringLiteral("Reporting1"), QStringLiteral("&Reporting"));
    addItem(reporting, QStringLiteral("VelkorReports1"), QStringLiteral("&Velkor Reports"), [this] { sbtnReportClick(); });
    addItem(reporting, QStringLiteral("VelkorGraphs1"), QStringLiteral("Velkor &Graphs"), [this] { sbtnGraphClick(); });

    QMenu* define = submenu(file, QStringLiteral("DefineTables1"), QStringLiteral("&Define Tables"));
    const struct {
        const char* name;
        const char* caption;
    } defineItems[] = {
        {"DefineComponents1", "Define &Components"},
        {"DefineCouRses1", "Define Cou&Rses"},
        {"DefineDepartments1", "Define &Departments"},
        {"DefineLocations1", "Define &Locations"},
        {"DefineNetworks1", "Define &Networks"},
        {"DefineProductTypes1", "Define &Product Types"},
        {"DefineStaff1", "Define &Staff"},
        {"DefineVendors1", "Define &Vendors"},
        {"DefineWorkOrderPriorities1", "Define &Work Order Priorities"},
        {"DefineWorkOrderSolutions1", "Define W&ork Order Solutions"},
        {"DefineWorkOrderTypes1", "Define Work Order &Types"},
    };
    int index = 0;
    for (const auto& item : defineItems) {
        addItem(define, QString::fromLatin1(item.name), QString::fromLatin1(item.caption),
                [this, index] { defineCommand(index); });
        ++index;
    }

    auto admin = [this](const QString& procedure) {
        return [this, procedure] { runProcedure(procedure, core::miAdministration); };
    };
    QMenu* administration = submenu(file, QStringLiteral("Administration1"), QStringLiteral("&Administration"));
    addItem(administration, QStringLiteral("ConfigureVelkor1"), QStringLiteral("&Configure Velkor"),
            admin(QStringLiteral("ShowConfiguration")));
    QMenu* maintenance =
        submenu(administration, QStringLiteral("DatabaseMaintenance1"), QStringLiteral("&Database Maintenance"));
    addItem(maintenance, QStringLiteral("EditaDataFile1"), QStringLiteral("&Edit a Data File"),
            admin(QStringLiteral("ShowEditTables")));
    addItem(maintenance, QStringLiteral("ImportExport1"), QStringLiteral("&Import / Export"),
            admin(QStringLiteral("ShowImportExport")));
    addItem(maintenance, QStringLiteral("PurgeAuditHistory1"), QStringLiteral("Purge &Audit History"),
            admin(QStringLiteral("ShowAuditPurge")));
    addItem(maintenance, QStringLiteral("PurgePurchaseOrderHistory1"), QStringLiteral("Purge &Purchase Order History"),
            admin(QStringLiteral("ShowPOHistoryPurge")));
    addItem(maintenance, QStringLiteral("PurgeWorkOrder1"), QStringLiteral("Purge &Work Order"),
            admin(QStringLiteral("ShowWorkOrderPurge")));
    addItem(maintenance, QStringLiteral("ReindexDataFiles1"), QStringLiteral("&Reindex Data Files"),
            [this] { ReindexDataFiles1Click(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    addItem(maintenance, QStringLiteral("ReplaceValues1"), QStringLiteral("Replace &Values"),
            admin(QStringLiteral("ShowReplace")));
    addItem(maintenance, QStringLiteral("UpgradefromPreviousVersion1"), QStringLiteral("&Upgrade from Previous Version"),
            [this] { UpgradefromPreviousVersion1Click(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    file->addSeparator();
    addItem(file, QStringLiteral("FileExitItem"), QStringLiteral("E&xit"), [this] { FileExit(); },
            QStringLiteral("Exit this application"));

    // Nothing runs before a login: the gated menus start disabled until the rights are applied.
    for (const char* name : {"Inventory1", "Auditing1", "Purchasing1", "HelpDesk1", "Training1", "Library1",
                             "Reporting1", "Administration1"}) {
        action(QString::fromLatin1(name))->setEnabled(false);
    }

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    auto sendToFocused = [this](const char* slot) {
        return [this, slot] {
            QMdiSubWindow* active = mdiArea_->activeSubWindow();
            if (!active) return;
            QWidget* focused = active->focusWidget();
            if (focused) QMetaObject::invokeMethod(focused, slot);
        };
    };
    addItem(edit, QStringLiteral("EditCutItem"), QStringLiteral("Cu&t"), sendToFocused("cut"),
            QStringLiteral("Delete selected item"));
    addItem(edit, QStringLiteral("EditCopyItem"), QStringLiteral("&Copy"), sendToFocused("copy"),
            QStringLiteral("Copy selected item to clipboard"));
    addItem(edit, QStringLiteral("EditPasteItem"), QStringLiteral("&Paste"), sendToFocused("paste"),
            QStringLiteral("Paste contents of clipboard"));

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("WindowMenu"));
    addItem(window, QStringLiteral("WindowCascadeItem"), QStringLiteral("&Cascade"),
            [this] { mdiArea_->cascadeSubWindows(); }, QStringLiteral("Cascade all windows"));
    addItem(
        window, QStringLiteral("WindowArrangeItem"), QStringLiteral("&Arrange Icons"),
        [this] { findChild<ui::MdiHost*>()->arrangeIcons(); }, QStringLiteral("Arrange minimized windows"));
    window->addSeparator();
    addItem(window, QStringLiteral("CloseAll1"), QStringLiteral("Close Al&l"), [this] {
        for (QMdiSubWindow* child : mdiArea_->subWindowList()) child->close();
    });
    // The window list: one checkable entry per MDI child, rebuilt whenever the menu opens.
    auto* windowListStart = window->addSeparator();
    connect(window, &QMenu::aboutToShow, this, [this, window, windowListStart] {
        const auto actions = window->actions();
        bool after = false;
        for (QAction* a : actions) {
            if (after) {
                window->removeAction(a);
                a->deleteLater();
            }
            if (a == windowListStart) after = true;
        }
        const auto children = mdiArea_->subWindowList();
        windowListStart->setVisible(!children.isEmpty());
        int n = 1;
        for (QMdiSubWindow* child : children) {
            QAction* entry = window->addAction(QStringLiteral("&%1 %2").arg(n++).arg(child->windowTitle()));
            entry->setCheckable(true);
            entry->setChecked(child == mdiArea_->activeSubWindow());
            connect(entry, &QAction::triggered, this, [this, child] { mdiArea_->setActiveSubWindow(child); });
        }
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    addItem(help, QStringLiteral("HelpContentsItem"), QStringLiteral("&Contents"), [this] { showHelp({}); },
            QStringLiteral("Display the help contents screen"))
        ->setShortcut(QKeySequence(Qt::Key_F1));
    addItem(help, QStringLiteral("HelpSearchItem"), QStringLiteral("&Search for Help On..."),
            [this] { showHelp(QStringLiteral("index")); }, QStringLiteral("Search help file for a topic"));
    addItem(help, QStringLiteral("HelpHowToUseItem"), QStringLiteral("&How to Use Help"),
            [this] { showHelp(QStringLiteral("using-help")); }, QStringLiteral("Help on using the help system"));
    help->addSeparator();
    addItem(help, QStringLiteral("HelpAboutItem"), QStringLiteral("&About..."), [this] { ShowAboutBox(this); },
            QStringLiteral("Show program information"));
}

void TfrmMainForm::buildSpeedBar() {
    speedBar_ = addToolBar(QStringLiteral("SpeedBar"));
    speedBar_->setObjectName(QStringLiteral("SpeedBar"));
    speedBar_->setMovable(false);
    speedBar_->setFloatable(false);
    speedBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap glyph;
        void (TfrmMainForm::*handler)();
    } buttons[] = {
        {"sbtnInventory", "Inventory", "Select Inventory", QStyle::SP_ComputerIcon, &TfrmMainForm::sbtnInventoryClick},
        {"sbtnPO", "Purchasing", "Select Purchase Orders", QStyle::SP_FileDialogDetailedView, &TfrmMainForm::sbtnPOClick},
        {"sbtnHD", "Help Desk", "Select Help Desk", QStyle::SP_MessageBoxQuestion, &TfrmMainForm::sbtnHDClick},
        {"sbtnTrain", "Training", "Select Training", QStyle::SP_FileDialogInfoView, &TfrmMainForm::sbtnTrainClick},
        {"sbtnLibrary", "Library", "Select Library", QStyle::SP_DirIcon, &TfrmMainForm::sbtnLibraryClick},
        {"sbtnReport", "Reports", "Select Reports", QStyle::SP_FileIcon, &TfrmMainForm::sbtnReportClick},
        {"sbtnGraph", "Graphs", "Select Graphs", QStyle::SP_FileDialogContentsView, &TfrmMainForm::sbtnGraphClick},
        {"sbtnInternet", "Internet", "Select Internet", QStyle::SP_DriveNetIcon, &TfrmMainForm::WWW1Click},
        {"SpeedButton1", "Exit", "Exit Velkor", QStyle::SP_DialogCloseButton, &TfrmMainForm::FileExit},
    };
    for (const auto& b : buttons) {
        QAction* a = speedBar_->addAction(style()->standardIcon(b.glyph), QString::fromLatin1(b.caption));
        a->setObjectName(QString::fromLatin1(b.name));
        a->setToolTip(QString::fromLatin1(b.hint));
        connect(a, &QAction::triggered, this, b.handler);
    }
}

void TfrmMainForm::loadBackground() {
    // Found in any letter case, as the splash finds its picture.
    QFile file(QString::fromStdString(xbase::resolvePath("back.bmp").string()));
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) return;  // unreadable for now: plain background, file kept
    const QByteArray bytes = file.readAll();
    file.close();
    QImage image;
    if (!image.loadFromData(bytes)) {
        // A picture that cannot be decoded would fail on every start: remove it.
        file.remove();
        return;
    }
    mdiArea_->setBackgroundImage(image);
}

QMdiSubWindow* TfrmMainForm::addChild(QWidget* child) {
    QMdiSubWindow* sub = mdiArea_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    child->show();
    return sub;
}

QWidget* TfrmMainForm::findChildOfClass(const QString& className) const {
    if (className.isEmpty()) return nullptr;
    const QByteArray name = className.toLatin1();
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (sub->widget() && sub->widget()->inherits(name.constData())) return sub->widget();
    }
    return nullptr;
}

void TfrmMainForm::FileExit() { close(); }

QSize TfrmMainForm::roomForWindows() const {
    const int frame = 2 * mdiArea_->frameWidth();
    return core::kModuleWindowRoom +
           QSize(frame, frame + menuBar()->sizeHint().height() + speedBar_->sizeHint().height() +
                            statusBar()->sizeHint().height());
}

void TfrmMainForm::showEvent(QShowEvent* event) {
    if (!placed_) {
        // Before the window is mapped, so it appears where it belongs.
        placed_ = true;
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        openedWith_ = core::openingPlacement(screen->availableGeometry(), roomForWindows(),
                                             core::SettingsFile().mainWindowPlacement());
        setGeometry(openedWith_.geometry);
        if (openedWith_.maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    QMainWindow::showEvent(event);
}

void TfrmMainForm::rememberPlacement() {
    if (!placed_)
        return;
    const core::WindowPlacement now{isMaximized() ? normalGeometry() : geometry(), isMaximized()};
    // Only what the user changed is written: the file is shared by every program of this machine's user.
    if (now.geometry.isValid() && now != openedWith_ && core::SettingsFile().setMainWindowPlacement(now))
        openedWith_ = now;
}

void TfrmMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QTimer::singleShot(0, this, &TfrmMainForm::FormActivate);
    }
}

void TfrmMainForm::FormActivate() {
    if (loggingIn_) return;  // a dialog of our own is open; its closing re-activates the window
    if (!accessControl_) {
        if (!login_) return;
        loggingIn_ = true;
        bool failed = false;
        try {
            accessControl_ = login_(this);
        } catch (const ELoginCanceled&) {
            accessControl_.reset();
        } catch (const std::exception& e) {
            failed = true;
            ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        }
        // The activation that the closing of our own dialog or box causes is not a new attempt.
        QTimer::singleShot(0, this, [this] { loggingIn_ = false; });
        if (!accessControl_) {
            if (!failed) emit loginCancelled();
            return;
        }
    }
    statusText_->setText(QStringLiteral("User: %1 on %2")
                             .arg(accessControl_->LoginID(), QDate::currentDate().toString(QStringLiteral("MM/dd/yy"))));
    ApplyModuleRights();
}

void TfrmMainForm::ApplyModuleRights() {
    if (!accessControl_) return;
    auto level = [this](int module) { return accessControl_->ModuleRight(module); };
    action(QStringLiteral("Auditing1"))->setEnabled(level(core::miAuditing) == core::alFullAccess);
    const struct {
        const char* name;
        int module;
    } gated[] = {{"Inventory1", core::miInventory},   {"Purchasing1", core::miPurchasing},
                 {"HelpDesk1", core::miHelpdesk},     {"Training1", core::miTraining},
                 {"Library1", core::miLibrary},       {"Reporting1", core::miReporting},
                 {"Administration1", core::miAdministration}};
    for (const auto& g : gated) action(QString::fromLatin1(g.name))->setEnabled(level(g.module) != core::alNoAccess);

    bool anyOther = false;
    for (const char* name : {"Auditing1", "Inventory1", "Purchasing1", "Training1", "Library1", "Reporting1",
                             "Administration1"}) {
        anyOther = anyOther || action(QString::fromLatin1(name))->isEnabled();
    }
    // A help-desk-only user lands in the help-desk list; never for a user who may not open it, or the
    // refusal box would re-activate the window and loop.
    if (!anyOther && level(core::miHelpdesk) != core::alNoAccess) sbtnHDClick();
}

bool TfrmMainForm::checkRight(int module) {
    if (!accessControl_ || accessControl_->ModuleRight(module) == core::alNoAccess) {
        loggingIn_ = true;
        ui::showWarning(kSecurityMessage, {}, this);
        QTimer::singleShot(0, this, [this] { loggingIn_ = false; });
        return false;
    }
    return true;
}

void TfrmMainForm::moduleCommand(int module) {
    if (!checkRight(module)) return;
    auto found = commands_.modules.find(module);
    if (found == commands_.modules.end()) return;
    // The list under way appears, active, when it is made: a second one is not begun meanwhile.
    if (listsBeingMade_.count(module)) return;
    const core::ModuleCommand& command = found->second;
    BusyCursor busy;
    if (command.ensureDataModule) {
        try {
            command.ensureDataModule(this);
        } catch (const std::exception& e) {
            busy.restore();
            ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
            return;
        }
    }
    if (QWidget* detail = findChildOfClass(command.detailClass)) {
        mdiArea_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(detail->parentWidget()));
        return;
    }
    if (QWidget* browse = findChildOfClass(command.browseClass)) {
        auto* sub = qobject_cast<QMdiSubWindow*>(browse->parentWidget());
        if (sub) {
            sub->show();
            mdiArea_->setActiveSubWindow(sub);
        }
        return;
    }
    if (!command.createBrowse) return;
    listsBeingMade_.insert(module);
    struct Made {
        std::set<int>& making;
        int module;
        ~Made() { making.erase(module); }
    } made{listsBeingMade_, module};
    command.createBrowse(this);
}

void TfrmMainForm::sbtnInventoryClick() { moduleCommand(core::miInventory); }
void TfrmMainForm::sbtnPOClick() { moduleCommand(core::miPurchasing); }
void TfrmMainForm::sbtnHDClick() { moduleCommand(core::miHelpdesk); }
void TfrmMainForm::sbtnTrainClick() { moduleCommand(core::miTraining); }
void TfrmMainForm::sbtnLibraryClick() { moduleCommand(core::miLibrary); }
void TfrmMainForm::sbtnReportClick() { runProcedure(QStringLiteral("ShowReportNotebook"), core::miReporting); }
void TfrmMainForm::sbtnGraphClick() { runProcedure(QStringLiteral("ShowGraphSelector"), core::miReporting); }

void TfrmMainForm::runProcedure(const QString& name, int right) {
    if (!checkRight(right)) return;
    auto found = commands_.procedures.find(name);
    if (found == commands_.procedures.end() || !found->second) return;
    BusyCursor busy;
    try {
        found->second(this);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmMainForm::defineCommand(int tableIndex) {
    if (!accessControl_) {
        checkRight(core::miAdministration);  // refused: nobody is logged in
        return;
    }
    BusyCursor busy;
    if (QWidget* open = findChildOfClass(commands_.defineTableClass)) {
        mdiArea_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(open->parentWidget()));
        return;
    }
    if (commands_.openDefineTable) commands_.openDefineTable(this, tableIndex);
}

void TfrmMainForm::showHelp(const QString& anchor) {
    bool opened = false;
    try {
        // A browser shown a missing file says so in its own words, if at all; ours are clearer.
        opened = QFile::exists(helpFile()) && commands_.openDocument(helpPage(anchor));
    } catch (const std::exception&) {
        opened = false;
    }
    // Help that silently does not come is taken for a dead menu; say why, as the Internet command does.
    if (!opened) {
        ui::showInformation(
            QStringLiteral("Unable to show the help, Please verify that the help files and a browser are correctly "
                           "installed and retry"),
            {}, this);
    }
}

void TfrmMainForm::WWW1Click() {
    // The opener starting is no proof that the page is there: a missing page is reported here.
    const QString page = QString::fromStdString(xbase::resolvePath("marlstone.htm").string());
    bool opened = false;
    try {
        opened = QFileInfo(page).isFile() && commands_.openDocument(page);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) {
        ui::showInformation(
            QStringLiteral("Unable to start your browser, Please verify that the browser is correctly installed and retry"),
            {}, this);
    }
}

void TfrmMainForm::maintenanceCommand(const QString& refusal, bool upgrade) {
    if (!checkRight(core::miAdministration)) return;
    if (!mdiArea_->subWindowList().isEmpty()) {
        ui::showWarning(refusal, {}, this);
        return;
    }
    // Both rewrite every table of the data directory: nothing is closed or started where it cannot be
    // written here.
    if (!xbase::directoryWritable(".")) {
        const QString change = upgrade ? QStringLiteral("upgraded") : QStringLiteral("packed and reindexed");
        ui::showError(QStringLiteral("The data files cannot be %1: this data directory cannot be written "
                                     "here (a read-only directory or file system).")
                          .arg(change),
                      {}, this);
        return;
    }
    if (commands_.closeStaffTable) commands_.closeStaffTable();
    if (commands_.freeDataModules) commands_.freeDataModules();
    try {
        bool reindex = true;
        if (upgrade) reindex = commands_.upgradeFromPreviousVersion && commands_.upgradeFromPreviousVersion(this);
        if (reindex && commands_.runReindex) commands_.runReindex(this);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
    // Reopened whatever happened above; the data modules come back on their next module command.
    try {
        if (commands_.openStaffTable) commands_.openStaffTable();
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
    }
}

void TfrmMainForm::ReindexDataFiles1Click() {
    maintenanceCommand(QStringLiteral("Must close all Velkor windows prior to reindexing"), false);
}

void TfrmMainForm::UpgradefromPreviousVersion1Click() {
    maintenanceCommand(QStringLiteral("Must close all Velkor windows prior to upgrading"), true);
}

void TfrmMainForm::Timer1Timer() {
    for (const QString& blocker : commands_.refreshBlockers) {
        if (findChildOfClass(blocker)) return;
    }
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        QWidget* child = sub->widget();
        if (!child || !sub->isVisible()) continue;
        for (const auto& [module, command] : commands_.modules) {
            if (command.browseClass.isEmpty() || !command.refreshBrowsingTables) continue;
            if (!child->inherits(command.browseClass.toLatin1().constData())) continue;
            try {
                command.refreshBrowsingTables();
            } catch (...) {
                // Another user's file may be briefly unreadable; the next tick tries again.
            }
        }
    }
}

void TfrmMainForm::closeEvent(QCloseEvent* event) {
    // Every window is asked before any closes: one that refuses cancels the exit and leaves every
    // window open, with its work. That is every MDI child, and every window of its own on screen (a
    // progress window, a reindex or upgrade under way), which would otherwise refuse only once the
    // windows before it were gone.
    QList<QPointer<QMdiSubWindow>> children;
    QList<QPointer<QWidget>> forms;
    for (QMdiSubWindow* child : mdiArea_->subWindowList()) {
        children << child;
        forms << child->widget();
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && (window->windowType() == Qt::Window ||
                                                      window->windowType() == Qt::Dialog))
            forms << window;
    if (!core::askAllMayClose(forms)) {
        event->ignore();
        return;
    }
    for (const QPointer<QMdiSubWindow>& child : children) {
        if (child && !child->close()) {
            for (const QPointer<QWidget>& form : forms)
                core::forgetCloseAnswer(form);
            event->ignore();
            return;
        }
    }
    accessControl_.reset();
    rememberPlacement();
    event->accept();
}
