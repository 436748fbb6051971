// The main window's rights gating, module commands, maintenance guards, refresh timer and background.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "core/access_control.h"
#include "core/main_form.h"
#include "core/window_placement.h"
#include "platform/ui/mdi.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/scripted_messages.h"

// Stand-ins with the class names the main window looks for.
class TfrmHDBrowse : public QWidget {
    Q_OBJECT
};
class TfrmHDDetail : public QWidget {
    Q_OBJECT
};
class TfrmInvBrowse : public QWidget {
    Q_OBJECT
};
class TfrmGraphs : public QWidget {
    Q_OBJECT
};

namespace {

TAccessControl::Rights rightsOf(std::initializer_list<int> levels) {
    TAccessControl::Rights r{};
    size_t i = 0;
    for (int l : levels) r[i++] = static_cast<unsigned char>(l);
    return r;
}

struct Counters {
    int hdBrowseCreated = 0;
    int hdDataModules = 0;
    int hdRefreshes = 0;
    int invRefreshes = 0;
    int reindexRuns = 0;
    int freed = 0;
    int staffOpened = 0;
    int staffClosed = 0;
    int upgrades = 0;
    bool upgradeResult = false;
    int logins = 0;
    QStringList procedures;
};

core::MainFormCommands fakeCommands(Counters& c) {
    core::MainFormCommands commands;
    core::ModuleCommand hd;
    hd.ensureDataModule = [&c](QWidget*) { ++c.hdDataModules; };
    hd.detailClass = QStringLiteral("TfrmHDDetail");
    hd.browseClass = QStringLiteral("TfrmHDBrowse");
    hd.createBrowse = [&c](TfrmMainForm* main) {
        ++c.hdBrowseCreated;
        main->addChild(new TfrmHDBrowse);
    };
    hd.refreshBrowsingTables = [&c] { ++c.hdRefreshes; };
    commands.modules[core::miHelpdesk] = hd;
    core::ModuleCommand inv;
    inv.browseClass = QStringLiteral("TfrmInvBrowse");
    inv.createBrowse = [](TfrmMainForm* main) { main->addChild(new TfrmInvBrowse); };
    inv.refreshBrowsingTables = [&c] {
        ++c.invRefreshes;
        throw std::runtime_error("file busy");  // errors while refreshing are ignored
    };
    commands.modules[core::miInventory] = inv;
    for (const char* name : {"ShowReportNotebook", "ShowSoftwareList", "ShowConfiguration"}) {
        commands.procedures[QString::fromLatin1(name)] = [&c, name](QWidget*) {
            c.procedures << QString::fromLatin1(name);
        };
    }
    commands.freeDataModules = [&c] { ++c.freed; };
    commands.runReindex = [&c](QWidget*) { ++c.reindexRuns; };
    commands.upgradeFromPreviousVersion = [&c](QWidget*) {
        ++c.upgrades;
        return c.upgradeResult;
    };
    commands.openStaffTable = [&c] { ++c.staffOpened; };
    commands.closeStaffTable = [&c] { ++c.staffClosed; };
    commands.openDocument = [](const QString&) { return false; };
    return commands;
}

TfrmMainForm::LoginFunction loginAs(Counters& c, TAccessControl::Rights rights) {
    return [&c, rights](TfrmMainForm*) {
        ++c.logins;
        return std::make_unique<TAccessControl>(QStringLiteral("BOB"), QStringLiteral("Bob Smith"), rights);
    };
}

const auto kAllFull = rightsOf({1, 1, 1, 1, 1, 1, 1, 1});

}  // namespace

TEST(MainForm, GatedMenusStartDisabledAndCommandsRefuseWithoutLogin) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), {});
    for (const char* name : {"Inventory1", "Auditing1", "Purchasing1", "HelpDesk1", "Training1", "Library1",
                             "Reporting1", "Administration1"}) {
        EXPECT_FALSE(form.action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    EXPECT_TRUE(form.action(QStringLiteral("DefineTables1"))->isEnabled());
    ScriptedMessages messages;
    messages.expect("Security Level is NOT sufficient").expect("Security Level is NOT sufficient");
    form.sbtnHDClick();
    form.sbtnReportClick();
    EXPECT_EQ(c.hdBrowseCreated, 0);
    EXPECT_TRUE(c.procedures.isEmpty());
}

TEST(MainForm, RightsGateTheMenusAsTheLevelsSay) {
    struct Case {
        const char* what;
        TAccessControl::Rights rights;
        std::map<QString, bool> enabled;
    };
    const Case cases[] = {
        {"all full", kAllFull,
         {{"Inventory1", true}, {"Auditing1", true}, {"Administration1", true}, {"HelpDesk1", true}}},
        {"auditing read only disables auditing", rightsOf({1, 2, 1, 1, 1, 1, 1, 1}), {{"Auditing1", false}}},
        {"auditing login-id only disables auditing", rightsOf({1, 4, 1, 1, 1, 1, 1, 1}), {{"Auditing1", false}}},
        {"read only still enables a module", rightsOf({2, 1, 2, 2, 2, 2, 2, 2}),
         {{"Inventory1", true}, {"Reporting1", true}, {"Administration1", true}}},
        {"stored 0 is not no access", rightsOf({0, 0, 0, 0, 0, 0, 0, 0}),
         {{"Inventory1", true}, {"Auditing1", false}, {"HelpDesk1", true}}},
        {"no access disables", rightsOf({3, 3, 3, 1, 3, 3, 3, 1}),
         {{"Inventory1", false}, {"Purchasing1", false}, {"Administration1", true}}},
    };
    for (const Case& k : cases) {
        Counters c;
        TfrmMainForm form(fakeCommands(c), loginAs(c, k.rights));
        form.FormActivate();
        for (const auto& [name, on] : k.enabled) EXPECT_EQ(form.action(name)->isEnabled(), on) << k.what << " " << name.toStdString();
        EXPECT_EQ(c.hdBrowseCreated, 0) << k.what;
    }
}

TEST(MainForm, LoginRunsOnceAndStatusLineNamesTheUser) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    form.FormActivate();
    QTest::qWait(5);
    form.FormActivate();
    EXPECT_EQ(c.logins, 1);
    ASSERT_NE(form.accessControl(), nullptr);
    auto* status = form.findChild<QLabel*>(QStringLiteral("StatusBar1"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("User: BOB on "))) << status->text().toStdString();
}

TEST(MainForm, CancelledLoginEndsQuietlyAndFailedLoginIsShownOnce) {
    Counters c;
    TfrmMainForm cancelled(fakeCommands(c), [](TfrmMainForm*) { return std::unique_ptr<TAccessControl>(); });
    bool ended = false;
    QObject::connect(&cancelled, &TfrmMainForm::loginCancelled, [&] { ended = true; });
    cancelled.FormActivate();
    EXPECT_TRUE(ended);

    int attempts = 0;
    TfrmMainForm failing(fakeCommands(c), [&](TfrmMainForm*) -> std::unique_ptr<TAccessControl> {
        ++attempts;
        throw std::runtime_error("staf.dbf: cannot open");
    });
    ScriptedMessages messages;
    messages.expect("staf.dbf: cannot open");
    failing.FormActivate();
    failing.FormActivate();  // the activation that closing the error box causes
    EXPECT_EQ(attempts, 1);
    QTest::qWait(5);
    messages.expect("staf.dbf: cannot open");
    failing.FormActivate();  // a later, real activation tries again
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(failing.accessControl(), nullptr);
}

TEST(MainForm, HelpDeskOnlyUserLandsInTheHelpDeskList) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, rightsOf({3, 3, 3, 1, 3, 3, 3, 3})));
    form.FormActivate();
    EXPECT_EQ(c.hdBrowseCreated, 1);
    EXPECT_NE(form.findChildOfClass(QStringLiteral("TfrmHDBrowse")), nullptr);
    QTest::qWait(5);
    form.FormActivate();  // brought forward, not opened twice
    EXPECT_EQ(c.hdBrowseCreated, 1);
}

// A list may read its first rows while the window's thread handles events; a command for the same
// module that arrives meanwhile makes no second list, and a list that failed to be made may be asked again.
TEST(MainForm, ACommandArrivingWhileItsListIsBeingMadeMakesNoSecondList) {
    Counters c;
    auto commands = fakeCommands(c);
    bool failNext = false;
    int depth = 0;
    commands.modules[core::miHelpdesk].createBrowse = [&c, &failNext, &depth](TfrmMainForm* main) {
        ++c.hdBrowseCreated;
        ++depth;
        // As a posted activation would, before the list is among the windows.
        if (depth == 1)
            main->sbtnHDClick();
        --depth;
        if (failNext) {
            failNext = false;
            throw std::runtime_error("TASKS.DBF: damaged header");
        }
        main->addChild(new TfrmHDBrowse);
    };
    TfrmMainForm form(std::move(commands), loginAs(c, kAllFull));
    form.FormActivate();
    failNext = true;
    EXPECT_THROW(form.sbtnHDClick(), std::runtime_error);
    EXPECT_EQ(c.hdBrowseCreated, 1);
    form.sbtnHDClick();
    EXPECT_EQ(c.hdBrowseCreated, 2);
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
    form.sbtnHDClick();  // made: brought forward
    EXPECT_EQ(c.hdBrowseCreated, 2);
}

TEST(MainForm, UserWithoutAnyRightIsNotLoopedIntoRefusals) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, rightsOf({3, 3, 3, 3, 3, 3, 3, 3})));
    form.FormActivate();  // no automatic Help Desk command, so no refusal box
    EXPECT_EQ(c.hdBrowseCreated, 0);
}

TEST(MainForm, HelpDeskWithDetailOpenBringsTheDetailForward) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    form.FormActivate();
    auto* detail = new TfrmHDDetail;
    form.addChild(detail);
    form.sbtnHDClick();
    EXPECT_EQ(c.hdBrowseCreated, 0);
    EXPECT_EQ(c.hdDataModules, 1);
    EXPECT_EQ(form.mdiArea()->activeSubWindow()->widget(), detail);
}

TEST(MainForm, DataModuleFailureShowsTheErrorAndOpensNothing) {
    Counters c;
    auto commands = fakeCommands(c);
    commands.modules[core::miHelpdesk].ensureDataModule = [](QWidget*) {
        throw std::runtime_error("TASKS.DBF: damaged header");
    };
    TfrmMainForm form(std::move(commands), loginAs(c, kAllFull));
    form.FormActivate();
    ScriptedMessages messages;
    messages.expect("TASKS.DBF: damaged header");
    form.sbtnHDClick();
    EXPECT_EQ(c.hdBrowseCreated, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainForm, ReindexAndUpgradeAreGuarded) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    form.FormActivate();
    const int openedAtStart = c.staffOpened;
    form.addChild(new QWidget);  // any child, even a report window
    {
        ScriptedMessages messages;
        messages.expect("Must close all Velkor windows prior to reindexing");
        form.action(QStringLiteral("ReindexDataFiles1"))->trigger();
        messages.expect("Must close all Velkor windows prior to upgrading");
        form.action(QStringLiteral("UpgradefromPreviousVersion1"))->trigger();
    }
    EXPECT_EQ(c.freed, 0);
    EXPECT_EQ(c.staffClosed, 0);
    form.mdiArea()->closeAllSubWindows();

    form.ReindexDataFiles1Click();
    EXPECT_EQ(c.staffClosed, 1);
    EXPECT_EQ(c.freed, 1);
    EXPECT_EQ(c.reindexRuns, 1);
    EXPECT_EQ(c.staffOpened, openedAtStart + 1);

    c.upgradeResult = false;  // a failed upgrade runs no reindex
    form.UpgradefromPreviousVersion1Click();
    EXPECT_EQ(c.upgrades, 1);
    EXPECT_EQ(c.reindexRuns, 1);
    EXPECT_EQ(c.staffOpened, openedAtStart + 2);
    c.upgradeResult = true;
    form.UpgradefromPreviousVersion1Click();
    EXPECT_EQ(c.reindexRuns, 2);
}

TEST(MainForm, AdministrationShortcutsCheckTheRightThemselves) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, rightsOf({1, 1, 1, 1, 1, 1, 1, 3})));
    form.FormActivate();
    EXPECT_FALSE(form.action(QStringLiteral("Administration1"))->isEnabled());
    ScriptedMessages messages;
    messages.expect("Security Level is NOT sufficient").expect("Security Level is NOT sufficient");
    form.ReindexDataFiles1Click();
    form.UpgradefromPreviousVersion1Click();
    EXPECT_EQ(c.freed, 0);
    EXPECT_EQ(c.reindexRuns, 0);
}

TEST(MainForm, RefreshTimerSkipsWhileADetailOrGraphWindowIsOpen) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    form.show();
    form.FormActivate();
    form.sbtnHDClick();
    form.sbtnInventoryClick();
    form.Timer1Timer();
    EXPECT_EQ(c.hdRefreshes, 1);
    EXPECT_EQ(c.invRefreshes, 1);  // its error did not stop the help-desk refresh

    auto* graphs = form.addChild(new TfrmGraphs);
    form.Timer1Timer();
    EXPECT_EQ(c.hdRefreshes, 1);
    graphs->close();
    QTest::qWait(5);
    form.addChild(new TfrmHDDetail);
    form.Timer1Timer();
    EXPECT_EQ(c.hdRefreshes, 1);
}

TEST(MainForm, ActiveChildMenusJoinTheMainMenuByGroup) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    form.show();
    auto titles = [&form] {
        QStringList names;
        for (QAction* a : form.menuBar()->actions()) names << a->text();
        return names;
    };
    EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&Window", "&Help"}));
    auto* detail = new TfrmHDDetail;
    auto* notify = new QMenu(QStringLiteral("&Notify"), detail);
    ui::MdiHost::setChildMenus(detail, {{2, notify}});
    form.addChild(detail);
    form.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(detail->parentWidget()));
    EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&Notify", "&Window", "&Help"}));
    form.mdiArea()->closeAllSubWindows();
    QTest::qWait(5);
    EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&Window", "&Help"}));
}

namespace {

// A window that ends itself by a button of its own, as a list's Close and a detail's Save and Cancel do.
class OwnButtonForm : public QWidget {
public:
    OwnButtonForm(const QString& title, int* closes, bool refuse = false) : closes_(closes), refuse_(refuse) {
        setWindowTitle(title);
        btnClose = new QPushButton(QStringLiteral("Close"), this);
        connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    }
    QPushButton* btnClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++*closes_;
        if (refuse_)
            event->ignore();
    }

private:
    int* closes_;
    bool refuse_;
};

QStringList windowListOf(TfrmMainForm& form) {
    QMenu* window = form.findChild<QMenu*>(QStringLiteral("WindowMenu"));
    emit window->aboutToShow();
    QStringList entries;
    for (QAction* a : window->actions())
        if (a->isCheckable()) entries << a->text();
    return entries;
}

}  // namespace

TEST(MainForm, ChildClosedByItsOwnButtonLeavesNoFrameNorWindowEntry) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    form.show();
    QtWarningCatcher warnings;
    const struct {
        const char* name;
        bool freedOnClose;
        bool byMainWindow;  // through the main window's addChild, else straight into the area as modules do
    } cases[] = {{"freed, main window", true, true},
                 {"kept, main window", false, true},
                 {"freed, straight into the area", true, false},
                 {"kept, straight into the area", false, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        int keepCloses = 0, closes = 0;
        auto* keep = new OwnButtonForm(QStringLiteral("Open Work Orders"), &keepCloses);
        form.addChild(keep);
        auto* form1 = new OwnButtonForm(QStringLiteral("Edit Work Order #4"), &closes);
        form1->setAttribute(Qt::WA_DeleteOnClose, tc.freedOnClose);
        if (tc.byMainWindow) {
            form.addChild(form1);
        } else {
            QMdiSubWindow* frame = form.mdiArea()->addSubWindow(form1);
            frame->show();
            form.mdiArea()->setActiveSubWindow(frame);
        }
        QTest::qWait(1);
        ASSERT_EQ(windowListOf(form), QStringList({"&1 Open Work Orders", "&2 Edit Work Order #4"}));
        QPointer<OwnButtonForm> watched(form1);
        form1->btnClose->click();
        QTest::qWait(1);
        ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(form.mdiArea()->subWindowList().first()->widget(), keep);
        EXPECT_EQ(windowListOf(form), QStringList({"&1 Open Work Orders"}));
        EXPECT_TRUE(watched.isNull());  // freed with its frame, as the close box frees it
        EXPECT_EQ(closes, 1);           // and asked once, not again by its ending frame
        // The window left behind closes by the close box as before, asked once.
        keep->parentWidget()->close();
        QTest::qWait(1);
        EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(keepCloses, 1);
    }

    // A window that refuses its own close stays, frame and entry, and is asked once per close.
    int stubbornCloses = 0;
    auto* stubborn = new OwnButtonForm(QStringLiteral("Purchase Order"), &stubbornCloses, true);
    form.addChild(stubborn);
    stubborn->btnClose->click();
    QTest::qWait(1);
    EXPECT_EQ(stubbornCloses, 1);
    EXPECT_EQ(windowListOf(form), QStringList({"&1 Purchase Order"}));
    EXPECT_TRUE(stubborn->parentWidget()->isVisible());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST(MainForm, HelpThatCannotBeShownSaysSo) {
    Counters c;
    auto commands = fakeCommands(c);
    enum class Opener { Fails, Throws, Opens } opener = Opener::Fails;
    QStringList opened;
    commands.openDocument = [&](const QString& url) {
        if (opener == Opener::Throws) throw std::runtime_error("no opener");
        opened << url;
        return opener == Opener::Opens;
    };
    TfrmMainForm form(std::move(commands), loginAs(c, kAllFull));
    for (const char* item : {"HelpContentsItem", "HelpSearchItem", "HelpHowToUseItem"}) {
        SCOPED_TRACE(item);
        for (Opener o : {Opener::Fails, Opener::Throws}) {
            opener = o;
            ScriptedMessages messages;
            messages.expect("Unable to show the help");
            form.action(QString::fromLatin1(item))->trigger();
            EXPECT_TRUE(messages.allAnswered());
        }
        opener = Opener::Opens;
        form.action(QString::fromLatin1(item))->trigger();  // no message
    }
    ASSERT_EQ(opened.size(), 6);
    EXPECT_TRUE(opened.last().endsWith(QStringLiteral("help/index.html#using-help"))) << opened.last().toStdString();
}

TEST(MainForm, ArrangeIconsMovesOnlyTheMinimisedWindows) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), {});
    form.show();
    QMdiSubWindow* first = form.addChild(new QWidget);
    QMdiSubWindow* second = form.addChild(new QWidget);
    QMdiSubWindow* icon = form.addChild(new QWidget);
    first->setGeometry(10, 20, 200, 150);
    second->setGeometry(220, 40, 180, 120);
    icon->showMinimized();
    icon->move(150, 30);
    form.action(QStringLiteral("WindowArrangeItem"))->trigger();
    EXPECT_EQ(first->geometry(), QRect(10, 20, 200, 150));
    EXPECT_EQ(second->geometry(), QRect(220, 40, 180, 120));
    EXPECT_TRUE(icon->isMinimized());
    EXPECT_EQ(icon->x(), 0);  // lined up along the bottom edge
    EXPECT_EQ(icon->geometry().bottom() + 1, form.mdiArea()->viewport()->height());
}

TEST(MainForm, InternetFailureIsReported) {
    Counters c;
    TfrmMainForm form(fakeCommands(c), loginAs(c, kAllFull));
    ScriptedMessages messages;
    messages.expect("Unable to start your browser, Please verify that the browser is correctly installed and retry");
    form.WWW1Click();
}

class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }
    QTemporaryDir dir;
    QString previous;
};

TEST_F(BackgroundTest, UndecodableBackgroundIsDeleted) {
    QFile f(QStringLiteral("back.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    Counters c;
    TfrmMainForm form(fakeCommands(c), {});
    EXPECT_FALSE(QFile::exists(QStringLiteral("back.bmp")));
    EXPECT_FALSE(form.mdiArea()->hasBackgroundImage());
}

TEST_F(BackgroundTest, TilesCoverTheClientAndALargePictureIsDrawnOnce) {
    QImage large(2000, 1500, QImage::Format_RGB32);
    large.fill(Qt::blue);
    ASSERT_TRUE(large.save(QStringLiteral("back.bmp"), "BMP"));
    Counters c;
    TfrmMainForm form(fakeCommands(c), {});
    ASSERT_TRUE(form.mdiArea()->hasBackgroundImage());
    EXPECT_EQ(form.mdiArea()->backgroundTiles(QSize(640, 480)).size(), 1);

    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::red);
    form.mdiArea()->setBackgroundImage(small);
    const auto tiles = form.mdiArea()->backgroundTiles(QSize(250, 100));
    EXPECT_EQ(tiles.size(), 3 * 3);  // (100 div 50) + 1 rows, (250 div 100) + 1 columns
    EXPECT_EQ(tiles.last(), QRect(200, 100, 100, 50));
}

TEST_F(BackgroundTest, TheBackgroundIsFoundInAnyLetterCase) {
    const struct {
        const char* name;
        bool decodable;
    } cases[] = {{"Back.BMP", true}, {"BACK.BMP", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decodable) {
            QImage picture(20, 10, QImage::Format_RGB32);
            picture.fill(Qt::red);
            ASSERT_TRUE(picture.save(QString::fromLatin1(c.name), "BMP"));
        } else {
            QFile f(QString::fromLatin1(c.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }
        Counters counters;
        TfrmMainForm form(fakeCommands(counters), {});
        EXPECT_EQ(form.mdiArea()->hasBackgroundImage(), c.decodable);
        EXPECT_EQ(QFile::exists(QString::fromLatin1(c.name)), c.decodable);  // an undecodable one is gone
        QFile::remove(QString::fromLatin1(c.name));
    }
}

TEST_F(BackgroundTest, InternetHandsOverOnlyAPageThatIsThere) {
    Counters c;
    core::MainFormCommands commands = fakeCommands(c);
    QStringList opened;
    commands.openDocument = [&opened](const QString& path) {
        opened << path;
        return true;  // the opener starts whether or not the page exists
    };
    TfrmMainForm form(std::move(commands), {});
    {
        ScriptedMessages messages;
        messages.expect(
            "Unable to start your browser, Please verify that the browser is correctly installed and retry");
        form.WWW1Click();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_TRUE(opened.isEmpty());
    }
    QFile page(QStringLiteral("Marlstone.HTM"));  // found in any letter case
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    form.WWW1Click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(opened[0]).isFile());
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("Marlstone.HTM")));
}

TEST(AccessControl, RightsAndOncePerLoginNotices) {
    TAccessControl ac(QStringLiteral("AVERYLONGLOGINIDX"), QStringLiteral("Ann"), rightsOf({1, 2, 3, 4, 0, 1, 1, 1}));
    EXPECT_EQ(ac.LoginID(), QStringLiteral("AVERYLONGLOGINI"));
    EXPECT_EQ(ac.ModuleRight(core::miHelpdesk), 4);
    EXPECT_EQ(ac.ModuleRight(core::miTraining), 0);
    EXPECT_THROW(ac.ModuleRight(8), std::out_of_range);
    EXPECT_TRUE(ac.TakeOverdueWorkOrderNotice());
    EXPECT_FALSE(ac.TakeOverdueWorkOrderNotice());
    EXPECT_TRUE(ac.TakeOverduePONotice());
    EXPECT_FALSE(ac.TakeOverduePONotice());
}

#include "main_form_test.moc"

TEST(MainForm, OpensCentredWithRoomForItsWindowsAndComesBackWhereTheUserLeftIt) {
    QTemporaryDir windir;
    const QByteArray previous = qgetenv("VKWIN_WINDIR");
    qputenv("VKWIN_WINDIR", windir.path().toUtf8());
    const QString ini = windir.filePath(QStringLiteral("vkwin.ini"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Counters c;
    QRect userPlace;
    {
        TfrmMainForm form(fakeCommands(c), {});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.geometry(), core::openingPlacement(screen, form.roomForWindows(), std::nullopt).geometry);
        EXPECT_TRUE(screen.contains(form.geometry()));
        // Closed as it opened: nothing is written.
        form.close();
        EXPECT_FALSE(QFile::exists(ini));
        form.show();
        userPlace = QRect(screen.topLeft() + QPoint(5, 40), screen.size() / 2);
        form.setGeometry(userPlace);
        form.close();
    }
    EXPECT_TRUE(QFile::exists(ini));
    {
        TfrmMainForm form(fakeCommands(c), {});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.geometry(), userPlace);
    }
    qputenv("VKWIN_WINDIR", previous);
}
