// Upgrade from the previous version's tables: the oldest layout (comment lines, no work-order numbers,
// workstation 9999 for unassigned equipment, orders without subtotals or addresses) and a newer one
// converted into a fresh data directory; what cannot be converted left as it was and named; a table in
// use, an unfinished run and a committed but interrupted run; the directory choice.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "admin/frm_upgrade.h"
#include "admin/upgrade_run.h"
#include "admin/upgrade_staging.h"
#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/password.h"
#include "platform/fts/fts.h"
#include "platform/report/report_definition.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

namespace {

namespace fs = std::filesystem;
using xbase::FieldSpec;
using Row = std::vector<std::pair<std::string, std::string>>;

FieldSpec chr(const char* name, int width) {
    return {name, 'C', width, 0};
}
FieldSpec num(const char* name, int width, int decimals = 0) {
    return {name, 'N', width, decimals};
}

// Writes a table of the previous version: its own layout, its rows, and the rows given as deleted.
void oldTable(const fs::path& dir, const std::string& name, std::vector<FieldSpec> fields,
              const std::vector<Row>& rows, const std::vector<Row>& deletedAfterFirst = {}) {
    auto t = xbase::Table::create((dir / name).string(), xbase::TableSpec{name, std::move(fields), {}}, {},
                                  {.overwrite = true});
    for (size_t i = 0; i < rows.size(); ++i) {
        core::appendRecord(*t, rows[i]);
        if (i == 0) {
            for (const Row& gone : deletedAfterFirst) {
                core::appendRecord(*t, gone);
                t->remove();
            }
        }
    }
    t->close();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A report file the report engine loads, told apart by its title.
std::string reportFile(const char* title) {
    report::ReportDefinition definition;
    definition.title = QString::fromLatin1(title);
    definition.tables.push_back({QStringLiteral("Tasks"), QStringLiteral("TASKS.DBF"), {}, {}});
    return report::serializeReportDefinition(definition).toStdString();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of a directory with its bytes, but for the folders where upgrades keep what they replaced.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(e.path(), dir).string();
        if (e.is_regular_file() && e.path().filename() != admin::kUpgradeLockName &&  // empty, kept for good
            !relative.starts_with("upgrade-backup-"))
            files[relative] = readFile(e.path());
    }
    return files;
}

// The oldest layout: comment lines, no reports.dbf, no last.dbf, taskhist.dbf present, no graph.exe.
void makeOldestVersion(const fs::path& dir) {
    const std::vector<FieldSpec> comments3 = {chr("WORKCOM1", 60), chr("WORKCOM2", 60), chr("WORKCOM3", 60)};
    oldTable(dir, "workstat.dbf",
             {num("WS_NUM", 4), chr("NAME", 30), comments3[0], comments3[1], comments3[2]},
             {{{"WS_NUM", "1"}, {"NAME", "Ann"}, {"WORKCOM1", "desk by window"}},
              {{"WS_NUM", "9999"}, {"NAME", "Unassigned"}},
              {{"WS_NUM", "3"}, {"NAME", "Bob"}, {"WORKCOM1", "a"}, {"WORKCOM2", "b"}, {"WORKCOM3", "c"}}},
             {{{"WS_NUM", "2"}, {"NAME", "Gone"}, {"WORKCOM1", "never shown"}}});
    oldTable(dir, "item.dbf",
             {chr("PRODUCT", 40),
              num("WS_NUM", 4),
              chr("ITEMCOM1", 60),
              chr("ITEMCOM2", 60),
              chr("ITEMCOM3", 60),
              {"NOTE", 'M', 10, 0}},
             {{{"PRODUCT", "Mouse"}, {"WS_NUM", "1"}, {"ITEMCOM1", "left handed"}},
              {{"PRODUCT", "Printer"}, {"WS_NUM", "9999"}, {"ITEMCOM1", "spare"}, {"ITEMCOM2", "toner low"}},
              // No comment lines: the note it brings along stays.
              {{"PRODUCT", "Keyboard"}, {"WS_NUM", "1"}, {"NOTE", "brought along"}}},
             {{{"PRODUCT", "Old"}, {"ITEMCOM1", "x"}}});
    const std::vector<FieldSpec> taskFields = {chr("TASK", 50), num("WS_NUM", 4), chr("L1", 60),
                                               chr("L2", 60),   chr("L3", 60),    chr("L4", 60)};
    oldTable(dir, "taskhist.dbf", taskFields,
             {{{"TASK", "Fix printer"},
               {"WS_NUM", "9999"},
               {"L1", "l1"},
               {"L2", "l2"},
               {"L3", "l3"},
               {"L4", "l4"}},
              {{"TASK", "Reset password"}, {"WS_NUM", "1"}, {"L1", "only one line"}}},
             {{{"TASK", "Deleted"}, {"L1", "never shown"}}});
    oldTable(dir, "tasks.dbf", taskFields,
             {{{"TASK", "New PC"}, {"WS_NUM", "3"}, {"L1", "order"}},
              {{"TASK", "Install"}, {"WS_NUM", "1"}, {"L2", "second line"}}},
             {{{"TASK", "Deleted too"}}});
    // An index the new engine cannot read: the upgrade must neither need nor touch it.
    writeFile(dir / "tasks.cdx", "not an index file");
    oldTable(dir, "staf.dbf",
             {chr("NAME", 30), chr("LOGIN", 10), chr("PASSWORD", 10), num("INVENTORY", 1), num("AUDITING", 1),
              num("PURCHASING", 1), num("HELPDESK", 1), num("TRAINING", 1), num("LIBRARY", 1),
              num("REPORTING", 1), num("ADMINISTRA", 1)},
             {{{"NAME", "Ann"}, {"LOGIN", "ANN"}, {"PASSWORD", "tulip"}, {"ADMINISTRA", "0"}},
              {{"NAME", "Bob"},
               {"LOGIN", "BOB"},
               {"INVENTORY", "2"},
               {"AUDITING", "2"},
               {"PURCHASING", "2"},
               {"HELPDESK", "4"},
               {"TRAINING", "2"},
               {"LIBRARY", "2"},
               {"REPORTING", "2"},
               {"ADMINISTRA", "3"}}});
    oldTable(dir, "userflds.dbf",
             {chr("WORK5", 15), chr("WORK6", 15), chr("WO_NUM1", 15), chr("WO_INT1", 15)},
             {{{"WORK5", "Asset Tag"}, {"WO_NUM1", "Cost"}}});
    oldTable(dir, "program.dbf", {chr("FILE", 12), chr("SIZE", 9), chr("PROGRAM", 40)},
             {{{"FILE", "WORD.EXE"}, {"SIZE", "12345"}, {"PROGRAM", "Word"}},
              {{"FILE", "CALC.EXE"}, {"PROGRAM", "Calculator"}}});
    oldTable(dir, "poitem.dbf", {chr("PONUM", 10), chr("PRODUCT", 40)},
             {{{"PONUM", "PO1"}, {"PRODUCT", "Disk"}},
              {{"PRODUCT", "orphan 1"}},
              {{"PRODUCT", "orphan 2"}},
              {{"PONUM", "PO2"}, {"PRODUCT", "Cable"}},
              {{"PRODUCT", "orphan 3"}}});
    oldTable(dir, "config.dbf",
             {chr("SHIPTO1", 40), chr("SHIPTO2", 40), chr("SHIPTO3", 40), chr("SHIPTO4", 40),
              chr("BILLTO1", 40), chr("BILLTO2", 40), chr("BILLTO3", 40), chr("BILLTO4", 40)},
             {{{"SHIPTO1", "Dock 4"},
               {"SHIPTO2", "1 Main St"},
               {"BILLTO1", "Accounts"},
               {"BILLTO2", "PO Box 9"}}});
    oldTable(dir, "Purchist.dbf", {chr("PONUM", 10), num("TOTAL", 10, 2)},
             {{{"PONUM", "PO1"}, {"TOTAL", "100.5"}}});
    oldTable(dir, "purchase.dbf", {chr("PONUM", 10), num("TOTAL", 10, 2)},
             {{{"PONUM", "PO2"}, {"TOTAL", "20"}}, {{"PONUM", "PO3"}}});
    oldTable(dir, "traihist.dbf", {chr("NAME", 50), num("WS_NUM", 4)},
             {{{"NAME", "Ann"}, {"WS_NUM", "9999"}}});
    oldTable(dir, "audit.dbf", {num("WS_NUM", 4), chr("FIELD", 10)},
             {{{"WS_NUM", "9999"}, {"FIELD", "CPU"}}});
    oldTable(dir, "solution.dbf", {chr("SUMMARY", 50), {"DETAIL", 'M', 10, 0}},
             {{{"SUMMARY", "Printer jams"}, {"DETAIL", "Open the back cover."}}, {{"SUMMARY", "No detail"}}},
             {{{"SUMMARY", "Deleted"}, {"DETAIL", "never shown"}}});
    writeFile(dir / "CUSTOMWO.RPT", reportFile("old custom work order"));
}

// A later layout: a report catalogue without memo file, next-number tables, graph.exe, no taskhist.
void makeNewerVersion(const fs::path& dir) {
    oldTable(dir, "workstat.dbf", {num("WS_NUM", 6), chr("NAME", 30), chr("WORKCOM1", 60)},
             {{{"WS_NUM", "9999"}, {"NAME", "Really 9999"}, {"WORKCOM1", "not converted"}}});
    oldTable(dir, "tasks.dbf", {num("WO_NUM", 6), chr("TASK", 50), chr("L1", 60)},
             {{{"WO_NUM", "17"}, {"TASK", "Seventeen"}, {"L1", "not converted"}},
              {{"WO_NUM", "18"}, {"TASK", "Eighteen"}}});
    oldTable(dir, "last.dbf", {num("LAST", 6)}, {{{"LAST", "18"}}});
    oldTable(dir, "lastws.dbf", {num("LASTWS", 6)}, {{{"LASTWS", "40"}}});
    oldTable(dir, "reports.dbf", {chr("REPORT", 10), chr("DESCRIPT", 40), chr("TYPE", 1)},
             {{{"REPORT", "MYREP"}, {"DESCRIPT", "Mine"}, {"TYPE", "c"}},
              {{"REPORT", "../EVIL"}, {"DESCRIPT", "Escapes"}, {"TYPE", "C"}},
              {{"REPORT", "STD"}, {"DESCRIPT", "Shipped"}, {"TYPE", "S"}}});
    writeFile(dir / "myrep.rpt", reportFile("my own report"));
    writeFile(dir / "STD.RPT", "must not be copied");
    oldTable(dir, "purchase.dbf", {chr("PONUM", 10), num("TOTAL", 10, 2)},
             {{{"PONUM", "PO7"}, {"TOTAL", "5"}}});
    writeFile(dir / "graph.exe", "");
}

// The values of some fields of a table, one string per record in record order, fields joined by "|".
std::vector<std::string> rows(const fs::path& dir, const std::string& table,
                              const std::vector<std::string>& fields) {
    auto t = xbase::Table::open((dir / table).string(), {.readOnly = true});
    std::vector<std::string> out;
    for (t->top(); !t->eof(); t->skip()) {
        std::string line;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                line += "|";
            line += t->getString(t->requireField(fields[i]));
        }
        out.push_back(line);
    }
    return out;
}

using Rows = std::vector<std::string>;

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        data_ = fs::path(root_.path().toStdString()) / "data";
        old_ = fs::path(root_.path().toStdString()) / "old";
        fs::create_directories(old_);
        core::NewDataDirectoryOptions options;
        options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("not-a-real-secret")};
        core::createDataDirectory(data_, options);
        xbase::CdxIndexSet::registerFactory();
        xbase::setDeleted(true);
        // Current rows that an upgrade replaces or keeps.
        auto history = xbase::Table::open((data_ / "HISTORY.DBF").string());
        core::appendRecord(*history, {{"DESCRIPT", "kept: the old directory has no history"}});
        history->close();
        auto tasks = xbase::Table::open((data_ / "TASKS.DBF").string());
        core::appendRecord(*tasks, {{"WO_NUM", "1"}, {"TASK", "current order"}});
        tasks->close();
        shippedRows_ = rows(data_, "Reports.dbf", {"REPORT"}).size();
    }

    admin::UpgradeReport upgrade() { return admin::upgradeDataDirectory(data_, old_); }

    // The upgrade window run on an old directory whose item table is damaged: it names that table,
    // then says where the old files were kept.
    void runUpgradeWindowNamingTheDamagedItemTable() {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("ITEM.DBF")).expect(QStringLiteral("were kept in"));
        admin::TfrmUpgrade window;
        window.setDataDirectory(data_);
        EXPECT_TRUE(admin::RunUpgrade(window));
        EXPECT_TRUE(messages.allAnswered());
    }

    QTemporaryDir root_;
    fs::path data_;
    fs::path old_;
    size_t shippedRows_ = 0;  // the catalogue rows a new data directory lists
};

TEST_F(UpgradeTest, OldestVersionIsCarriedOverAndConverted) {
    makeOldestVersion(old_);
    const auto oldFiles = snapshot(old_);
    const admin::UpgradeReport report = upgrade();
    ASSERT_TRUE(report.committed) << report.stopped.toStdString();
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join('\n').toStdString();
    EXPECT_EQ(snapshot(old_), oldFiles) << "the old directory is only read";
    EXPECT_FALSE(fs::exists(data_ / admin::kUpgradeScratchName));

    // Work orders: closed then open, deleted ones left out, comment lines joined, numbered in order,
    // the unassigned workstation renumbered.
    EXPECT_EQ(rows(data_, "TASKS.DBF", {"WO_NUM", "TASK", "WS_NUM", "DESCRIPT"}),
              (Rows{"1|Fix printer|999999|l1  l2  l3  l4", "2|Reset password|1|only one line",
                    "3|New PC|3|order", "4|Install|1|  second line"}));
    EXPECT_EQ(rows(data_, "Last.Dbf", {"LAST"}), Rows{"4"});
    EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"WS_NUM", "NAME", "NOTE"}),
              (Rows{"1|Ann|desk by window", "999999|Unassigned|", "3|Bob|a  b  c"}));
    EXPECT_EQ(rows(data_, "LASTWS.DBF", {"LASTWS"}), Rows{"3"});
    EXPECT_EQ(rows(data_, "ITEM.DBF", {"PRODUCT", "WS_NUM", "NOTE"}),
              (Rows{"Mouse|1|left handed", "Printer|999999|spare  toner low", "Keyboard|1|brought along"}));
    EXPECT_EQ(rows(data_, "TRAIHIST.DBF", {"WS_NUM"}), Rows{"999999"});
    EXPECT_EQ(rows(data_, "AUDIT.DBF", {"WS_NUM"}), Rows{"999999"});

    // Staff: rights below 1 become Full Access, others stay; the password is kept in its one-way form.
    EXPECT_EQ(rows(data_, "STAF.DBF", {"LOGIN", "INVENTORY", "HELPDESK", "ADMINISTRA"}),
              (Rows{"ANN|1|1|1", "BOB|2|4|3"}));
    const Rows passwords = rows(data_, "STAF.DBF", {"PASSWORD"});
    ASSERT_EQ(passwords.size(), 2u);
    EXPECT_TRUE(core::isPasswordHash(QString::fromStdString(passwords[0])));
    EXPECT_EQ(core::checkPassword(QStringLiteral("Tulip"), QString::fromStdString(passwords[0])),
              core::PasswordCheck::Right);
    EXPECT_EQ(passwords[1], "");

    EXPECT_EQ(rows(data_, "USERFLDS.DBF", {"WORK5", "WORK6", "WO_NUM1", "WO_INT1", "PO_TEXT1"}),
              Rows{"Asset Tag|ID #6|Cost|User Def.|User Def."});
    EXPECT_EQ(rows(data_, "PROGRAM.DBF", {"KEY"}), (Rows{"WORD.EXE12345", "CALC.EXE0"}));
    EXPECT_EQ(rows(data_, "POITEM.DBF", {"PONUM"}), (Rows{"PO1", "PO2"}));
    EXPECT_EQ(rows(data_, "CONFIG.DBF", {"NEWLOGIN", "SHIPTO1"}), Rows{"T|Dock 4"});
    EXPECT_EQ(rows(data_, "PURCHASE.DBF", {"PONUM", "SUBTOTAL", "BILLTO", "SHIPTO"}),
              (Rows{"PO1|100.50|Accounts\rPO Box 9\r\r|Dock 4\r1 Main St\r\r",
                    "PO2|20.00|Accounts\rPO Box 9\r\r|Dock 4\r1 Main St\r\r",
                    "PO3||Accounts\rPO Box 9\r\r|Dock 4\r1 Main St\r\r"}));
    EXPECT_EQ(rows(data_, "SOLUTION.DBF", {"SUMMARY", "DETAIL"}),
              (Rows{"Printer jams|Open the back cover.", "No detail|"}));
    EXPECT_EQ(rows(data_, "HISTORY.DBF", {"DESCRIPT"}), Rows{"kept: the old directory has no history"});
    EXPECT_EQ(readFile(data_ / "CUSTOMWO.RPT"), reportFile("old custom work order"));

    // The indexes follow the new records: the tags, and the full-text entries by record number.
    const std::string ia = xbase::resolvePath((data_ / "tasks.ia").string()).string();
    const int h = fts::FtsOpen(ia.c_str(), fts::FtsModeSearch, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fts::FtsNumRecs(h), 4);
    std::vector<int> hits;
    if (fts::FtsSet(h, "order") == 1)
        for (int r = fts::FtsNextRec(h); r > 0; r = fts::FtsNextRec(h))
            hits.push_back(r);
    fts::FtsClose(h);
    EXPECT_EQ(hits, std::vector<int>{3});
    auto tasks = xbase::Table::open((data_ / "TASKS.DBF").string(), {.readOnly = true});
    auto* set = dynamic_cast<xbase::CdxIndexSet*>(tasks->indexSet());
    ASSERT_NE(set, nullptr);
    set->setOrder("WO_NUM");  // descending
    tasks->top();
    EXPECT_EQ(tasks->getString(tasks->requireField("TASK")), "Install");
}

TEST_F(UpgradeTest, NewerVersionKeepsItsNumbersAndCatalogue) {
    makeNewerVersion(old_);
    const admin::UpgradeReport report = upgrade();
    ASSERT_TRUE(report.committed) << report.stopped.toStdString();
    // Comment lines belong to the oldest versions only; 9999 is a workstation like any other here.
    EXPECT_EQ(rows(data_, "TASKS.DBF", {"WO_NUM", "TASK", "DESCRIPT"}),
              (Rows{"17|Seventeen|", "18|Eighteen|"}));
    EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"WS_NUM", "NOTE"}), Rows{"9999|"});
    EXPECT_EQ(rows(data_, "Last.Dbf", {"LAST"}), Rows{"18"});
    EXPECT_EQ(rows(data_, "LASTWS.DBF", {"LASTWS"}), Rows{"40"});
    EXPECT_EQ(rows(data_, "PURCHASE.DBF", {"PONUM", "SUBTOTAL", "BILLTO"}), Rows{"PO7||"});
    // The shipped rows stay first; the old catalogue's follow.
    const Rows catalogue = rows(data_, "Reports.dbf", {"REPORT", "TYPE"});
    ASSERT_GE(catalogue.size(), 2u);
    EXPECT_EQ(Rows(catalogue.end() - 2, catalogue.end()), (Rows{"MYREP|c", "STD|S"}));
    EXPECT_EQ(catalogue.size() - 2, shippedRows_);
    EXPECT_EQ(readFile(data_ / "MYREP.RPT"), reportFile("my own report"));
    EXPECT_FALSE(fs::exists(data_ / "STD.RPT"));
    // A catalogue row cannot send a copy outside the directories, nor stay without its report.
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("../EVIL")));
    EXPECT_TRUE(report.problems[0].contains(QStringLiteral("catalogue row was left out")));
    EXPECT_FALSE(fs::exists(data_.parent_path() / "EVIL.RPT"));
}

// Text of an old DOS table keeps its letters in the new Windows table; a character the new table cannot
// hold is stored as "?" and counted in the closing message.
TEST_F(UpgradeTest, DosTextKeepsItsLettersAndWhatCannotBeHeldIsCounted) {
    makeNewerVersion(old_);
    oldTable(old_, "workstat.dbf", {num("WS_NUM", 6), chr("NAME", 30)},
             {{{"WS_NUM", "5"}, {"NAME", "Caf\x82 M\x81ller \xB0"}}});  // "Café Müller ░" in 437
    {
        std::fstream f(old_ / "workstat.dbf", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(29);
        f.put(char(xbase::kCodePageDos437));
    }
    const admin::UpgradeReport report = upgrade();
    ASSERT_TRUE(report.committed) << report.stopped.toStdString();
    EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"NAME"}), Rows{"Caf\xE9 M\xFCller ?"});
    EXPECT_EQ(report.unconvertible, 1u);
    EXPECT_TRUE(admin::upgradeClosingText(report).contains(
        QStringLiteral("1 character(s) that the new tables cannot hold were stored as \"?\".")));
}

// The rows this version ships stay first; the old catalogue's rows follow, except a stem already listed.
// An old report the engine cannot load leaves the current one and is named; every replaced file is kept
// in a dated folder.
TEST_F(UpgradeTest, ShippedCatalogueAndWorkingReportsSurvive) {
    makeNewerVersion(old_);
    {
        auto catalogue = xbase::Table::open((data_ / "Reports.dbf").string());
        core::appendRecord(*catalogue, {{"REPORT", "WOLIST"}, {"DESCRIPT", "Work orders"}, {"TYPE", "H"}});
        core::appendRecord(*catalogue, {{"REPORT", "std"}, {"DESCRIPT", "Shipped now"}, {"TYPE", "M"}});
    }
    writeFile(data_ / "CustomPO.RPT", reportFile("current purchase order"));
    writeFile(data_ / "MYREP.RPT", reportFile("current mine"));
    writeFile(old_ / "CUSTOMPO.RPT", "an old format the engine cannot read");
    writeFile(old_ / "CUSTOMWO.RPT", reportFile("old work order"));
    const auto catalogueBefore = readFile(data_ / "Reports.dbf");
    const admin::UpgradeReport report = upgrade();
    ASSERT_TRUE(report.committed) << report.stopped.toStdString();
    const Rows catalogue = rows(data_, "Reports.dbf", {"REPORT", "DESCRIPT"});
    ASSERT_EQ(catalogue.size(), shippedRows_ + 3);
    EXPECT_EQ(Rows(catalogue.begin() + long(shippedRows_), catalogue.end()),
              (Rows{"WOLIST|Work orders", "std|Shipped now", "MYREP|Mine"}));
    EXPECT_EQ(readFile(data_ / "CustomPO.RPT"), reportFile("current purchase order"));
    EXPECT_EQ(readFile(data_ / "CUSTOMWO.RPT"), reportFile("old work order"));
    EXPECT_EQ(readFile(data_ / "MYREP.RPT"), reportFile("my own report"));
    const QString problems = report.problems.join('\n');
    EXPECT_TRUE(problems.contains(QString::fromStdString((old_ / "CUSTOMPO.RPT").string())))
        << problems.toStdString();
    // What was replaced is kept, as it was.
    ASSERT_FALSE(report.backupFolder.isEmpty());
    const fs::path backup(report.backupFolder.toStdString());
    EXPECT_EQ(backup.parent_path(), data_);
    EXPECT_TRUE(backup.filename().string().starts_with("upgrade-backup-"));
    EXPECT_EQ(readFile(backup / "MYREP.RPT"), reportFile("current mine"));
    EXPECT_EQ(readFile(backup / "Reports.dbf"), catalogueBefore);
    EXPECT_FALSE(fs::exists(backup / "CustomPO.RPT"));
}

// A custom report whose file cannot be had gets no catalogue row, and the closing message says what
// happened to it; one whose current file stays keeps its row.
TEST_F(UpgradeTest, ACustomReportThatCannotBeHadLeavesNoCatalogueRow) {
    makeNewerVersion(old_);
    oldTable(old_, "reports.dbf", {chr("REPORT", 10), chr("DESCRIPT", 40), chr("TYPE", 1)},
             {{{"REPORT", "MYREP"}, {"TYPE", "C"}},
              {{"REPORT", "BROKEN"}, {"TYPE", "C"}},
              {{"REPORT", "GONE"}, {"TYPE", "C"}},
              {{"REPORT", "KEPT"}, {"TYPE", "C"}}});
    writeFile(old_ / "broken.rpt", "an old format the engine cannot read");
    writeFile(old_ / "KEPT.RPT", "an old format the engine cannot read");
    writeFile(data_ / "kept.rpt", reportFile("current kept"));
    const admin::UpgradeReport report = upgrade();
    ASSERT_TRUE(report.committed) << report.stopped.toStdString();
    const Rows catalogue = rows(data_, "Reports.dbf", {"REPORT"});
    EXPECT_EQ(Rows(catalogue.begin() + long(shippedRows_), catalogue.end()), (Rows{"MYREP", "KEPT"}));
    EXPECT_FALSE(fs::exists(data_ / "BROKEN.RPT"));
    EXPECT_EQ(readFile(data_ / "kept.rpt"), reportFile("current kept"));
    const struct {
        const char* report;
        const char* says;
    } cases[] = {
        {"BROKEN.RPT: ", "cannot be loaded by the report engine"},
        {"BROKEN.RPT: ", "it was not copied; its catalogue row was left out"},
        {"GONE.RPT: ", "the old installation has no such report file; its catalogue row was left out"},
        {"KEPT.RPT: ", "the current report was kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const QStringList lines = report.problems.filter(QLatin1String(c.report));
        ASSERT_EQ(lines.size(), 1) << report.problems.join('\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QLatin1String(c.says))) << lines.first().toStdString();
    }
    EXPECT_FALSE(
        report.problems.filter(QStringLiteral("BROKEN.RPT")).first().contains(QStringLiteral("kept")));
}

TEST_F(UpgradeTest, OrdersWithNumbersKeepThemAndNewNumbersAvoidThem) {
    oldTable(old_, "workstat.dbf", {num("WS_NUM", 6)}, {});
    oldTable(old_, "tasks.dbf", {num("WO_NUM", 6), chr("TASK", 20)},
             {{{"TASK", "a"}}, {{"WO_NUM", "2"}, {"TASK", "b"}}, {{"TASK", "c"}}, {{"TASK", "d"}}});
    ASSERT_TRUE(upgrade().committed);
    EXPECT_EQ(rows(data_, "TASKS.DBF", {"WO_NUM", "TASK"}), (Rows{"1|a", "2|b", "3|c", "4|d"}));
    EXPECT_EQ(rows(data_, "Last.Dbf", {"LAST"}), Rows{"4"});

    oldTable(old_, "tasks.dbf", {num("WO_NUM", 6), chr("TASK", 20)},
             {{{"WO_NUM", "1"}, {"TASK", "a"}}, {{"TASK", "b"}}, {{"WO_NUM", "9"}, {"TASK", "c"}}});
    ASSERT_TRUE(upgrade().committed);
    EXPECT_EQ(rows(data_, "TASKS.DBF", {"WO_NUM", "TASK"}), (Rows{"1|a", "2|b", "9|c"}));
    EXPECT_EQ(rows(data_, "Last.Dbf", {"LAST"}), Rows{"9"});
}

TEST_F(UpgradeTest, RunningTwiceGivesTheSameTables) {
    makeOldestVersion(old_);
    ASSERT_TRUE(upgrade().committed);
    auto first = snapshot(data_);
    ASSERT_TRUE(upgrade().committed);
    auto second = snapshot(data_);
    // Passwords are stored with a fresh salt each time; everything else is identical.
    for (auto* files : {&first, &second})
        for (const char* name : {"STAF.DBF", "STAF.CDX"})
            files->erase(name);
    EXPECT_EQ(first, second);
    EXPECT_EQ(core::checkPassword(QStringLiteral("tulip"),
                                  QString::fromStdString(rows(data_, "STAF.DBF", {"PASSWORD"})[0])),
              core::PasswordCheck::Right);
}

TEST_F(UpgradeTest, WhatCannotBeConvertedKeepsItsContentsAndIsNamed) {
    struct Case {
        const char* table;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"ITEM.DBF", [](const fs::path& d) { writeFile(d / "item.dbf", "this is not a table at all"); }},
        {"ITEM.DBF",
         [](const fs::path& d) {
             oldTable(d, "item.dbf", {chr("PRODUCT", 40)}, {{{"PRODUCT", "cut short"}}});
             std::string bytes = readFile(d / "item.dbf");
             bytes.resize(bytes.size() - 20);  // the last record is missing its end
             writeFile(d / "item.dbf", bytes);
         }},
        {"PRODUCT.DBF",
         [](const fs::path& d) {  // a price the new field cannot hold
             oldTable(d, "product.dbf", {chr("PRODUCT", 40), num("PRICE", 18, 2)},
                      {{{"PRODUCT", "Mainframe"}, {"PRICE", "123456789012345.00"}}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        fs::remove_all(old_);
        fs::create_directories(old_);
        makeOldestVersion(old_);
        c.make(old_);
        const std::string before = readFile(data_ / c.table);
        const admin::UpgradeReport report = upgrade();
        ASSERT_TRUE(report.committed) << report.stopped.toStdString();
        ASSERT_EQ(report.problems.size(), 1) << report.problems.join('\n').toStdString();
        EXPECT_TRUE(report.problems[0].startsWith(QString::fromLatin1(c.table)));
        EXPECT_EQ(readFile(data_ / c.table), before);
        EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"NAME"}), (Rows{"Ann", "Unassigned", "Bob"}));
        EXPECT_TRUE(admin::upgradeProblemsText(report).contains(QString::fromLatin1(c.table)));
    }
}

TEST_F(UpgradeTest, TableInUseChangesNothing) {
    makeOldestVersion(old_);
    const auto before = snapshot(data_);
    LockHolderProcess holder(QString::fromStdString((data_ / "TASKS.DBF").string()), 1);
    ASSERT_TRUE(holder.holding());
    QStringList told;
    admin::UpgradeCallbacks callbacks;
    callbacks.inUse = [&told](const QString& table) { told << table; };
    const admin::UpgradeReport report = admin::upgradeDataDirectory(data_, old_, callbacks);
    EXPECT_FALSE(report.committed);
    EXPECT_EQ(told, QStringList{QStringLiteral("TASKS.DBF")});
    EXPECT_FALSE(report.stopped.isEmpty());
    holder.release();
    EXPECT_EQ(snapshot(data_), before);
}

TEST_F(UpgradeTest, InterruptedRunsAreFinishedOrThrownAway) {
    const fs::path scratch = data_ / admin::kUpgradeScratchName;
    const auto before = snapshot(data_);

    // Stopped before its commit: the scratch files are thrown away, the directory is as it was.
    fs::create_directories(scratch);
    writeFile(scratch / "TASKS.DBF", "half written");
    EXPECT_EQ(admin::finishInterruptedUpgrade(data_), admin::UpgradeLeftover::Discarded);
    EXPECT_EQ(snapshot(data_), before);

    // Stopped during the renames: the rest are done; one already moved is not missed.
    fs::create_directories(scratch);
    writeFile(scratch / "CUSTOMPO.RPT", "new po");
    writeFile(scratch / admin::kUpgradeCommitName,
              "CUSTOMWO.RPT\tCUSTOMWO.RPT\nCUSTOMPO.RPT\tCUSTOMPO.RPT\n");
    EXPECT_EQ(admin::finishInterruptedUpgrade(data_), admin::UpgradeLeftover::Finished);
    EXPECT_EQ(readFile(data_ / "CUSTOMPO.RPT"), "new po");
    EXPECT_FALSE(fs::exists(scratch));

    // A list that names anything but plain files is refused, and nothing is moved.
    fs::create_directories(scratch);
    writeFile(scratch / "x", "payload");
    writeFile(scratch / admin::kUpgradeCommitName, "x\t../x\n");
    EXPECT_THROW(admin::finishInterruptedUpgrade(data_), std::runtime_error);
    EXPECT_FALSE(fs::exists(data_.parent_path() / "x"));
    fs::remove_all(scratch);

    // A real run after an unfinished one.
    fs::create_directories(scratch);
    writeFile(scratch / "WORKSTAT.DBF", "half written");
    makeOldestVersion(old_);
    ASSERT_TRUE(upgrade().committed);
    EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"NAME"}), (Rows{"Ann", "Unassigned", "Bob"}));
}

// A colleague's program starting on the directory, or a second upgrade, while an upgrade runs: the
// running upgrade's scratch files are not thrown away, nor its renames done twice.
TEST_F(UpgradeTest, AnUpgradeRunningElsewhereIsLeftAlone) {
    const fs::path scratch = data_ / admin::kUpgradeScratchName;
    fs::create_directories(scratch);
    writeFile(scratch / "WORKSTAT.DBF", "being written");
    {
        const admin::UpgradeLock running(data_);
        ASSERT_TRUE(running.held());
        EXPECT_EQ(admin::finishInterruptedUpgrade(data_), admin::UpgradeLeftover::Running);
        EXPECT_EQ(readFile(scratch / "WORKSTAT.DBF"), "being written");
        EXPECT_THROW(admin::UpgradeStaging{data_}, std::runtime_error);
        EXPECT_TRUE(fs::exists(scratch / "WORKSTAT.DBF"));

        makeOldestVersion(old_);
        const auto before = snapshot(data_);
        const admin::UpgradeReport report = upgrade();
        EXPECT_FALSE(report.committed);
        EXPECT_TRUE(
            report.stopped.startsWith(QStringLiteral("Another upgrade of this data directory is running")))
            << report.stopped.toStdString();
        EXPECT_EQ(snapshot(data_), before);
    }
    // Once it is gone, what it left is an interrupted upgrade like any other.
    EXPECT_EQ(admin::finishInterruptedUpgrade(data_), admin::UpgradeLeftover::Discarded);
}

// A crash in the middle of putting the new files in place: what every upgrade does first finishes the
// renames, and the tables end up as one clean run leaves them.
TEST_F(UpgradeTest, CrashWhilePuttingFilesInPlaceIsFinishedLater) {
    makeOldestVersion(old_);
    const fs::path pristine = data_.parent_path() / "pristine";
    fs::copy(data_, pristine, fs::copy_options::recursive);
    ASSERT_TRUE(upgrade().committed);
    auto clean = snapshot(data_);

    fs::remove_all(data_);
    fs::copy(pristine, data_, fs::copy_options::recursive);
    admin::setUpgradeRenameHook([](int position) {
        if (position == 5)
            throw std::runtime_error("power cut");
    });
    const admin::UpgradeReport report = upgrade();
    admin::setUpgradeRenameHook({});
    EXPECT_FALSE(report.committed);
    EXPECT_TRUE(report.stopped.contains(QStringLiteral("Run the upgrade again")));
    ASSERT_TRUE(fs::exists(data_ / admin::kUpgradeScratchName / admin::kUpgradeCommitName));

    EXPECT_EQ(admin::finishInterruptedUpgrade(data_), admin::UpgradeLeftover::Finished);
    auto finished = snapshot(data_);
    for (auto* files : {&clean, &finished})
        for (const char* name : {"STAF.DBF", "STAF.CDX"})
            files->erase(name);
    std::vector<std::string> differing;
    for (const auto& [name, bytes] : clean)
        if (!finished.count(name) || finished[name] != bytes)
            differing.push_back(name);
    for (const auto& [name, bytes] : finished)
        if (!clean.count(name))
            differing.push_back(name);
    EXPECT_EQ(differing, std::vector<std::string>{});
}

// The directory choice: the data directory in any spelling and a directory without the old tables are
// refused and asked again; a cancel upgrades nothing.
TEST_F(UpgradeTest, DirectoryChoice) {
    const fs::path link = data_.parent_path() / "link";
    fs::create_directory_symlink(data_, link);
    const fs::path empty = data_.parent_path() / "empty";
    fs::create_directory(empty);
    const struct {
        fs::path chosen;
        const char* refusal;
    } cases[] = {
        {data_, "Upgrade directory may not be the current Velkor directory"},
        {QString::fromStdString(data_.string()).toUpper().toStdString() + "/",
         "Upgrade directory may not be the current Velkor directory"},
        {link, "Upgrade directory may not be the current Velkor directory"},
        {empty, "Old Velkor files not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admin::checkOldDirectory(data_, c.chosen), QString::fromLatin1(c.refusal)) << c.chosen;

    std::deque<QString> answers = {QString::fromStdString(data_.string()) + "/",
                                   QString::fromStdString(empty.string()), QString()};
    QStringList starts;
    const auto previous = admin::setUpgradeDirectoryChooser([&](QWidget*, const QString& start) {
        starts << start;
        QString next = answers.front();
        answers.pop_front();
        return next;
    });
    const auto before = snapshot(data_);
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Upgrade directory may not be the current Velkor directory"))
            .expect(QStringLiteral("Old Velkor files not found"));
        admin::TfrmUpgrade window;
        window.setDataDirectory(data_);
        EXPECT_FALSE(admin::RunUpgrade(window));
        EXPECT_TRUE(messages.allAnswered());
    }
    // Each question starts where the last answer was.
    EXPECT_EQ(starts, (QStringList{QString(), QString::fromStdString(data_.string()),
                                   QString::fromStdString(empty.string())}));
    EXPECT_EQ(snapshot(data_), before);
    admin::setUpgradeDirectoryChooser(previous);
}

// The conversion runs on a thread of its own, the window's thread only showing its steps.
TEST_F(UpgradeTest, TheConversionRunsOffTheWindowsThread) {
    makeOldestVersion(old_);
    writeFile(old_ / "item.dbf", "not a table");
    const auto previous = admin::setUpgradeDirectoryChooser(
        [this](QWidget*, const QString&) { return QString::fromStdString(old_.string()); });
    std::atomic<int> steps{0}, onWindowThread{0};
    admin::upgradeStepHook = [&](const QString&) {
        ++steps;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onWindowThread;
    };
    runUpgradeWindowNamingTheDamagedItemTable();
    admin::upgradeStepHook = nullptr;
    admin::setUpgradeDirectoryChooser(previous);
    EXPECT_GT(steps.load(), 5);
    EXPECT_EQ(onWindowThread.load(), 0);
    EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"NAME"}), (Rows{"Ann", "Unassigned", "Bob"}));
}

TEST_F(UpgradeTest, WindowRunsTheUpgradeAndReportsWhatFailed) {
    makeOldestVersion(old_);
    writeFile(old_ / "item.dbf", "not a table");
    const auto previous = admin::setUpgradeDirectoryChooser(
        [this](QWidget*, const QString&) { return QString::fromStdString(old_.string()); });
    runUpgradeWindowNamingTheDamagedItemTable();
    EXPECT_EQ(rows(data_, "WORKSTAT.DBF", {"NAME"}), (Rows{"Ann", "Unassigned", "Bob"}));

    // Another user's open table: its name, then why nothing was done; no reindex follows.
    LockHolderProcess holder(QString::fromStdString((data_ / "STAF.DBF").string()), 1);
    ASSERT_TRUE(holder.holding());
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("STAF.DBF is currently in use"))
            .expect(QStringLiteral("Nothing was changed"));
        admin::TfrmUpgrade window;
        window.setDataDirectory(data_);
        EXPECT_FALSE(admin::RunUpgrade(window));
        EXPECT_TRUE(messages.allAnswered());
    }
    admin::setUpgradeDirectoryChooser(previous);
}

}  // namespace
