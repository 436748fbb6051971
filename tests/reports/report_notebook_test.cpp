// The report catalogue over a real Reports.dbf in a temporary data directory: module choice and
// rights, copying, deleting, printing with and without a date range (read back with pdftotext), and
// the designer started as a program of its own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <unistd.h>

#include "core/access_control.h"
#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/settings_file.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/crpe.h"
#include "platform/report/dbf_row_source.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/report/value.h"
#include "platform/report/value_format.h"
#include "platform/report/preview_window.h"
#include "platform/report/shipped_reports.h"
#include "platform/ui/grid.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "reports/report_date_filter.h"
#include "reports/report_files.h"
#include "reports/report_notebook.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_messages.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Each test gets a fresh temporary data directory with empty Reports.dbf and TASKS.DBF plus the
// shipped report files, and that directory becomes the working directory. A second temporary
// directory holds the settings file, and a third receives PDF output.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // The index factory and the two xbase settings are process-wide. They are set before any
        // table is created or opened.
        xbase::CdxIndexSet::registerFactory();
        xbase::setDeleted(true);
        xbase::setExact(true);
        // The working directory is saved so TearDown can restore it. Several tests also check that
        // the form leaves it at the data directory after printing, previewing or designing.
        previous_ = QDir::currentPath();
        for (const char* table : {"Reports.dbf", "TASKS.DBF"})
            core::createTable(dir_.path().toStdString(), core::tableSpec(table));
        report::writeShippedReports(dir_.path());
        QDir::setCurrent(dir_.path());
        // The settings file lives outside the data directory. open() hands its path to every form
        // it creates.
        settingsPath_ = windows_.filePath(QStringLiteral("vkwin.ini"));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    // Each call opens the table by file name and appends one record, given as field-name and value
    // strings.
    void add(const char* table, const Values& values) {
        auto t = xbase::Table::open(QDir(dir_.path()).filePath(QString::fromLatin1(table)).toStdString());
        core::appendRecord(*t, values);
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(dir_.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bool exists(const QString& name) const { return QFile::exists(QDir(dir_.path()).filePath(name)); }

    // access is null in most tests, which the rights test treats as unrestricted. With
    // WA_DeleteOnClose turned off, closing the form does not delete it while the unique_ptr still
    // owns it.
    std::unique_ptr<TfrmReportNotebook> open(const TAccessControl* access = nullptr) {
        auto form = std::make_unique<TfrmReportNotebook>(access);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->SettingsPath = settingsPath_;
        form->show();
        return form;
    }
    // The rows of Reports.dbf as "REPORT|DESCRIPT|TYPE|DATADIC|SUMMARY".
    QStringList rows() {
        // A separate table object reads Reports.dbf from disk, so only rows the form actually
        // stored are seen. SUMMARY is reduced to T or F.
        QStringList out;
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QStringLiteral("Reports.dbf"));
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            QStringList r;
            for (const char* f : {"REPORT", "DESCRIPT", "TYPE", "DATADIC"})
                r << t.fieldByName(QString::fromLatin1(f))->asString().trimmed();
            r << (t.fieldByName(QStringLiteral("SUMMARY"))->asBoolean() ? "T" : "F");
            out << r.join(QLatin1Char('|'));
        }
        return out;
    }
    // With "-" as the output name, pdftotext writes to standard output; -layout keeps the columns
    // in their positions. The wait is capped at 20 seconds. If the tool or the file is missing,
    // the text is empty and every contains check fails.
    QString pdfText(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir dir_;
    QTemporaryDir windows_;
    QTemporaryDir out_;
    QString previous_;
    QString settingsPath_;
};

// Per the cases, a stem must be non-empty. Path separators of either kind, a drive prefix, "..", a
// leading space and eleven characters are refused, while an embedded space is allowed.
TEST(ReportFiles, StemsNeverLeaveTheDataDirectory) {
    struct Case {
        const char* stem;
        bool ok;
    } cases[] = {{"WO", true},           {"R500", true}, {"MY REP", true}, {"", false},
                 {"../WO", false},       {"a/b", false}, {"a\\b", false},  {"C:WO", false},
                 {"ABCDEFGHIJK", false}, {" WO", false}, {"..", false}};
    for (const auto& c : cases)
        EXPECT_EQ(reports::isReportStem(QString::fromLatin1(c.stem)), c.ok) << c.stem;
}

// R500.rpt and r501.RPT exist in different letter cases, so numbering treats them as taken
// regardless of case and the copy becomes R502. The new row has TYPE C but keeps DATADIC II and
// SUMMARY T from the original, and the form then shows module 6.
TEST_F(Catalogue, CopyTakesTheNextFreeStemAndKeepsTheDateKind) {
    write("R500.rpt", "x");
    write("r501.RPT", "x");
    add("Reports.dbf",
        {{"REPORT", "WO"}, {"DESCRIPT", "Work orders"}, {"TYPE", "H"}, {"DATADIC", "II"}, {"SUMMARY", "T"}});
    auto form = open();
    form->setModuleIndex(2);
    // askText stands in for the input prompt. Setting value supplies the new description, and
    // returning true accepts it.
    form->askText = [](const QString& caption, const QString&, QString& value) {
        EXPECT_EQ(caption, QStringLiteral("Copy Report"));
        value = QStringLiteral("My copy");
        return true;
    };
    form->btnCopyClick();
    EXPECT_TRUE(exists("R502.rpt"));
    QFile copy(QDir(dir_.path()).filePath("R502.rpt")), original(QDir(dir_.path()).filePath("WO.RPT"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_EQ(rows(), (QStringList{"WO|Work orders|H|II|T", "R502|My copy|C|II|T"}));
    EXPECT_EQ(form->moduleIndex(), 6);
}

TEST_F(Catalogue, CopyOfAMissingFileAddsNoRow) {
    add("Reports.dbf", {{"REPORT", "GONE"}, {"DESCRIPT", "Gone"}, {"TYPE", "I"}});
    auto form = open();
    form->askText = [](const QString&, const QString&, QString&) { return true; };
    ScriptedMessages messages;
    messages.expect("Copy Failed");
    form->btnCopyClick();
    EXPECT_EQ(rows().size(), 1);
    EXPECT_FALSE(exists("R500.rpt"));
}

// Rights are indexed by module. A value of 2 at index 6 is not enough to enable any custom command
// in module 6, and it disables New and Copy everywhere. With no access control, only module 6
// enables Design, Delete and Rename.
TEST_F(Catalogue, ModuleChoiceAndRightsEnableTheCustomCommands) {
    TAccessControl readOnly(QStringLiteral("BOB"), QStringLiteral("Bob"), {});
    TAccessControl::Rights rights{};
    rights[6] = 2;
    TAccessControl limited(QStringLiteral("ANN"), QStringLiteral("Ann"), rights);
    struct Case {
        const TAccessControl* access;
        int module;
        bool customCommands;
        bool newAndCopy;
    } cases[] = {{nullptr, 0, false, true},
                 {nullptr, 6, true, true},
                 {&limited, 6, false, false},
                 {&limited, 2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        auto form = open(c.access);
        form->setModuleIndex(c.module);
        for (QPushButton* b : {form->btnDesign, form->btnDelete, form->btnRename})
            EXPECT_EQ(b->isEnabled(), c.customCommands) << b->objectName().toStdString();
        EXPECT_EQ(form->btnNew->isEnabled(), c.newAndCopy);
        EXPECT_EQ(form->btnCopy->isEnabled(), c.newAndCopy);
        // Preview and Print are enabled in every case.
        EXPECT_TRUE(form->btnPreview->isEnabled());
        EXPECT_TRUE(form->btnPrint->isEnabled());
    }
}

TEST_F(Catalogue, DeleteRemovesFileAndRowButNeverAFileOutside) {
    QTemporaryDir outside;
    QFile victim(QDir(outside.path()).filePath("keep.rpt"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    // The hostile stem is a relative path from the data directory to a file outside it, cut to its
    // first ten characters when stored.
    const QString hostile = QDir(dir_.path()).relativeFilePath(QDir(outside.path()).filePath("keep"));
    write("R500.rpt", "x");
    add("Reports.dbf", {{"REPORT", "R500"}, {"DESCRIPT", "Mine"}, {"TYPE", "C"}});
    add("Reports.dbf", {{"REPORT", hostile.left(10).toStdString()}, {"DESCRIPT", "Odd"}, {"TYPE", "C"}});
    auto form = open();
    form->setModuleIndex(6);
    {
        ScriptedMessages messages;
        messages.expect("Do you wish to delete this report?", ui::mbYes);
        // first() is called before each delete. The R500 row was added first, so after it is
        // deleted the hostile row becomes the first row.
        form->tblReports->first();
        form->btnDeleteClick();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_FALSE(exists("R500.rpt"));
    EXPECT_EQ(rows().size(), 1);
    {
        ScriptedMessages messages;
        messages.expect("Do you wish to delete this report?", ui::mbYes);
        form->tblReports->first();
        form->btnDeleteClick();
    }
    EXPECT_TRUE(victim.exists());
    // Deleting a stem whose file does not exist still counts as success. A stem that leaves the
    // directory is refused with false.
    EXPECT_TRUE(reports::deleteReportFile(QDir(dir_.path()), QStringLiteral("NONE")));
    EXPECT_FALSE(reports::deleteReportFile(QDir(dir_.path()), QStringLiteral("../keep")));
}

// The three jobs were completed before, inside and after the range. OK applies FromDate and
// ToDate, so only INSIDEJOB prints together with the report title. Cancel gives an empty formula,
// so all three print.
TEST_F(Catalogue, PrintsThroughTheEngineWithTheDateRangeOfASummaryReport) {
    add("TASKS.DBF", {{"WO_NUM", "101"}, {"REQUEST", "EARLYJOB"}, {"COMPLETED", "19961231"}});
    add("TASKS.DBF", {{"WO_NUM", "102"}, {"REQUEST", "INSIDEJOB"}, {"COMPLETED", "19970215"}});
    add("TASKS.DBF", {{"WO_NUM", "103"}, {"REQUEST", "LATEJOB"}, {"COMPLETED", "19970401"}});
    add("Reports.dbf", {{"REPORT", "WO"}, {"DESCRIPT", "Completed jobs"}, {"TYPE", "I"}, {"SUMMARY", "T"}});
    auto form = open();
    form->FromDate = QDate(1997, 1, 1);
    form->ToDate = QDate(1997, 3, 31);
    const QString pdf = QDir(out_.path()).filePath("jobs.pdf");
    // choosePrinter replaces the printer dialog. Returning true with PDF format and a file name
    // sends each print run to that file.
    form->choosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    struct Case {
        const char* button;  // of the date dialog
        QStringList shown;
        QStringList hidden;
    } cases[] = {{"BitBtn1", {"INSIDEJOB", "Completed jobs"}, {"EARLYJOB", "LATEJOB"}},
                 {"BitBtn2", {"EARLYJOB", "INSIDEJOB", "LATEJOB"}, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The PDF is removed first so that output from the previous case cannot satisfy this
        // case's checks.
        QFile::remove(pdf);
        QTimer::singleShot(0, [&c] {
            auto* dialog = qobject_cast<reports::TfrmRPFilter*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QPushButton*>(QLatin1String(c.button))->click();
        });
        form->btnPrintClick();
        const QString text = pdfText(pdf);
        for (const QString& s : c.shown)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString& s : c.hidden)
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
    }
    // Printing must leave the working directory at the data directory.
    EXPECT_EQ(QDir::currentPath(), QDir(dir_.path()).absolutePath());
}

// A missing report file is reported by name before any printer dialog opens. choosePrinter fails
// the test if it is called.
TEST_F(Catalogue, PrintOfAMissingFileSaysSo) {
    add("Reports.dbf", {{"REPORT", "GONE"}, {"DESCRIPT", "Gone"}, {"TYPE", "I"}});
    auto form = open();
    form->choosePrinter = [](QPrinter&) {
        ADD_FAILURE() << "no printer dialog for a missing file";
        return false;
    };
    ScriptedMessages messages;
    messages.expect("GONE.rpt is missing");
    form->btnPrintClick();
    EXPECT_TRUE(messages.allAnswered());
}

// VK_PDF_DIR chooses the folder for printing without a printer, and the file is named after the
// report's description. A folder that is missing, is a file, or cannot be written to produces a
// message naming the folder in native separators, and no PDF is written.
TEST_F(Catalogue, PrintWithoutAPrinterGoesToThePdfFolderAndNamesAFolderItCannotUse) {
    add("TASKS.DBF", {{"WO_NUM", "101"}, {"REQUEST", "ONLYJOB"}});
    add("Reports.dbf", {{"REPORT", "WO"}, {"DESCRIPT", "All jobs"}, {"TYPE", "I"}});
    QTemporaryDir pdfDir;
    QFile file(QDir(pdfDir.path()).filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir(pdfDir.path()).mkdir("locked");
    // Read and execute only, so the owner cannot create files in it.
    QFile::setPermissions(QDir(pdfDir.path()).filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        QString folder;
        const char* message;  // empty: printed
    };
    std::vector<Case> cases = {{pdfDir.path(), ""},
                               {QDir(pdfDir.path()).filePath("missing"), "does not exist"},
                               {file.fileName(), "is not a folder"}};
    if (geteuid() != 0)  // the superuser writes into any folder
        cases.push_back({QDir(pdfDir.path()).filePath("locked"), "cannot be written to"});
    auto form = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const ScopedEnvironment pdfFolder("VK_PDF_DIR", c.folder);
        const QString expected = QDir(c.folder).filePath("All jobs.pdf");
        // The dialog opens on the file the program would write, and the user keeps it.
        form->choosePrinter = [&](QPrinter& printer) {
            EXPECT_EQ(printer.outputFileName(), expected);
            return true;
        };
        ScriptedMessages messages;
        if (*c.message)
            messages.expect(QDir::toNativeSeparators(c.folder) + " " + c.message);
        form->btnPrintClick();
        EXPECT_TRUE(messages.allAnswered());
        // The PDF exists only in the case without a message.
        EXPECT_EQ(QFile::exists(expected), !*c.message);
        if (!*c.message) {
            EXPECT_TRUE(pdfText(expected).contains("ONLYJOB"));
        }
    }
    // Write permission is restored so the temporary directory can remove the locked folder.
    QFile::setPermissions(QDir(pdfDir.path()).filePath("locked"), QFile::ReadOwner | QFile::WriteOwner |
                                                                      QFile::ExeOwner);
}

// The stored designer directory does not exist. Answering No to the not-found question makes
// StartReportDesigner return false and renames CRW.INI in the settings directory to CRW.OLD.
TEST_F(Catalogue, MissingDesignerAsksAndRetiresItsSettingsFile) {
    core::SettingsFile(settingsPath_.toStdString())
        .setReportDesignerDirectory(QStringLiteral("/no/such/dir"));
    QFile ini(QDir(windows_.path()).filePath("CRW.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    add("Reports.dbf", {{"REPORT", "WO"}, {"DESCRIPT", "Work orders"}, {"TYPE", "C"}});
    auto form = open();
    form->setModuleIndex(6);
    ScriptedMessages messages;
    messages.expect("Crystal Reports not found", ui::mbNo);
    EXPECT_FALSE(form->StartReportDesigner());
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_TRUE(QFile::exists(QDir(windows_.path()).filePath("CRW.OLD")));
    EXPECT_FALSE(ini.exists());
}

TEST_F(Catalogue, TypedLettersFindTheReportAndEnterPreviewsItWithoutARangeWhenCancelled) {
    add("Reports.dbf", {{"REPORT", "WSLIST"}, {"DESCRIPT", "Assets"}, {"TYPE", "I"}});
    add("Reports.dbf", {{"REPORT", "WOCOMPL"}, {"DESCRIPT", "Salaries"}, {"TYPE", "I"}, {"SUMMARY", "T"}});
    // Two rows share the stem WSLIST. The typed search below finds a row by the start of its
    // description, not by its stem.
    add("Reports.dbf", {{"REPORT", "WSLIST"}, {"DESCRIPT", "Zones"}, {"TYPE", "I"}});
    auto form = open();
    form->tblReports->first();
    form->DBGrid1->setFocus();
    QTest::keyClicks(form->DBGrid1, QStringLiteral("sal"));
    EXPECT_EQ(form->tblReports->fieldByName(QStringLiteral("DESCRIPT"))->asString().trimmed(),
              QStringLiteral("Salaries"));

    // The answer is queued before Return is pressed, because Return opens the modal date dialog
    // and blocks until that dialog closes.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<reports::TfrmRPFilter*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    });
    QTest::keyClick(form->DBGrid1, Qt::Key_Return);
    ASSERT_NE(form->ReportEngine, nullptr);
    // Cancelling leaves the group selection as a single empty string, so the preview has no range.
    // The preview window takes the row's description as its title.
    EXPECT_EQ(form->ReportEngine->GroupSelectionFormula, QStringList{QString()});
    EXPECT_EQ(form->ReportEngine->Destination, report::ReportDestination::ToWindow);
    ASSERT_NE(form->ReportEngine->ReportWindowHandle(), nullptr);
    EXPECT_EQ(form->ReportEngine->ReportWindowHandle()->windowTitle(), QStringLiteral("Salaries"));
    EXPECT_EQ(QDir::currentPath(), QDir(dir_.path()).absolutePath());
    // The preview window is closed so it does not outlive the test.
    form->ReportEngine->ReportWindowHandle()->close();
}

TEST_F(Catalogue, ARowAnotherUserHoldsIsLeftAloneByEveryCommand) {
    write("R500.rpt", "x");
    auto form = open();
    form->setModuleIndex(6);
    // With no rows, Design and Rename do nothing and show no message.
    form->btnDesignClick();  // no row: nothing happens, not even the designer question
    form->btnRenameClick();

    add("Reports.dbf", {{"REPORT", "R500"}, {"DESCRIPT", "Mine"}, {"TYPE", "C"}, {"SUMMARY", "T"}});
    // The module is set again after the row is added, and first() then positions on that row.
    form->setModuleIndex(6);
    form->tblReports->first();
    const quint32 recno = form->tblReports->recNo();
    form->askText = [](const QString&, const QString&, QString&) {
        ADD_FAILURE() << "no question for a row in use";
        return false;
    };
    form->choosePrinter = [](QPrinter&) {
        ADD_FAILURE() << "no printer dialog for a row in use";
        return false;
    };
    // Another process holds a lock on this record of Reports.dbf. holding() confirms the lock is
    // in place before any command runs.
    LockHolderProcess other(QDir(dir_.path()).filePath("Reports.dbf"), recno);
    ASSERT_TRUE(other.holding());
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Preview", [&] { form->btnPreviewClick(); }}, {"Print", [&] { form->btnPrintClick(); }},
        {"Design", [&] { form->btnDesignClick(); }},   {"Copy", [&] { form->btnCopyClick(); }},
        {"Rename", [&] { form->btnRenameClick(); }},
    };
    // Each command shows only the in-use message. askText and choosePrinter fail the test if they
    // are reached, so no prompt may come first.
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        ScriptedMessages messages;
        messages.expect("Record is currently in use. Please try later..");
        run();
        EXPECT_TRUE(messages.allAnswered());
    }
    {
        ScriptedMessages messages;
        // Delete is the one command that asks its question before it finds the row locked.
        messages.expect("Do you wish to delete this report?", ui::mbYes)
            .expect("Record is currently in use. Please try later..");
        form->btnDeleteClick();
        EXPECT_TRUE(messages.allAnswered());
    }
    // At the end no engine was created, no designer process started, the file remains and the row
    // is unchanged.
    EXPECT_EQ(form->ReportEngine, nullptr);
    EXPECT_EQ(form->designerProcess(), nullptr);
    EXPECT_TRUE(exists("R500.rpt"));
    EXPECT_EQ(rows(), QStringList{"R500|Mine|C||T"});
}

TEST_F(Catalogue, OneWindowInTheMainWindowAreaFrontedWhenAskedAgain) {
    QWidget main;
    auto* area = new QMdiArea(&main);
    main.resize(800, 600);
    area->resize(800, 600);
    main.show();
    // ShowReportNotebook puts the form in the QMdiArea child of the given widget as a 590 by 400
    // sub-window at the origin, opened on module 0.
    reports::ShowReportNotebook(&main);
    QPointer<TfrmReportNotebook> first = reports::reportNotebook();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Report Listing"));
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(area->subWindowList().front()->geometry(), QRect(0, 0, 590, 400));
    EXPECT_EQ(first->moduleIndex(), 0);  // Inventory

    area->subWindowList().front()->showMinimized();
    // A second call while the window is minimised adds no new window. It makes the existing
    // sub-window active, and the same form instance is kept.
    reports::ShowReportNotebook(&main);
    EXPECT_EQ(reports::reportNotebook(), first.data());
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(area->activeSubWindow(), area->subWindowList().front());

    // Quit schedules deletion. Sending the posted DeferredDelete events runs it, which clears the
    // QPointer, resets reportNotebook() to null and empties the area.
    first->btnQuitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(reports::reportNotebook(), nullptr);
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

// A stand-in designer: a script that records its arguments and, when told, saves a report.
QString writeDesigner(const QString& directory, const QString& body) {
    // Writes a shell script named crw32.exe. Its first command writes each argument on its own
    // line to args.txt in the script's directory, and then it runs body.
    const QString path = QDir(directory).filePath("crw32.exe");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QDir(directory).filePath("args.txt") + "\"\n" + body +
             "\n")
                .toUtf8());
    f.close();
    // The owner-execute bit is added so QProcess can run the script.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Answering Yes to the not-found question calls locateDesigner. The directory found is saved in
// the settings file with a trailing slash. The report path, spaces included, reaches the designer
// as a single argument.
TEST_F(Catalogue, DesignerLocatedOnceIsRememberedAndGetsTheReportAsOneArgument) {
    QTemporaryDir designerDir;
    writeDesigner(designerDir.path(), {});
    write("CRW.CRR", "crr");
    add("Reports.dbf", {{"REPORT", "MY REP"}, {"DESCRIPT", "Mine"}, {"TYPE", "C"}});
    write("MY REP.rpt", "x");
    auto form = open();
    form->setModuleIndex(6);
    form->locateDesigner = [&] { return QDir(designerDir.path()).filePath("crw32.exe"); };
    ScriptedMessages messages;
    messages.expect("Crystal Reports not found", ui::mbYes);
    ASSERT_TRUE(form->StartReportDesigner());
    ASSERT_TRUE(form->designerProcess());
    form->designerProcess()->waitForFinished(10000);
    QFile args(QDir(designerDir.path()).filePath("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QDir(dir_.path()).filePath("MY REP.rpt") + "\n");
    // A CRW.CRR file is present in the designer's directory afterwards; the test only wrote it to
    // the data directory.
    EXPECT_TRUE(QFile::exists(QDir(designerDir.path()).filePath("CRW.CRR")));
    EXPECT_EQ(core::SettingsFile(settingsPath_.toStdString()).reportDesignerDirectory(),
              designerDir.path() + "/");
}

// The cases run one after another in the same data directory, so rows from one case carry into the
// next. Saving nothing adds no row. A saved MYREP.RPT is listed with the description Untitled even
// when askText returns false. A twelve-character stem is refused with a message.
TEST_F(Catalogue, NewReportTakesTheSavedFileOrDisappears) {
    QTemporaryDir designerDir;
    core::SettingsFile(settingsPath_.toStdString()).setReportDesignerDirectory(designerDir.path());
    struct Case {
        const char* body;
        bool answer;
        QStringList rows;  // in the same directory, one case after the other
        const char* message;
    } cases[] = {{"", true, {}, nullptr},
                 {"sleep 1; echo x > MYREP.RPT", false, {"MYREP|Untitled|C||F"}, nullptr},
                 // Too long for the catalogue's file name: not cut down to name another file.
                 {"sleep 1; echo x > MONTHLYSALES.RPT",
                  true,
                  {"MYREP|Untitled|C||F"},
                  "MONTHLYSALES.rpt cannot be listed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        writeDesigner(designerDir.path(), QString::fromLatin1(c.body));
        auto form = open();
        form->askText = [&](const QString& caption, const QString&, QString& value) {
            EXPECT_EQ(caption, QStringLiteral("Create Report"));
            EXPECT_EQ(value, QStringLiteral("Untitled"));
            return c.answer;
        };
        ScriptedMessages messages;
        if (c.message)
            messages.expect(QString::fromLatin1(c.message));
        form->btnNewClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(QDir::currentPath(), QDir(dir_.path()).absolutePath());
    }
}

// New lists only a report file the designer created: not one it merely saved again, not one of the
// forms the program prints, not a stem another row already names.
TEST_F(Catalogue, NewListsOnlyAFileThatDidNotExistBefore) {
    QTemporaryDir designerDir;
    core::SettingsFile(settingsPath_.toStdString()).setReportDesignerDirectory(designerDir.path());
    write("R500.rpt", "x");
    add("Reports.dbf", {{"REPORT", "GHOST"}, {"DESCRIPT", "Listed, file not made yet"}, {"TYPE", "C"}});
    // The printed form's file is removed so the designer creates customwo.rpt afresh, and the
    // refusal then depends only on its name.
    QFile::remove(QDir(dir_.path()).filePath("CustomWO.RPT"));
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"sleep 1; echo y > R500.rpt", nullptr},  // saved again: there before
        {"sleep 1; echo y > customwo.rpt", "customwo.rpt is already in use"},
        {"sleep 1; echo y > ghost.RPT", "ghost.RPT is already in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        writeDesigner(designerDir.path(), QString::fromLatin1(c.body));
        auto form = open();
        form->askText = [](const QString&, const QString&, QString&) { return true; };
        ScriptedMessages messages;
        if (c.message)
            messages.expect(QString::fromLatin1(c.message));
        form->btnNewClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(rows(), QStringList({"GHOST|Listed, file not made yet|C||F"}));
    }
    // Refused files are left on disk; only listing them is refused.
    EXPECT_TRUE(exists("customwo.rpt"));
    EXPECT_TRUE(exists("ghost.RPT"));
}

// Delete removes the row but never a form the program prints nor a file another row still lists.
TEST_F(Catalogue, DeleteKeepsFormsAndFilesOtherRowsUse) {
    write("CustomWO.RPT", "form");
    write("SHARED.rpt", "shared");
    add("Reports.dbf", {{"REPORT", "CustomWO"}, {"DESCRIPT", "A"}, {"TYPE", "C"}});
    add("Reports.dbf", {{"REPORT", "shared"}, {"DESCRIPT", "B"}, {"TYPE", "C"}});
    add("Reports.dbf", {{"REPORT", "SHARED"}, {"DESCRIPT", "C"}, {"TYPE", "C"}});
    auto form = open();
    form->setModuleIndex(6);
    for (int i = 0; i < 2; ++i) {
        ScriptedMessages messages;
        messages.expect("Do you wish to delete this report?", ui::mbYes);
        form->tblReports->first();
        form->btnDeleteClick();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(rows(), QStringList({"SHARED|C|C||F"}));
    EXPECT_TRUE(exists("CustomWO.RPT"));
    EXPECT_TRUE(exists("SHARED.rpt"));
}

// A copy whose row cannot be stored leaves no file behind.
TEST_F(Catalogue, CopyWhoseRowCannotBeStoredRemovesItsFile) {
    add("Reports.dbf", {{"REPORT", "WO"}, {"DESCRIPT", "Work orders"}, {"TYPE", "H"}});
    auto form = open();
    form->setModuleIndex(2);
    form->askText = [](const QString&, const QString&, QString&) { return true; };
    // BeforePost throws, so storing the copy's row fails. The form reports Copy Failed and removes
    // the R500.rpt it had already written.
    form->tblReports->BeforePost = [](data::TTable&) { throw data::DataError(QStringLiteral("disk full")); };
    ScriptedMessages messages;
    messages.expect("Copy Failed");
    form->btnCopyClick();
    EXPECT_TRUE(messages.allAnswered());
    form->tblReports->BeforePost = nullptr;
    EXPECT_FALSE(exists("R500.rpt"));
    EXPECT_EQ(rows().size(), 1);
    // A number another user has just taken is skipped: the copy takes the next.
    write("r500.RPT", "theirs");
    // copyToNewCustomReport skips R500 because r500.RPT exists, regardless of case, and returns
    // R501.
    EXPECT_EQ(reports::copyToNewCustomReport(QDir(dir_.path()), "WO"), "R501");
}

// A designer that is found but does not start says so and leaves vkwin.ini alone.
TEST_F(Catalogue, DesignerThatCannotStartWritesNothing) {
    QTemporaryDir designerDir;
    const QString program = QDir(designerDir.path()).filePath("crw32.exe");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "\x7f"
            "ELF but not really a program");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    auto form = open();
    form->locateDesigner = [&] { return program; };
    ScriptedMessages messages;
    messages.expect("Crystal Reports not found", ui::mbYes).expect("Unable to start the report designer");
    EXPECT_FALSE(form->StartReportDesigner());
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(form->designerProcess(), nullptr);
    EXPECT_FALSE(QFile::exists(settingsPath_) &&
                 !core::SettingsFile(settingsPath_.toStdString()).reportDesignerDirectory().isEmpty());
}

}  // namespace

namespace {

// A new data directory lists its catalogue reports, and every one of them runs over its tables.
TEST(ShippedCatalogue, EveryRowOfANewDataDirectoryPrints) {
    QTemporaryDir root, out;
    const QString dir = QDir(root.path()).filePath("data1");
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    options.demo = true;
    core::createDataDirectory(dir.toStdString(), options);
    xbase::setDeleted(true);
    data::TTable t;
    t.setDatabaseName(dir);
    t.setTableName(QStringLiteral("Reports.dbf"));
    t.open();
    int rows = 0;
    // rows is incremented in the loop header, so it counts every row the cursor visits.
    for (t.first(); !t.eof(); t.next(), ++rows) {
        const QString stem = t.fieldByName(QStringLiteral("REPORT"))->asString().trimmed();
        const QString title = t.fieldByName(QStringLiteral("DESCRIPT"))->asString().trimmed();
        SCOPED_TRACE(stem.toStdString());
        const QString file = reports::findReportFile(QDir(dir), stem);
        ASSERT_FALSE(file.isEmpty());
        report::TCrpe engine;
        engine.ShowErrors = false;
        engine.ReportName = file;
        engine.ReportTitle = title;
        engine.Destination = report::ReportDestination::ToPrinter;
        engine.OutputFile = QDir(out.path()).filePath(stem + ".pdf");
        ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {engine.OutputFile, QStringLiteral("-")});
        p.waitForFinished(20000);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(title));
    }
    EXPECT_EQ(rows, 6);
}

}  // namespace

namespace {

// The shipped lists on the demonstration data: each selects what its title says.
TEST(ShippedCatalogue, EachListSelectsWhatItsTitleSaysOnTheDemoData) {
    QTemporaryDir root, out;
    const QString dir = QDir(root.path()).filePath("demo");
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    options.demo = true;
    core::createDataDirectory(dir.toStdString(), options);
    xbase::CdxIndexSet::registerFactory();
    xbase::setDeleted(true);
    const auto append = [&](const char* table, const Values& values) {
        auto t = xbase::Table::open(QDir(dir).filePath(QString::fromLatin1(table)).toStdString());
        core::appendRecord(*t, values);
    };
    // Completed without a closing stamp (carried over from elsewhere), and closed once but reopened.
    append("TASKS.DBF", {{"WO_NUM", "4"}, {"REQUEST", "Imported Done"}, {"COMPLETED", "20260101"}});
    append("TASKS.DBF", {{"WO_NUM", "5"}, {"REQUEST", "Reopened Job"}, {"CLSDDATE", "20260102"}});
    append("PURCHASE.DBF", {{"PONUM", "RCV-1"}, {"VENDOR", "Received Vendor"}, {"RECEIVED", "20260103"}});
    append("PURCHASE.DBF", {{"PONUM", "OPEN-2"}, {"VENDOR", "Open Vendor"}});
    const auto print = [&](const char* stem) {
        report::TCrpe engine;
        engine.ShowErrors = false;
        engine.ReportName = reports::findReportFile(QDir(dir), QString::fromLatin1(stem));
        engine.Destination = report::ReportDestination::ToPrinter;
        engine.OutputFile = QDir(out.path()).filePath(QString::fromLatin1(stem) + ".pdf");
        EXPECT_TRUE(engine.Execute()) << engine.lastError().toStdString();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), engine.OutputFile, QStringLiteral("-")});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const struct {
        const char* stem;
        QStringList listed;
        QStringList left;
        const char* total;
    } cases[] = {
        {"WOCOMPL", {"Jo Turner", "Imported Done"}, {"Robin Baker", "Chris Hale", "Reopened Job"}, "Total: 2"},
        {"PORECV", {"Received Vendor"}, {"Open Vendor"}, "Total: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        // simplified() collapses the -layout spacing, so multi-word names and "Total: n" match as
        // single spaced text.
        const QString text = print(c.stem).simplified();
        for (const QString& s : c.listed)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString& s : c.left)
            EXPECT_FALSE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.total))) << text.toStdString();
    }
    // By status: completed orders under Closed, the others under Open, whatever their closing stamps say.
    const QString status = print("WOSTATUS");
    const auto at = [&](const char* s) { return status.indexOf(QString::fromLatin1(s)); };
    // The Closed and Open group headings are found by pattern, because -layout can put any run of
    // spaces after "Status:".
    const qsizetype closed = status.indexOf(QRegularExpression("Status:\\s+Closed"));
    const qsizetype open = status.indexOf(QRegularExpression("Status:\\s+Open"));
    ASSERT_GE(closed, 0) << status.toStdString();
    ASSERT_GE(open, 0) << status.toStdString();
    const auto underClosed = [&](const char* s) {
        // If Closed comes before Open, an item is under Closed only when it lies between the two
        // headings. Otherwise, anything after Closed counts.
        return closed < open ? at(s) > closed && at(s) < open : at(s) > closed;
    };
    for (const char* s : {"Jo Turner", "Imported Done"})
        EXPECT_TRUE(underClosed(s)) << s << "\n" << status.toStdString();
    for (const char* s : {"Chris Hale", "Reopened Job"})
        EXPECT_FALSE(underClosed(s)) << s << "\n" << status.toStdString();
}

// The purchase lists on the demonstration data: their amounts stand right-aligned under a
// right-aligned "Total" and end with the sum of the column; the orders of nobody in particular are
// headed "(none)" in the list by assignee.
TEST(ShippedCatalogue, PurchaseListsSumTheirTotalsAndUnassignedOrdersAreHeadedNone) {
    QTemporaryDir root;
    const QString dir = QDir(root.path()).filePath("demo");
    core::NewDataDirectoryOptions options;
    options.administrator.login = QStringLiteral("ADMIN");
    options.administrator.password = QStringLiteral("secret");
    options.demo = true;
    core::createDataDirectory(dir.toStdString(), options);
    xbase::CdxIndexSet::registerFactory();
    xbase::setDeleted(true);
    {
        auto tasks = xbase::Table::open(QDir(dir).filePath(QStringLiteral("TASKS.DBF")).toStdString());
        core::appendRecord(*tasks, {{"WO_NUM", "9001"}, {"REQUEST", "Nobody's Job"}});
        auto purchases = xbase::Table::open(QDir(dir).filePath(QStringLiteral("PURCHASE.DBF")).toStdString());
        core::appendRecord(*purchases, {{"PONUM", "SUM-1"}, {"TOTAL", "1234.5"}, {"RECEIVED", "20260103"}});
        core::appendRecord(*purchases, {{"PONUM", "SUM-2"}, {"TOTAL", "10.25"}});
    }
    double sum = 0;
    {
        auto purchases = xbase::Table::open(QDir(dir).filePath(QStringLiteral("PURCHASE.DBF")).toStdString());
        const int total = purchases->requireField("TOTAL");
        for (purchases->top(); !purchases->eof(); purchases->skip())
            sum += purchases->getNumber(total);
    }
    ASSERT_GT(sum, 0);
    const auto allItems = [&](const char* stem) {
        report::DbfRowSource tables(dir);
        const report::PageModel model = report::runReport(
            report::readReportDefinition(reports::findReportFile(QDir(dir), QString::fromLatin1(stem))), tables);
        std::vector<report::DrawItem> items;
        // Items from all pages are gathered into one list, so the column and total checks span
        // page breaks.
        for (const auto& page : model.pages)
            items.insert(items.end(), page.items.begin(), page.items.end());
        return items;
    };
    const QString expectedSum = report::formatValue(report::Value::ofNumber(sum), QStringLiteral("#,##0.00"));
    for (const char* stem : {"POLIST", "PORECV"}) {
        SCOPED_TRACE(stem);
        const auto items = allItems(stem);
        const report::DrawItem* heading = nullptr;
        // If several items read "Total", the last one becomes the heading.
        for (const auto& item : items)
            if (item.text == QStringLiteral("Total"))
                heading = &item;
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->align, report::Align::Right);
        int amounts = 0;
        bool summed = false;
        for (const auto& item : items) {
            // An amount is any item other than the heading whose left edge matches the heading's
            // left edge. At least two are required.
            if (item.rect.left() != heading->rect.left() || &item == heading)
                continue;
            EXPECT_EQ(item.align, report::Align::Right) << item.text.toStdString();
            ++amounts;
            summed = summed || item.text == expectedSum;
        }
        EXPECT_GT(amounts, 1);
        if (QLatin1String(stem) == QLatin1String("POLIST")) {  // every order; the other lists the received
            EXPECT_TRUE(summed) << expectedSum.toStdString();
        }
    }
    bool none = false;
    for (const auto& item : allItems("WOASSIGN"))
        none = none || item.text == QStringLiteral("(none)");
    EXPECT_TRUE(none);
}

}  // namespace
