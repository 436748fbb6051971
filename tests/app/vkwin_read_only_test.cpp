// The program started on a data directory it cannot write (a read-only copy on a CD, a share mounted
// read-only): it starts, logs in, shows its lists, and every command either works, reading only, or
// refuses saying what cannot be changed.
//
// The directory is made read-only the way a site has it: a bind mount remounted read-only, in a mount
// namespace of a process of its own (this test program started again), since permission bits do not
// stop root. The settings directory and the audit disk stay writable, as a site's are. Where the
// system allows no mount namespace the case says so and does not run.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <iostream>
#include <vector>

#include "admin/frm_edit_tables.h"
#include "admin/frm_export.h"
#include "admin/frm_replace.h"
#include "app/vkwin/vkwin_main_window.h"
#include "core/new_data_directory.h"
#include "core/startup.h"
#include "inventory/audit_disk_forms.h"
#include "inventory/audit_history.h"
#include "platform/data/table.h"
#include "platform/report/preview_window.h"
#include "platform/ui/grid.h"
#include "platform/xbase/table.h"
#include "reports/graph_selector.h"
#include "tests/support/modal_driver.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/scripted_messages.h"

namespace {

// The child process finds the data directory's parent here; its presence is also what tells
// runOnAReadOnlyCopy that it is running as the child. The export case reads it to write a file
// outside the read-only mount.
constexpr const char* kRootVariable = "VK_READ_ONLY_ROOT";  // set in the started copy
// The child exits with this code when it cannot mount the directory read-only, and the parent
// reports a note instead of a failure.
constexpr int kNoMountNamespace = 77;

// The four steps run in order and stop at the first that fails. unshare gives this process its own
// mount table. Making "/" recursively private keeps the following mounts from reaching the
// parent's namespace. Binding the path onto itself and then remounting that bind is needed because
// Linux ignores MS_RDONLY on the first MS_BIND call. Without the privilege to unshare, the result
// is false.
bool mountReadOnly(const QByteArray& path) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The first wait lets queued events run. The explicit DeferredDelete flush destroys objects left
// to deleteLater. The second wait handles whatever those deletions posted, so callers see the
// window list as it ends up.
void settle() {
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(1);
}

// The action is found by its object name. A missing or disabled action is a fatal failure, but it
// returns only from this helper, and the caller goes on.
void command(TfrmMainForm& main, const char* name) {
    QAction* item = main.action(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
    settle();
}

// Only the part after the last "::" is kept, so "admin::TfrmEditTables" becomes "TfrmEditTables".
// A name without "::" comes back whole.
QString className(const QMetaObject* meta) {
    return QString::fromLatin1(meta->className()).section(QStringLiteral("::"), -1);
}

// Only each MDI subwindow's direct widget is compared. The first match wins, and the result is
// null when no such list is open.
QWidget* listWindow(TfrmMainForm& main, const char* name) {
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() && className(sub->widget()->metaObject()) == QLatin1String(name))
            return sub->widget();
    return nullptr;
}

// Only visible buttons are searched. The '&' mnemonic marks are dropped before comparing, so a
// button captioned "&Edit" matches "Edit". A null form yields null.
QAbstractButton* button(QWidget* form, const char* caption) {
    if (!form)
        return nullptr;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String(caption))
            return b;
    return nullptr;
}

// The program as main() starts it, in the started copy inside the read-only mount: told once that
// nothing can be changed, then logged in.
struct ReadOnlyProgram {
    // Declared before main, so it is destroyed after the window that was given a reference to it.
    data::TTable tblStaf;
    std::unique_ptr<TfrmMainForm> main;
    // Nothing is torn down when starting failed before the window existed. Otherwise the window is
    // closed and its deferred deletions settled before its data modules are freed.
    ~ReadOnlyProgram() {
        if (!main)
            return;
        main->close();
        settle();
        vkwin::freeDataModules(*main);
    }
};

// The failed probe write shows the read-only mount took effect before anything else runs.
void startOnTheReadOnlyDirectory(const QString& root, ReadOnlyProgram& program) {
    ASSERT_FALSE(QFile(root + QStringLiteral("/data-dir/probe")).open(QIODevice::WriteOnly))
        << "the directory is still writable";
    // The settings directory sits under root, outside the read-only mount, so it stays writable.
    qputenv("VKWIN_WINDIR", QFile::encodeName(root + QStringLiteral("/windows")));
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/data-dir")));
    ScriptedMessages messages;
    // Exactly one notice about the directory is expected while preparing to start. allAnswered
    // below fails if it never came.
    messages.expect(QStringLiteral("cannot be written here"));
    // The current path is passed with a trailing separator added.
    ASSERT_TRUE(vkwin::prepareToStart(core::withTrailingSeparator(QDir::currentPath())));
    ASSERT_TRUE(messages.allAnswered());
    // ADMIN and secret are the administrator that runOnAReadOnlyCopy created with the directory.
    ASSERT_NO_THROW(program.main = vkwin::makeMainWindow(
                        program.tblStaf, {QStringLiteral("ADMIN"), QStringLiteral("secret")}));
    program.main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program.main.get()));
    // The activation handler is run directly once the window is exposed. A non-null accessControl
    // afterwards is taken as the login having succeeded.
    program.main->FormActivate();
    settle();
    ASSERT_NE(program.main->accessControl(), nullptr) << "not logged in";
}

// The lists, each showing its records and refusing a change.
void browseTheListsOnTheReadOnlyDirectory(const QString& root) {
    // The windows opened here stay open through the loop, which is why the report notebook can
    // still be found after it.
    ReadOnlyProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnTheReadOnlyDirectory(root, program));
    TfrmMainForm& main = *program.main;
    ScriptedMessages messages;

    // One entry per browse command. Each name in changes is a button caption that must be enabled
    // and must be refused.
    struct List {
        const char* command;
        const char* form;
        const char* table;  // named by the refusal
        bool holdsRecords;  // in the demonstration data
        std::vector<const char*> changes;
    };
    // PURCHASE.DBF and LIBRARY.DBF start empty in the demonstration data, and this test's prepare
    // step adds no rows to them.
    const List lists[] = {
        {"HelpDesk1", "TfrmHDBrowse", "TASKS.DBF", true, {"Edit", "Add", "Delete"}},
        {"Inventory1", "TfrmInvBrowse", "WORKSTAT.DBF", true, {"Edit", "Add", "Delete"}},
        {"Purchasing1", "TfrmPOBrowse", "PURCHASE.DBF", false, {"Add"}},
        {"Library1", "TfrmLibBrowse", "LIBRARY.DBF", false, {"Add"}},
        {"VelkorReports1", "TfrmReportNotebook", "Reports.dbf", true, {"New Report", "Copy"}},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.form);
        command(main, list.command);
        QWidget* form = listWindow(main, list.form);
        ASSERT_NE(form, nullptr);
        auto* grid = form->findChild<ui::TDBGrid*>();
        ASSERT_NE(grid, nullptr);
        // Compares emptiness both ways, so a list expected empty fails as well if rows show up.
        EXPECT_EQ(grid->model()->rowCount() > 0, list.holdsRecords);
        for (const char* change : list.changes) {
            SCOPED_TRACE(change);
            QAbstractButton* b = button(form, change);
            ASSERT_TRUE(b && b->isEnabled());
            // The window count is taken before the click, so an edit window opened alongside the
            // refusal is caught.
            const int windows = int(main.mdiArea()->subWindowList().size());
            // For example, the HelpDesk1 entry expects "TASKS.DBF cannot be changed" for each of
            // Edit, Add and Delete.
            messages.expect(QStringLiteral("%1 cannot be changed").arg(QLatin1String(list.table)));
            b->click();
            settle();
            EXPECT_TRUE(messages.allAnswered());
            EXPECT_EQ(main.mdiArea()->subWindowList().size(), windows) << "a window opened for the change";
        }
    }
    // A report only reads its row and the tables: it is previewed all the same.
    button(listWindow(main, "TfrmReportNotebook"), "Preview")->click();
    settle();
    // findChild searches all of the main window's descendants. The QPointer goes null rather than
    // dangling if the preview is deleted.
    QPointer<report::PreviewWindow> preview = main.findChild<report::PreviewWindow*>();
    ASSERT_TRUE(preview);
    preview->close();
    settle();
}

// The button counterpart of command: its assertions stop only this helper, and a settle follows
// the click.
void click(QWidget* form, const char* caption) {
    QAbstractButton* b = button(form, caption);
    ASSERT_TRUE(b && b->isEnabled()) << caption;
    b->click();
    settle();
}

// Every command of the menus that reads or changes the data, each ending in its window or in a refusal
// that names what cannot be changed, never in an exception, a half-done window state or silence.
void runEveryCommandOnTheReadOnlyDirectory(const QString& root) {
    // A, the drive letter in this list, points at the disk folder the prepare step filled, and C
    // points at the filesystem root.
    qputenv("VK_DRIVES", QFile::encodeName(QStringLiteral("C=/,A=") + root + QStringLiteral("/disk")));
    setModalPatience(5000);  // a dialog that opens where the command should have refused
    ReadOnlyProgram program;
    ASSERT_NO_FATAL_FAILURE(startOnTheReadOnlyDirectory(root, program));
    TfrmMainForm& main = *program.main;

    // A null message means the command is expected to finish without one. check defaults to empty
    // and runs only when set.
    struct Case {
        const char* what;
        std::function<void(TfrmMainForm&)> act;         // drives the windows as a user does
        const char* message;                            // what the command ends with; none when it just works
        std::function<void(TfrmMainForm&)> check = {};  // what must be on screen then
    };
    // A purge is refused before its dialog asks for the records to purge.
    auto purge = [](const char* name) { return [name](TfrmMainForm& m) { command(m, name); }; };
    // The list name and captions are captured by value because the returned function runs after
    // this call ends. The captions are clicked in order.
    auto inList = [](const char* list, std::vector<const char*> buttons) {
        return [list, buttons](TfrmMainForm& m) {
            QWidget* form = listWindow(m, list);
            ASSERT_NE(form, nullptr) << list;
            for (const char* b : buttons)
                click(form, b);
        };
    };
    // Opens the table definition window and clicks one change in it, for example Add in the
    // departments list.
    auto defineTable = [inList](const char* name, const char* change) {
        return [inList, name, change](TfrmMainForm& m) {
            command(m, name);
            inList("TfrmDefTable", {change})(m);
        };
    };
    // All cases share one running program. The loop below closes every window between them, so
    // each case starts from an empty workspace.
    const Case cases[] = {
        {"the configuration", [](TfrmMainForm& m) { command(m, "ConfigureVelkor1"); },
         "CONFIG.DBF cannot be changed"},
        {"an audit purge", purge("PurgeAuditHistory1"), "AUDIT.DBF cannot be changed"},
        {"a purchase order purge", purge("PurgePurchaseOrderHistory1"), "PURCHASE.DBF cannot be changed"},
        {"a work order purge", purge("PurgeWorkOrder1"), "TASKS.DBF cannot be changed"},
        {"a global replace",
         [](TfrmMainForm& m) {
             // The handler is registered before the command opens the modal dialog. done tells
             // whether the dialog was met and driven.
             ModalDriver driver;
             driver.next<admin::TfrmReplace>([](admin::TfrmReplace& d) {
                 // MatchFixedString without MatchCaseSensitive compares case-insensitively, so the
                 // table is found however its name is cased in the list.
                 d.cbDatabase->setCurrentIndex(
                     d.cbDatabase->findText(QStringLiteral("DEPT.DBF"), Qt::MatchFixedString));
                 // setCurrentIndex does not emit activated, so it is emitted here to run the
                 // form's reaction to a user's choice, which the field choice below relies on.
                 emit d.cbDatabase->activated(d.cbDatabase->currentIndex());
                 d.cbField->setCurrentIndex(0);
                 d.edValue->setText(QStringLiteral("X"));
                 d.btnOK->click();
             });
             command(m, "ReplaceValues1");
             EXPECT_TRUE(driver.done());
         },
         "DEPT.DBF cannot be changed"},
        {"an import into a table of the directory",
         [](TfrmMainForm& m) {
             ModalDriver driver;
             // Both files lie inside the data directory, so the import's target is read-only.
             driver.next<admin::TfrmExport>([](admin::TfrmExport& d) {
                 d.rbImport->setChecked(true);
                 d.edFrom->setText(QDir::current().filePath(QStringLiteral("DEPT.DBF")));
                 d.edTo->setText(QDir::current().filePath(QStringLiteral("LOCATION.DBF")));
                 d.btnOK->click();
                 // Cancel follows OK so the dialog closes whether or not OK left it open.
                 d.btnCancel->click();
             });
             command(m, "ImportExport1");
             EXPECT_TRUE(driver.done());
         },
         "LOCATION.DBF cannot be changed"},
        {"an export out of the directory",
         [](TfrmMainForm& m) {
             ModalDriver driver;
             driver.next<admin::TfrmExport>([](admin::TfrmExport& d) {
                 d.rbExport->setChecked(true);
                 d.edFrom->setText(QDir::current().filePath(QStringLiteral("DEPT.DBF")));
                 // The target is the temporary root, outside the mount, so the export can succeed.
                 d.edTo->setText(
                     QDir(qEnvironmentVariable(kRootVariable)).filePath(QStringLiteral("dept.dbf")));
                 d.btnOK->click();
                 d.btnCancel->click();
             });
             command(m, "ImportExport1");
             EXPECT_TRUE(driver.done());
         },
         "Export successfully completed",
         [](TfrmMainForm&) {
             // Opened read-only. A record count above zero shows the export wrote DEPT.DBF's rows
             // rather than an empty file.
             auto copy = xbase::Table::open(
                 QDir(qEnvironmentVariable(kRootVariable)).filePath(QStringLiteral("dept.dbf")).toStdString(),
                 {.readOnly = true});
             EXPECT_GT(copy->header().recordCount, 0u);
         }},
        {"a data file edited",
         [](TfrmMainForm& m) {
             command(m, "EditaDataFile1");
             auto* form = qobject_cast<admin::TfrmEditTables*>(listWindow(m, "TfrmEditTables"));
             ASSERT_NE(form, nullptr);
             form->cbTables->setCurrentIndex(
                 form->cbTables->findText(QStringLiteral("DEPT.DBF"), Qt::MatchFixedString));
             // Emitted by hand, as in the replace case, so the chosen table is loaded before Edit
             // is clicked.
             emit form->cbTables->activated(form->cbTables->currentIndex());
             settle();
             click(form, "Edit");
         },
         "DEPT.DBF cannot be changed",
         [](TfrmMainForm& m) {
             QWidget* form = listWindow(m, "TfrmEditTables");
             // After the refusal the form must still be in its viewing state, as its title shows.
             EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Viewing Table")))
                 << form->windowTitle().toStdString();
         }},
        {"a reindex", [](TfrmMainForm& m) { command(m, "ReindexDataFiles1"); },
         "The data files cannot be packed and reindexed: this data directory cannot be written here"},
        {"an upgrade", [](TfrmMainForm& m) { command(m, "UpgradefromPreviousVersion1"); },
         "The data files cannot be upgraded: this data directory cannot be written here"},
        {"a code table", defineTable("DefineDepartments1", "Add"), "DEPT.DBF cannot be changed"},
        {"a component added", defineTable("DefineComponents1", "Add"), "PRODUCT.DBF cannot be changed"},
        {"a component edited", defineTable("DefineComponents1", "Edit"), "PRODUCT.DBF cannot be changed"},
        {"a course added", defineTable("DefineCouRses1", "Add"), "COURSE.DBF cannot be changed"},
        {"a staff member edited", defineTable("DefineStaff1", "Edit"), "STAF.DBF cannot be changed"},
        {"a program added to the audited software list",
         [inList](TfrmMainForm& m) {
             command(m, "AuditedSoftwareList1");
             inList("TfrmSoftList", {"Add"})(m);
         },
         "PROGRAM.DBF cannot be changed"},
        {"an audit disk made",
         [](TfrmMainForm& m) {
             ModalDriver driver;
             // OK is clicked with the dialog's defaults; the refusal names ws.dbf.
             driver.next<inventory::TfrmMakeDisk>([](inventory::TfrmMakeDisk& d) { d.btnOK->click(); });
             command(m, "ForAllWorkstations1");
             EXPECT_TRUE(driver.done());
         },
         "The audit disk was not made: ws.dbf cannot be changed"},
        {"an audit disk loaded",
         [](TfrmMainForm& m) {
             ModalDriver driver;
             // Only the start of the expected message is given here.
             driver.next<inventory::TfrmLoadDisk>([](inventory::TfrmLoadDisk& d) { d.btnOK->click(); });
             command(m, "LoadDatafromAuditDisk1");
             EXPECT_TRUE(driver.done());
         },
         "The audit disk cannot be loaded: the folder"},
        {"the audit results merged", [](TfrmMainForm& m) { command(m, "MergeVelkorAuditData1"); },
         "AUDIT.DBF cannot be changed"},
        {"the audit history examined",
         [](TfrmMainForm& m) {
             ModalDriver driver;
             // Examining the history only reads, so no message is expected and the history window
             // must be open.
             driver.next<inventory::TfrmAuditHistOpt>(
                 [](inventory::TfrmAuditHistOpt& d) { d.btnOK->click(); });
             command(m, "ExamineAuditHistory1");
             EXPECT_TRUE(driver.done());
         },
         nullptr, [](TfrmMainForm& m) { EXPECT_NE(listWindow(m, "TfrmAuditHistory"), nullptr); }},
        {"the unidentified software list made",
         [](TfrmMainForm& m) { command(m, "CreateUnidentifiedSoftwareList1"); },
         "UNIDENT.DBF cannot be changed"},
        {"a purchase order edited",
         [inList](TfrmMainForm& m) {
             command(m, "Purchasing1");
             inList("TfrmPOBrowse", {"Edit"})(m);
         },
         "PURCHASE.DBF cannot be changed"},
        {"a training history opened",
         [inList](TfrmMainForm& m) {
             // Opening a training record succeeds as a read. Only changing a course inside it is
             // refused, in the two cases that follow.
             command(m, "Training1");
             inList("TfrmTRBrowse", {"Edit"})(m);
         },
         nullptr, [](TfrmMainForm& m) { EXPECT_NE(listWindow(m, "TfrmTrainingDetail"), nullptr); }},
        {"a course added to a training history",
         [inList](TfrmMainForm& m) {
             command(m, "Training1");
             inList("TfrmTRBrowse", {"Edit"})(m);
             // The refusal names TRAIHIST without its extension.
             inList("TfrmTrainingDetail", {"Add"})(m);
         },
         "TRAIHIST cannot be changed"},
        {"a course of a training history edited",
         [inList](TfrmMainForm& m) {
             command(m, "Training1");
             inList("TfrmTRBrowse", {"Edit"})(m);
             inList("TfrmTrainingDetail", {"Edit"})(m);
         },
         "TRAIHIST cannot be changed"},
        {"a library item edited",
         [inList](TfrmMainForm& m) {
             command(m, "Library1");
             inList("TfrmLibBrowse", {"Edit"})(m);
         },
         "LIBRARY.DBF cannot be changed"},
        {"a graph drawn",
         [](TfrmMainForm& m) {
             command(m, "VelkorGraphs1");
             auto* graphs = qobject_cast<TfrmGraphs*>(listWindow(m, "TfrmGraphs"));
             ASSERT_NE(graphs, nullptr);
             // The work table name is set as soon as the graph window opens.
             ASSERT_FALSE(graphs->TempGraph1Name.isEmpty());
             // Its work tables are its own, outside the data directory, and go with it.
             const QString made = QFileInfo(graphs->TempGraph1Name).absoluteFilePath();
             EXPECT_FALSE(made.startsWith(QDir::currentPath())) << made.toStdString();
             click(graphs, "OK");
             QWidget* viewer = listWindow(m, "TfrmGraphViewer");
             ASSERT_NE(viewer, nullptr);
             // Refresh draws the graph again from the same work tables.
             click(viewer, "Refresh");  // drawn again
             for (QMdiSubWindow* sub : m.mdiArea()->subWindowList())
                 sub->close();
             settle();
             // Checked after settle, so the cleanup done when the windows were destroyed has
             // already run.
             EXPECT_FALSE(QFileInfo::exists(made));
         },
         nullptr},
        {"a custom report deleted",
         [](TfrmMainForm& m) {
             command(m, "VelkorReports1");
             QWidget* reports = listWindow(m, "TfrmReportNotebook");
             ASSERT_NE(reports, nullptr);
             // Custom switches to the custom reports, where the CUSTOM1 row appended by the
             // prepare step is listed.
             click(reports, "Custom");
             click(reports, "Delete");
         },
         "Reports.dbf cannot be changed"},
        {"a custom report renamed",
         [](TfrmMainForm& m) {
             command(m, "VelkorReports1");
             QWidget* reports = listWindow(m, "TfrmReportNotebook");
             ASSERT_NE(reports, nullptr);
             click(reports, "Custom");
             click(reports, "Rename");
         },
         "Reports.dbf cannot be changed"},
    };
    // Each case runs under its own trace, so a failure names the command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The scripted answers exist only inside this block and are gone before the windows
            // are closed below.
            ScriptedMessages messages;
            if (c.message)
                messages.expect(QString::fromLatin1(c.message));
            // An exception out of a command is recorded as a failure, and the remaining cases
            // still run.
            try {
                c.act(main);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "thrown out of the window: " << e.what();
            }
            settle();
            EXPECT_TRUE(messages.allAnswered());
            if (c.check)
                c.check(main);
        }
        // Two settles follow because closing one window can post further deletions.
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            sub->close();
        settle();
        settle();
        // A case that leaves a window behind fails here instead of disturbing the next one.
        EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
    }
}

// Opened with default options, unlike the read-only open in the export check, and used only by
// prepare steps while the directory is still writable.
void appendRow(const QString& directory, const char* table,
               const std::vector<std::pair<std::string, std::string>>& values) {
    // Each value is given as a string, keyed by field name.
    auto t = xbase::Table::open(QDir(directory).filePath(QLatin1String(table)).toStdString());
    core::appendRecord(*t, values);
}

// In the parent: a demonstration data directory in `root`/data-dir, which `prepare` completes; then this
// test runs again in a process of its own, where the directory is mounted read-only and `body` runs.
void runOnAReadOnlyCopy(const std::function<void(const QString& root)>& prepare,
                        const std::function<void(const QString& root)>& body) {
    // Only the child has this variable; the parent sets it at the spawn below.
    if (qEnvironmentVariableIsSet(kRootVariable)) {
        const QString root = qEnvironmentVariable(kRootVariable);
        if (!mountReadOnly(QFile::encodeName(root + QStringLiteral("/data-dir"))))
            std::exit(kNoMountNamespace);
        body(root);
        // Returning keeps the child from starting yet another copy.
        return;
    }
    // The temporary root is removed when this function returns, after the child has finished.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    // Demonstration data, so the lists and tables have records to read.
    options.demo = true;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data-dir")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("windows")));
    core::createDataDirectory((root.path() + QStringLiteral("/data-dir")).toStdString(), options);
    // prepare runs here in the parent, while the directory can still be written.
    ASSERT_NO_FATAL_FAILURE(prepare(root.path()));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVariable), root.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The filter "suite.name" makes the child run only the test that is running now.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    program.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    // Waits at most 300000 ms, five minutes, for the child.
    ASSERT_TRUE(program.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(program.readAll());
    // Exit code 77 with a normal exit means the child could not mount. A note is printed, and the
    // test passes without having run.
    if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == kNoMountNamespace) {
        std::cout << "[ note ] no mount namespace here: the read-only data directory case did not run\n";
        return;
    }
    // The merged output of the child is shown only when a check fails.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}

}  // namespace

// The prepare step deletes the data subdirectory before the copy is made read-only.
TEST(VkwinReadOnly, StartsOnAReadOnlyDataDirectoryShowsTheListsAndRefusesEditsSayingWhy) {
    runOnAReadOnlyCopy(
        [](const QString& root) {
            // A copy that lost its empty work directory on the way.
            ASSERT_TRUE(QDir(root + QStringLiteral("/data-dir/data")).removeRecursively());
        },
        browseTheListsOnTheReadOnlyDirectory);
}

// The rows appended here give the purchasing, library, training, audit and custom report cases
// records to act on.
TEST(VkwinReadOnly, EveryCommandOnAReadOnlyDataDirectoryWorksReadingOrRefusesNamingWhatCannotChange) {
    runOnAReadOnlyCopy(
        [](const QString& root) {
            const QString dir = root + QStringLiteral("/data-dir");
            appendRow(dir, "PURCHASE.DBF", {{"PONUM", "P1"}, {"VENDOR", "Acme"}});
            appendRow(dir, "POITEM.DBF", {{"PONUM", "P1"}, {"PRODUCT", "Cable"}, {"QTY", "1"}});
            appendRow(dir, "LIBRARY.DBF", {{"ITEM", "Manual"}});
            // One TRAIHIST row for each of workstations 1 to 5, all for the same course.
            for (const char* ws : {"1", "2", "3", "4", "5"})
                appendRow(dir, "TRAIHIST.DBF", {{"NAME", "First aid"}, {"WS_NUM", ws}});
            appendRow(dir, "COURSE.DBF", {{"NAME", "First aid"}});
            appendRow(dir, "AUDIT.DBF", {{"WS_NUM", "1"}, {"FIELD", "CPU"}, {"AUDIT_DATE", "20200101"}});
            appendRow(dir, "Reports.dbf", {{"REPORT", "CUSTOM1"}, {"DESCRIPT", "Ours"}, {"TYPE", "C"}});
            // CUSTOM1.RPT is a copy of WO.RPT, to go with the CUSTOM1 row appended to Reports.dbf.
            ASSERT_TRUE(QFile::copy(dir + QStringLiteral("/WO.RPT"), dir + QStringLiteral("/CUSTOM1.RPT")));
            // An agent's result waiting for the merge.
            ASSERT_TRUE(
                QFile::copy(dir + QStringLiteral("/DEVPROBE.DBF"), dir + QStringLiteral("/data/HW1.dbf")));
            // HW1.dbf takes DEVPROBE.DBF's structure and gets one row.
            appendRow(dir, "data/HW1.dbf", {{"CPU", "486"}, {"AUDIT_DATE", "20200101"}});
            // An audit disk come back from its round.
            const QString disk = root + QStringLiteral("/disk");
            ASSERT_TRUE(QDir().mkpath(disk));
            ASSERT_TRUE(QFile::copy(dir + QStringLiteral("/NEWWS.DBF"), disk + QStringLiteral("/newws.dbf")));
            ASSERT_TRUE(
                QFile::copy(dir + QStringLiteral("/DEVPROBE.DBF"), disk + QStringLiteral("/HW7.dbf")));
            // vka.exe is created empty; opening it for writing is enough to make the file.
            QFile marker(disk + QStringLiteral("/vka.exe"));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        },
        runEveryCommandOnTheReadOnlyDirectory);
}

// The body is only a start, whose own checks confirm the login.
TEST(VkwinReadOnly, LogsInWhereTheStaffPasswordIsStillStoredInClearText) {
    // A copy of a directory from before passwords were stored one-way: the login checks the clear text
    // and leaves its one-way form for a directory that can take it.
    runOnAReadOnlyCopy(
        [](const QString& root) {
            auto staff = xbase::Table::open((root + QStringLiteral("/data-dir/STAF.DBF")).toStdString());
            // requireField returns the field's index, used for reading and writing below.
            const int login = staff->requireField("LOGIN");
            const int password = staff->requireField("PASSWORD");
            bool found = false;
            // Each row is visited, and logins are compared after trimming the padding of the
            // fixed-width field. Every ADMIN row gets the clear text.
            for (staff->top(); !staff->eof(); staff->skip(1)) {
                if (QString::fromStdString(staff->getString(login)).trimmed() != QLatin1String("ADMIN"))
                    continue;
                // The record is locked around the write and flushed before being unlocked.
                ASSERT_TRUE(staff->lockRecord(staff->recno()));
                staff->putString(password, "secret");
                staff->flush();
                staff->unlockRecord(staff->recno());
                found = true;
            }
            // Fails if no row had the ADMIN login, since the case would then prove nothing.
            ASSERT_TRUE(found);
        },
        [](const QString& root) {
            ReadOnlyProgram program;
            startOnTheReadOnlyDirectory(root, program);
        });
}
