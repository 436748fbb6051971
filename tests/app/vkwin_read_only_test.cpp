// The program started on a data directory it cannot write (a read-only copy on a CD, a share mounted
// read-only): it starts, logs in, shows its lists, and refuses a change saying why.
//
// The directory is made read-only the way a site has it: a bind mount remounted read-only, in a mount
// namespace of a process of its own (this test program started again), since permission bits do not
// stop root. Where the system allows no mount namespace the case says so and does not run.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <vector>

#include "app/vkwin/vkwin_main_window.h"
#include "core/new_data_directory.h"
#include "core/startup.h"
#include "platform/data/table.h"
#include "platform/report/preview_window.h"
#include "platform/ui/grid.h"
#include "tests/support/scripted_messages.h"

namespace {

constexpr const char* kRootVariable = "VK_READ_ONLY_ROOT";  // set in the started copy
constexpr int kNoMountNamespace = 77;

bool mountReadOnly(const QByteArray& path) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

void settle() {
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(1);
}

void command(TfrmMainForm& main, const char* name) {
    QAction* item = main.action(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
    settle();
}

QString className(const QMetaObject* meta) {
    return QString::fromLatin1(meta->className()).section(QStringLiteral("::"), -1);
}

QWidget* listWindow(TfrmMainForm& main, const char* name) {
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() && className(sub->widget()->metaObject()) == QLatin1String(name))
            return sub->widget();
    return nullptr;
}

QAbstractButton* button(QWidget* form, const char* caption) {
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String(caption))
            return b;
    return nullptr;
}

// In the started copy, inside the read-only mount: the program's start as main() makes it, told once
// that nothing can be changed, then the lists, each showing its records and refusing a change.
void runOnTheReadOnlyDirectory(const QString& root) {
    if (!mountReadOnly(QFile::encodeName(root)))
        std::exit(kNoMountNamespace);
    ASSERT_FALSE(QFile(root + QStringLiteral("/data-dir/probe")).open(QIODevice::WriteOnly))
        << "the directory is still writable";
    qputenv("VKWIN_WINDIR", QFile::encodeName(root + QStringLiteral("/windows")));
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/data-dir")));

    ScriptedMessages messages;
    messages.expect(QStringLiteral("cannot be written here"));
    ASSERT_TRUE(vkwin::prepareToStart(core::withTrailingSeparator(QDir::currentPath())));
    ASSERT_TRUE(messages.allAnswered());
    data::TTable tblStaf;
    std::unique_ptr<TfrmMainForm> main;
    ASSERT_NO_THROW(main =
                        vkwin::makeMainWindow(tblStaf, {QStringLiteral("ADMIN"), QStringLiteral("secret")}));
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    main->FormActivate();
    settle();
    ASSERT_NE(main->accessControl(), nullptr) << "not logged in";

    struct List {
        const char* command;
        const char* form;
        const char* table;  // named by the refusal
        bool holdsRecords;  // in the demonstration data
        std::vector<const char*> changes;
    };
    const List lists[] = {
        {"HelpDesk1", "TfrmHDBrowse", "TASKS.DBF", true, {"Edit", "Add", "Delete"}},
        {"Inventory1", "TfrmInvBrowse", "WORKSTAT.DBF", true, {"Edit", "Add", "Delete"}},
        {"Purchasing1", "TfrmPOBrowse", "PURCHASE.DBF", false, {"Add"}},
        {"Library1", "TfrmLibBrowse", "LIBRARY.DBF", false, {"Add"}},
        {"VelkorReports1", "TfrmReportNotebook", "Reports.dbf", true, {"New Report", "Copy"}},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.form);
        command(*main, list.command);
        QWidget* form = listWindow(*main, list.form);
        ASSERT_NE(form, nullptr);
        auto* grid = form->findChild<ui::TDBGrid*>();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->rowCount() > 0, list.holdsRecords);
        for (const char* change : list.changes) {
            SCOPED_TRACE(change);
            QAbstractButton* b = button(form, change);
            ASSERT_TRUE(b && b->isEnabled());
            const int windows = int(main->mdiArea()->subWindowList().size());
            messages.expect(QStringLiteral("%1 cannot be changed").arg(QLatin1String(list.table)));
            b->click();
            settle();
            EXPECT_TRUE(messages.allAnswered());
            EXPECT_EQ(main->mdiArea()->subWindowList().size(), windows) << "a window opened for the change";
        }
    }
    // A report only reads its row and the tables: it is previewed all the same.
    button(listWindow(*main, "TfrmReportNotebook"), "Preview")->click();
    settle();
    QPointer<report::PreviewWindow> preview = main->findChild<report::PreviewWindow*>();
    ASSERT_TRUE(preview);
    preview->close();
    settle();

    main->close();
    settle();
    vkwin::freeDataModules(*main);
}

}  // namespace

TEST(VkwinReadOnly, StartsOnAReadOnlyDataDirectoryShowsTheListsAndRefusesEditsSayingWhy) {
    if (qEnvironmentVariableIsSet(kRootVariable)) {
        runOnTheReadOnlyDirectory(qEnvironmentVariable(kRootVariable));
        return;
    }
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    options.demo = true;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data-dir")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("windows")));
    core::createDataDirectory((root.path() + QStringLiteral("/data-dir")).toStdString(), options);
    // A copy that lost its empty work directory on the way.
    ASSERT_TRUE(QDir(root.path() + QStringLiteral("/data-dir/data")).removeRecursively());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVariable), root.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    program.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(program.readAll());
    if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == kNoMountNamespace) {
        std::cout << "[ note ] no mount namespace here: the read-only data directory case did not run\n";
        return;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}
