// The purges, global replace and import/export on a real data directory: what each selects and
// deletes or changes, the locks they respect, and files never left half-written or written elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "admin/data_maintenance_commands.h"
#include "admin/frm_export.h"
#include "admin/frm_purge.h"
#include "admin/frm_replace.h"
#include "core/new_data_directory.h"
#include "core/password.h"
#include "core/progress_dlg.h"
#include "platform/data/apollo.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/gauge.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/error.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;
using admin::PurgeMode;

// Fixture for every test below: a fresh data directory in a temporary folder, made the current
// folder so that bare table names such as "AUDIT.DBF" open the tables in it. Derived fixtures call
// SetUp and TearDown first and last, so the setting changes and the folder change hold in every
// one of them.
class DataMaintenance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Deleted records are hidden from the tables, which is how a purged record drops out of
        // what values() returns.
        xbase::setDeleted(true);
        xbase::setExact(false);
        root_ = std::filesystem::path(dir_.path().toStdString());
        // Builds the standard tables with one admin login; each test then adds only the records it
        // needs.
        core::createDataDirectory(root_, {{"ADMIN", "secret"}, false});
        // The old current folder is kept so TearDown can restore it; otherwise later tests would
        // resolve relative names inside a folder that QTemporaryDir has already removed.
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override {
        // Exact comparison is turned off again here, so a test that changes it cannot affect the
        // next one.
        xbase::setExact(false);
        QDir::setCurrent(previous_);
    }
    // Appends one record through the xbase layer. Fields left out of `values` stay blank, and the
    // blank COMPLETED or RECEIVED dates are what the purge conditions test for.
    void add(const char* file, const Values& values) {
        auto t = xbase::Table::open((root_ / file).string());
        core::appendRecord(*t, values);
    }
    // Every live value of one field, in record order.
    QStringList values(const QString& file, const char* field) {
        // Reads through the data layer that the dialogs use, so it sees only what the dialogs left
        // live.
        data::TTable t;
        t.setTableName(file);
        t.open();
        QStringList out;
        // Values are trimmed because character fields come back padded to the field width.
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(field)->asString().trimmed();
        return out;
    }

    QTemporaryDir dir_;
    std::filesystem::path root_;
    QString previous_;
};

// --- purge ---

struct ConditionCase {
    PurgeMode mode;
    QString workstation;
    QDate from, to;
    const char* expected;  // nullptr: refused
};

// purgeCondition builds the xBase filter text itself. Each case lists the exact text expected, or
// nullptr where the input has to be refused and no filter built at all.
TEST_F(DataMaintenance, PurgeConditionsTakeValuesOnlyAsLiterals) {
    const ConditionCase cases[] = {
        {PurgeMode::audit, "12", {}, {}, "(WS_NUM = 12)"},
        {PurgeMode::audit,
         " 7 ",
         QDate(2024, 1, 2),
         {},
         R"((WS_NUM = 7) .AND. (AUDIT_DATE >= CTOD("01/02/2024")))"},
        {PurgeMode::audit, "12) .OR. (.T.", {}, {}, nullptr},
        {PurgeMode::audit, "", {}, {}, nullptr},
        {PurgeMode::workOrders,
         "",
         {},
         QDate(2024, 3, 4),
         R"((.NOT.(COMPLETED = CTOD(""))) .AND. (COMPLETED <= CTOD("03/04/2024")))"},
        {PurgeMode::poHistory, "", QDate(1999, 12, 31), QDate(2000, 1, 1),
         R"((.NOT.(RECEIVED = CTOD(""))) .AND. (RECEIVED >= CTOD("12/31/1999")) .AND. (RECEIVED <= CTOD("01/01/2000")))"},
    };
    // The trace names the workstation input, so a failing case can be found among the six.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workstation.toStdString());
        const auto got = admin::purgeCondition(c.mode, c.workstation, c.from, c.to);
        // A refusal and a filter cannot be mixed up: a case passes only when refusing matches a
        // nullptr expectation.
        ASSERT_EQ(got.has_value(), c.expected != nullptr);
        if (got) {
            EXPECT_EQ(*got, c.expected);
        }
    }
}

// "120" sits among the targets to show that the match is on the whole workstation number and not
// on a prefix of it. A second purge and an invalid number then check the return codes 0 and -1.
TEST_F(DataMaintenance, AuditPurgeDeletesOnlyThatWorkstation) {
    for (const char* ws : {"12", "12", "120", "3"})
        add("AUDIT.DBF", {{"WS_NUM", ws}, {"FIELD", "RAM"}, {"AUDIT_DATE", "20240101"}});
    admin::TfrmPurge purge;
    purge.setMode(PurgeMode::audit);
    purge.edWorkStation->setText("12");
    ScriptedMessages messages;
    messages.expect("Purge Complete");
    // The return value counts deleted records: two of the four carry workstation 12.
    EXPECT_EQ(purge.purge(), 2);
    EXPECT_EQ(values("AUDIT.DBF", "WS_NUM"), QStringList({"120", "3"}));

    // Running the same purge again finds nothing, which reports 0 and not -1.
    messages.expect("No records found for specified filter");
    EXPECT_EQ(purge.purge(), 0);
    // A non-numeric workstation is refused before any table is touched, with -1.
    purge.edWorkStation->setText("X");
    messages.expect("not a valid WorkStation #");
    EXPECT_EQ(purge.purge(), -1);
    EXPECT_TRUE(messages.allAnswered());
}

// Order 4 has no COMPLETED date and is still open. Orders 1 and 2 fall on or before March 1, order
// 3 one day after, so the bound is inclusive and the purge returns 2.
TEST_F(DataMaintenance, WorkOrderPurgeUpToADateKeepsOpenOrders) {
    add("TASKS.DBF", {{"WO_NUM", "1"}, {"COMPLETED", "20240101"}});
    add("TASKS.DBF", {{"WO_NUM", "2"}, {"COMPLETED", "20240301"}});
    add("TASKS.DBF", {{"WO_NUM", "3"}, {"COMPLETED", "20240302"}});
    add("TASKS.DBF", {{"WO_NUM", "4"}});
    admin::TfrmPurge purge;
    purge.setMode(PurgeMode::workOrders);
    purge.edToDate->setDate(QDate(2024, 3, 1));
    ScriptedMessages messages;
    messages.expect("Purge Complete");
    EXPECT_EQ(purge.purge(), 2);
    EXPECT_EQ(values("TASKS.DBF", "WO_NUM"), QStringList({"3", "4"}));
}

// Purchase order 1 is received and 10 and 11 are not. SetUp turns exact comparison off, and the
// lines of 10 and 11, whose numbers begin with "1", must still survive the deletion of order 1's
// lines.
TEST_F(DataMaintenance, PurchaseOrderPurgeDeletesOnlyTheOrdersOwnLines) {
    add("PURCHASE.DBF", {{"PONUM", "1"}, {"RECEIVED", "20240101"}});
    add("PURCHASE.DBF", {{"PONUM", "10"}});
    add("PURCHASE.DBF", {{"PONUM", "11"}});
    for (const char* po : {"1", "10", "1", "11"})
        add("POITEM.DBF", {{"PONUM", po}, {"PRODUCT", "X"}});
    admin::TfrmPurge purge;
    purge.setMode(PurgeMode::poHistory);
    ScriptedMessages messages;
    messages.expect("Purge Complete");
    // The count is of orders: one order is purged, and its two lines go with it without being
    // counted.
    EXPECT_EQ(purge.purge(), 1);
    EXPECT_EQ(values("PURCHASE.DBF", "PONUM"), QStringList({"10", "11"}));
    EXPECT_EQ(values("POITEM.DBF", "PONUM"), QStringList({"10", "11"}));
}

// With no date set, every completed order is selected. The purge goes in record order, deletes
// record 1, stops at record 2, and does not undo record 1.
TEST_F(DataMaintenance, PurgeStopsAtALockedRecordKeepingWhatWasDeleted) {
    for (const char* wo : {"1", "2", "3"})
        add("TASKS.DBF", {{"WO_NUM", wo}, {"COMPLETED", "20240101"}});
    data::TTable other;
    other.setTableName("TASKS.DBF");
    other.open();
    // A second table in the same process locks record 2 by editing it, as another user's open edit
    // would.
    ASSERT_TRUE(other.gotoRecord(2));
    other.edit();  // holds record 2
    admin::TfrmPurge purge;
    purge.setMode(PurgeMode::workOrders);
    ScriptedMessages messages;
    messages.expect("Record(s) specified in Date Range are being used, try later...");
    // -1 marks a stop at a lock, even though one record was already deleted.
    EXPECT_EQ(purge.purge(), -1);
    // The edit is cancelled so the lock is released before values() reads the table.
    other.cancel();
    EXPECT_EQ(values("TASKS.DBF", "WO_NUM"), QStringList({"2", "3"}));
}

// A purge of many records leaves the window's thread its turns: the selection is read on a thread of
// its own (the window's thread reads no record it does not purge), and between two turns of the event
// loop at most a slice of records is purged.
TEST_F(DataMaintenance, APurgeOfManyRecordsRunsInSlices) {
    // Every sixth record is completed. With S as kPurgeSlice, kCompleted is 3S+50 and the table
    // holds 6 × kCompleted records, so i % 6 == 0 picks exactly kCompleted of them and leaves
    // kOpen, five times as many, open. A purge of 3S+50 records needs at least four slices.
    constexpr int kCompleted = 3 * admin::kPurgeSlice + 50, kOpen = 5 * kCompleted;
    {
        auto t = xbase::Table::open((root_ / "TASKS.DBF").string());
        // One table handle appends every record and is closed at the end of the block, before the
        // dialog opens the file.
        for (int i = 1; i <= kOpen + kCompleted; ++i)
            core::appendRecord(*t, i % 6 == 0
                                       ? Values{{"WO_NUM", std::to_string(i)}, {"COMPLETED", "20240101"}}
                                       : Values{{"WO_NUM", std::to_string(i)}});
    }
    admin::TfrmPurge purge;
    purge.setMode(PurgeMode::workOrders);
    // Each entry is the gauge's progress at a turn of the event loop where it had moved. The
    // leading 0 measures the first slice from the start.
    std::vector<int> purgedAtTurns{0};
    QTimer turns;
    // A zero-interval timer fires once per turn of the event loop, so it runs only while the purge
    // hands control back.
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (const int done = purge.Gauge1->progress(); done > purgedAtTurns.back())
            purgedAtTurns.push_back(done);
    });
    turns.start(0);
    ScriptedMessages messages;
    messages.expect("Purge Complete");
    // Records read on this thread only. The difference below measures what the window's thread
    // itself read.
    const uint64_t before = xbase::TableInternals::recordsReadOnThisThread();
    EXPECT_EQ(purge.purge(), kCompleted);
    const uint64_t read = xbase::TableInternals::recordsReadOnThisThread() - before;
    turns.stop();
    // The final count closes the gap between the last sampled turn and the end of the purge.
    purgedAtTurns.push_back(kCompleted);
    // A few reads per purged order (going to it, locking it, marking it); none of the orders it leaves.
    EXPECT_LT(read, uint64_t(kOpen)) << read << " records read on the window's thread";
    // The longest gap between two sampled turns is the most purged without the loop running. For
    // example, samples 0, S, 2S, 3S, 3S+50 give at most S.
    int longest = 0;
    for (size_t k = 1; k < purgedAtTurns.size(); ++k)
        longest = std::max(longest, purgedAtTurns[k] - purgedAtTurns[k - 1]);
    EXPECT_LE(longest, admin::kPurgeSlice) << "records purged without a turn of the event loop";
    // A blank COMPLETED marks an open order; all kOpen of them must remain.
    EXPECT_EQ(values("TASKS.DBF", "COMPLETED").count(QString()), kOpen);
}

// A line of an order that another user holds keeps that order whole: neither the order nor any of its
// lines is deleted, and the closing message counts it. The other orders are purged with their lines.
TEST_F(DataMaintenance, PurchaseOrderWithALockedLineStaysWhole) {
    // Both orders are received, and their lines alternate 1, 2, 1, 2 in POITEM. Record 3 is
    // therefore order 1's second line.
    add("PURCHASE.DBF", {{"PONUM", "1"}, {"RECEIVED", "20240101"}});
    add("PURCHASE.DBF", {{"PONUM", "2"}, {"RECEIVED", "20240101"}});
    for (const char* po : {"1", "2", "1", "2"})
        add("POITEM.DBF", {{"PONUM", po}, {"PRODUCT", "X"}});
    // The lock is taken by a separate process, as another user's would be, and held until
    // release().
    LockHolderProcess holder(dir_.filePath("POITEM.DBF"), 3);  // the second line of order 1
    ASSERT_TRUE(holder.holding());
    admin::TfrmPurge purge;
    purge.setMode(PurgeMode::poHistory);
    ScriptedMessages messages;
    messages.expect("Purge Complete\n\n1 order(s) were kept with all their lines because a line is in use.");
    // Only order 2 counts as purged. Order 1 is reported in the closing message instead.
    EXPECT_EQ(purge.purge(), 1);
    EXPECT_TRUE(messages.allAnswered());
    holder.release();
    // Order 1 and both of its lines remain, not just the line that was locked.
    EXPECT_EQ(values("PURCHASE.DBF", "PONUM"), QStringList({"1"}));
    EXPECT_EQ(values("POITEM.DBF", "PONUM"), QStringList({"1", "1"}));
}

// --- replace ---

class Replace : public DataMaintenance {
protected:
    // Four departments: two "SALES", one "IT", and "SALESX", whose name begins with "SALES". Every
    // head starts as "NOBODY", so each case can show which records changed.
    void SetUp() override {
        DataMaintenance::SetUp();
        for (const char* dept : {"SALES", "IT", "SALES", "SALESX"})
            add("DEPT.DBF", {{"DEPT", dept}, {"DEPT_HEAD", "NOBODY"}});
        dialog_ = std::make_unique<admin::TfrmReplace>();
        // Chooses the table by name. The field list in cbField comes from it, so the test's first
        // line can check it.
        dialog_->chooseDatabase("DEPT.DBF");
    }
    void TearDown() override {
        dialog_.reset();
        DataMaintenance::TearDown();
    }
    // Fills in the three inputs that replace() reads: field, new value and filter.
    void set(const char* field, const QString& value, const QString& filter) {
        dialog_->cbField->setCurrentText(field);
        dialog_->edValue->setText(value);
        dialog_->edFilter->setText(filter);
    }
    std::unique_ptr<admin::TfrmReplace> dialog_;
};

// The cases run in order on the same table, and each starts from what the previous one left.
TEST_F(Replace, ChangesEverySelectedRecordOnce) {
    // The field list shows DEPT_NUM first, so the list is filled from the table's fields.
    EXPECT_EQ(dialog_->cbField->itemText(0), "DEPT_NUM");
    struct Case {
        const char* field;
        QString value, filter;
        int replaced;
        QStringList depts, heads;
    };
    // The second case selects by the value the first one wrote, and its quoted value checks that
    // quotes inside the value are stored literally. The empty filter in the third case selects all
    // four records.
    const Case cases[] = {
        // The filter tests the replaced field: each record leaves the selection as it changes.
        {"DEPT",
         "MARKETING",
         R"(DEPT = "SALES")",
         2,
         {"MARKETING", "IT", "MARKETING", "SALESX"},
         {"NOBODY", "NOBODY", "NOBODY", "NOBODY"}},
        // It does not: still each record once.
        {"DEPT_HEAD",
         R"(A "quoted" value)",
         R"(DEPT = "MARKETING")",
         2,
         {"MARKETING", "IT", "MARKETING", "SALESX"},
         {R"(A "quoted" value)", "NOBODY", R"(A "quoted" value)", "NOBODY"}},
        {"DEPT_HEAD", "ALL", "", 4, {"MARKETING", "IT", "MARKETING", "SALESX"}, {"ALL", "ALL", "ALL", "ALL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        set(c.field, c.value, c.filter);
        ScriptedMessages messages;
        // The confirmation is answered Yes. After it comes a closing message with the count that
        // replace() also returns.
        messages.expect("Do you want to replace " + QString(c.field) + " with " + c.value + "?", ui::mbYes)
            .expect(QString::number(c.replaced) + " records were replaced");
        EXPECT_EQ(dialog_->replace(), c.replaced);
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(values("DEPT.DBF", "DEPT"), c.depts);
        EXPECT_EQ(values("DEPT.DBF", "DEPT_HEAD"), c.heads);
    }
}

// As the purge: the selection is read on a thread of its own, and between two turns of the event loop
// at most a slice of records is replaced.
TEST_F(Replace, AReplaceOfManyRecordsRunsInSlices) {
    // Every eleventh record is "BULK". With S as kReplaceSlice, kSelected is 3S+50 and kOthers ten
    // times that, so the 11 × kSelected records hold exactly kSelected BULK ones.
    constexpr int kSelected = 3 * admin::kReplaceSlice + 50, kOthers = 10 * kSelected;
    {
        auto t = xbase::Table::open((root_ / "DEPT.DBF").string());
        for (int i = 1; i <= kSelected + kOthers; ++i)
            core::appendRecord(*t, {{"DEPT", i % 11 == 0 ? "BULK" : "OTHER"}, {"DEPT_HEAD", "NOBODY"}});
    }
    set("DEPT_HEAD", "SOMEBODY", R"(DEPT = "BULK")");
    // Samples this thread's read counter at the start and on every turn of the event loop; each
    // gap between samples is the reading done without a turn.
    std::vector<uint64_t> readAtTurns{xbase::TableInternals::recordsReadOnThisThread()};
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout,
                     [&] { readAtTurns.push_back(xbase::TableInternals::recordsReadOnThisThread()); });
    turns.start(0);
    ScriptedMessages messages;
    messages.expect("Do you want to replace", ui::mbYes)
        .expect(QString::number(kSelected) + " records were replaced");
    EXPECT_EQ(dialog_->replace(), kSelected);
    turns.stop();
    readAtTurns.push_back(xbase::TableInternals::recordsReadOnThisThread());
    // Fewer reads than there are unselected records shows that the filter was not evaluated on the
    // window's thread.
    EXPECT_LT(readAtTurns.back() - readAtTurns.front(), uint64_t(kOthers))
        << readAtTurns.back() - readAtTurns.front() << " records read on the window's thread";
    uint64_t longest = 0;
    for (size_t k = 1; k < readAtTurns.size(); ++k)
        longest = std::max(longest, readAtTurns[k] - readAtTurns[k - 1]);
    // A few reads per replaced record (going to it, locking it, writing it), a slice of them at a time.
    EXPECT_LE(longest, uint64_t(8 * admin::kReplaceSlice))
        << longest << " reads without a turn of the event loop";
    // Only the kSelected BULK records took the new head.
    EXPECT_EQ(values("DEPT.DBF", "DEPT_HEAD").count("SOMEBODY"), kSelected);
}

// Each refusal returns -1 and leaves every DEPT_HEAD unchanged. Checking for "BOSS" in the table
// after each case shows that nothing was written.
TEST_F(Replace, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        QString filter;
        const char* message;
        ui::MsgButton answer;
    };
    // The first two are refused with a message alone. The third is refused because the
    // confirmation is answered No.
    const Case cases[] = {
        {"invalid filter", "DEPT = = 1", "Filter Condition is not Valid", ui::mbOK},
        {"no selection", R"(DEPT = "NONE")", "No records were selected", ui::mbOK},
        {"answered No", R"(DEPT = "IT")", "Do you want to replace DEPT_HEAD with BOSS?", ui::mbNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set("DEPT_HEAD", "BOSS", c.filter);
        ScriptedMessages messages;
        messages.expect(c.message, c.answer);
        EXPECT_EQ(dialog_->replace(), -1);
        EXPECT_FALSE(values("DEPT.DBF", "DEPT_HEAD").contains("BOSS"));
    }
    // A value longer than the field is refused, not cut.
    set("DEPT_HEAD", QString(31, 'B'), "");
    {
        ScriptedMessages messages;
        // DEPT_HEAD holds 30 characters and the value has 31. The check below looks for a
        // 30-character run of "B", the form a truncated value would take.
        messages.expect("The value is too long for DEPT_HEAD: it holds at most 30 characters.");
        EXPECT_EQ(dialog_->replace(), -1);
    }
    EXPECT_FALSE(values("DEPT.DBF", "DEPT_HEAD").contains(QString(30, 'B')));
    // Another user holds the file lock.
    data::TTable other;
    other.setTableName("DEPT.DBF");
    other.open();
    data::TApollo otherApollo(&other);
    // Another table takes the file lock through its TApollo, and replace() must then refuse with
    // the busy message.
    ASSERT_TRUE(otherApollo.flock());
    set("DEPT_HEAD", "BOSS", "");
    {
        ScriptedMessages messages;
        messages.expect("File is currently in use. Please try later..");
        EXPECT_EQ(dialog_->replace(), -1);
    }
    // The file lock is released before values() reopens the table.
    otherApollo.unlockFile();
    EXPECT_FALSE(values("DEPT.DBF", "DEPT_HEAD").contains("BOSS"));
}

// --- import and export ---

class ImportExport : public DataMaintenance {
protected:
    // The source is the data directory's DEPT table with three departments. Destinations go into
    // out_, a separate temporary folder, so outFiles() sees only what the dialog wrote.
    void SetUp() override {
        DataMaintenance::SetUp();
        for (const char* dept : {"SALES", "IT", "HR"})
            add("DEPT.DBF", {{"DEPT", dept}});
        ASSERT_TRUE(out_.isValid());
        dialog_ = std::make_unique<admin::TfrmExport>();
        // chooseFile is cleared; every test sets the paths directly through edFrom and edTo.
        dialog_->chooseFile = nullptr;
        dialog_->edFrom->setText(dir_.filePath("DEPT.DBF"));
    }
    // Runs transfer() and returns its error text, or "" on success. The quiet flag is passed back
    // only when the caller asks for it.
    QString run(bool* quiet = nullptr) {
        bool q = false;
        const QString result = dialog_->transfer(&q);
        if (quiet)
            *quiet = q;
        return result;
    }
    QStringList outFiles() {
        // Hidden files and folders are listed too, so a scratch folder or a leftover hidden file
        // would show here.
        return QDir(out_.path()).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot);
    }
    QTemporaryDir out_;
    std::unique_ptr<admin::TfrmExport> dialog_;
};

// Only SALES and HR pass the filter, and they keep their source order.
TEST_F(ImportExport, ExportToANewFileCopiesOnlyTheFilteredRecords) {
    dialog_->edTo->setText(out_.filePath("sales.dbf"));
    dialog_->sourceFilter = R"(DEPT = "SALES" .OR. DEPT = "HR")";
    EXPECT_EQ(run(), "");
    EXPECT_EQ(values(out_.filePath("sales.dbf"), "DEPT"), QStringList({"SALES", "HR"}));
    EXPECT_EQ(outFiles(), QStringList({"sales.dbf"}));  // no scratch folder left behind

    // No extension: the table file is what gets written.
    dialog_->sourceFilter.clear();
    // "all" gets ".dbf" added, so the table lands at all.dbf and the values() call below opens
    // that name.
    dialog_->edTo->setText(out_.filePath("all"));
    EXPECT_EQ(run(), "");
    EXPECT_EQ(values(out_.filePath("all.dbf"), "DEPT").size(), 3);
}

// dept2.dbf first receives all three departments. Each later import of IT asks whether to empty
// the table first: No appends and Yes replaces.
TEST_F(ImportExport, ImportIntoAnExistingFileAppendsOrEmptiesFirst) {
    add("VENDOR.DBF", {});
    const QString dest = out_.filePath("dept2.dbf");
    dialog_->edTo->setText(dest);
    // The first run creates dept2.dbf, so there is nothing to empty and no question is asked.
    ASSERT_EQ(run(), "");
    dialog_->sourceFilter = R"(DEPT = "IT")";
    {
        ScriptedMessages messages;
        messages.expect("Do you want to empty dept2.dbf?", ui::mbNo);
        EXPECT_EQ(run(), "");
    }
    // Answering No appends the one IT record after the three already there.
    EXPECT_EQ(values(dest, "DEPT"), QStringList({"SALES", "IT", "HR", "IT"}));
    {
        ScriptedMessages messages;
        // Answering Yes empties dept2.dbf first, so only the imported record is left.
        messages.expect("Do you want to empty dept2.dbf?", ui::mbYes);
        EXPECT_EQ(run(), "");
    }
    EXPECT_EQ(values(dest, "DEPT"), QStringList({"IT"}));
}

// Each bad path or lock returns its message from transfer() and leaves out_ empty. The source
// table keeps its three records throughout.
TEST_F(ImportExport, BadPathsAndLocksGiveTheirMessagesAndWriteNothing) {
    struct Case {
        const char* what;
        QString from, to;
        const char* result;
    };
    // A missing or empty source fails as not found. A destination that is not a .dbf file in an
    // existing folder fails to copy. Copying a table onto itself fails when appending.
    const Case cases[] = {
        {"empty From", "", out_.filePath("x.dbf"), "Source Database not found"},
        {"missing From", dir_.filePath("NOSUCH.DBF"), out_.filePath("x.dbf"), "Source Database not found"},
        {"another extension", dir_.filePath("DEPT.DBF"), out_.filePath("x.cdx"), "Error Copying Source file"},
        {"a folder", dir_.filePath("DEPT.DBF"), out_.path(), "Error Copying Source file"},
        {"missing folder", dir_.filePath("DEPT.DBF"), out_.filePath("no/x.dbf"), "Error Copying Source file"},
        {"onto itself", dir_.filePath("DEPT.DBF"), dir_.filePath("DEPT.DBF"), "Error appending Source file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_->edFrom->setText(c.from);
        dialog_->edTo->setText(c.to);
        EXPECT_EQ(run(), c.result);
        EXPECT_TRUE(outFiles().isEmpty());
    }
    // None of the failed runs changed the source.
    EXPECT_EQ(values("DEPT.DBF", "DEPT").size(), 3);

    // A source filter that does not compile leaves no destination.
    dialog_->edFrom->setText(dir_.filePath("DEPT.DBF"));
    dialog_->edTo->setText(out_.filePath("x.dbf"));
    dialog_->sourceFilter = "DEPT = =";
    // A filter that does not compile fails at the copy step, before any destination file exists.
    EXPECT_EQ(run(), "Error Copying Source file");
    EXPECT_TRUE(outFiles().isEmpty());

    // A destination another user has locked.
    dialog_->sourceFilter.clear();
    dialog_->edTo->setText(dir_.filePath("VENDOR.DBF"));
    data::TTable other;
    other.setTableName("VENDOR.DBF");
    other.open();
    data::TApollo otherApollo(&other);
    // The destination is locked by another table's file lock, so transfer() must give the busy
    // message.
    ASSERT_TRUE(otherApollo.flock());
    EXPECT_EQ(run(), "File is currently in use. Please try later..");
    otherApollo.unlockFile();
}

// Reads the whole file as raw bytes, so a test can check that a file is byte for byte as it was,
// or search it for text.
std::string bytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Overwrites the single header byte at offset 29, the place where the DBF format keeps its code
// page mark. The file is opened for reading and writing so that nothing else in it changes.
void setCodePageMark(const std::filesystem::path& table, char mark) {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(29);
    f.put(mark);
}

// Whatever stops an import, checks or failures halfway, crash before the commit, and whether or not
// "empty" was answered Yes, the destination is byte for byte what it was.
TEST_F(ImportExport, ImportThatFailsLeavesTheDestinationByteIdentical) {
    // SOLUTION gets two records, one of them with a memo. The .DBF, .FPT and .CDX files are then
    // copied byte for byte, and every case is checked against these copies.
    add("SOLUTION.DBF", {{"SUMMARY", "Reboot"}, {"DETAIL", "Turn it off and on again."}});
    add("SOLUTION.DBF", {{"SUMMARY", "Reseat"}});
    const auto solution = root_ / "SOLUTION.DBF";
    // The snapshot covers the table, its memo file and its index file; an import could change any
    // one of the three.
    const auto files = {solution, root_ / "SOLUTION.FPT", root_ / "SOLUTION.CDX"};
    std::vector<std::string> before;
    for (const auto& f : files)
        before.push_back(bytesOf(f));
    const auto src = std::filesystem::path(out_.path().toStdString());
    {
        // 600 fitting rows, then one whose summary is longer than the destination's 50 characters.
        auto wide = xbase::Table::create((src / "WIDE.DBF").string(),
                                         {"WIDE.DBF", {{"SUMMARY", 'C', 80, 0}, {"TYPE", 'C', 30, 0}}, {}});
        // The row that is too wide comes after 600 good ones, so the import fails well after it
        // has started writing.
        for (int i = 0; i < 600; ++i)
            core::appendRecord(*wide, {{"SUMMARY", "fits " + std::to_string(i)}});
        core::appendRecord(*wide, {{"SUMMARY", std::string(60, 'w')}});
        auto other =
            xbase::Table::create((src / "OTHER.DBF").string(), {"OTHER.DBF", {{"ZZZ", 'C', 5, 0}}, {}});
        core::appendRecord(*other, {{"ZZZ", "z"}});
    }
    // A solution table whose memo file is cut short: its memos cannot be read.
    std::filesystem::copy_file(solution, src / "BADMEMO.DBF");
    std::filesystem::copy_file(root_ / "SOLUTION.FPT", src / "BADMEMO.FPT");
    std::filesystem::resize_file(src / "BADMEMO.FPT", 512);
    {
        // DAMAGED.DBF is plain text and cannot be opened as a table, so its failure comes before
        // the "empty" question.
        std::ofstream garbage(src / "DAMAGED.DBF", std::ios::binary);
        garbage << "this is no table at all";
    }
    struct Case {
        const char* what;
        const char* source;
        bool asked;  // the "empty" question comes (answered Yes) before the failure
        const char* message;
        std::function<void()> arrange;
    };
    // A failure in the source's data comes after Yes to "empty", so the emptying has to be undone
    // as well. OTHER has no field in common with SOLUTION and is refused before the question.
    const std::vector<Case> cases = {
        {"a value too wide", "WIDE.DBF", true, "Error appending Source file", nullptr},
        {"an unreadable memo file", "BADMEMO.DBF", true, "Error appending Source file", nullptr},
        {"a damaged source", "DAMAGED.DBF", false, "Error appending Source file", nullptr},
        {"no shared field", "OTHER.DBF", false, "OTHER.DBF has no field in common with SOLUTION.DBF",
         nullptr},
        {"stopped before the new files are in place", "WIDE.DBF", true, "Error appending Source file",
         [] {
             // The hook throws an I/O error at the Written step of the pack, after the new files
             // are written and before they are in place.
             xbase::setPackStepHook([](xbase::PackStep step) {
                 if (step == xbase::PackStep::Written)
                     throw xbase::IoError("SOLUTION.DBF", "killed", EIO);
             });
         }},
    };
    dialog_->edTo->setText(QString::fromStdString(solution.string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.arrange)
            c.arrange();
        dialog_->edFrom->setText(out_.filePath(c.source));
        // In the stopped case the filter leaves out the too-wide row, so the only failure is the
        // one the hook throws.
        if (std::string(c.what).starts_with("stopped"))
            dialog_->sourceFilter = R"(SUMMARY = "fits")";
        ScriptedMessages messages;
        if (c.asked)
            messages.expect("Do you want to empty SOLUTION.DBF?", ui::mbYes);
        messages.expect(c.message);
        // btnOKClick runs the whole action and shows its messages, unlike transfer(), which only
        // returns the error text.
        dialog_->btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
        // The hook and the filter are reset before the checks, so neither carries over into the
        // next case.
        xbase::setPackStepHook({});
        dialog_->sourceFilter.clear();
        size_t i = 0;
        for (const auto& f : files)
            EXPECT_EQ(bytesOf(f), before[i++]) << f;
        // No scratch file from packing is left in the data directory.
        EXPECT_EQ(QDir(dir_.path()).entryList({"*.packing", "*.packed"}, QDir::Files), QStringList());
    }
}

// A DOS table's accented letters arrive as the same letters in the Windows table; a character the
// destination cannot hold becomes "?" and the closing message counts it.
TEST_F(ImportExport, AccentedTextOfADosTableImportsIntact) {
    // A second data directory stands in for the older installation. Its DEPT table gets one record
    // and is then marked as a DOS code page 437 table.
    const auto old = std::filesystem::path(out_.path().toStdString()) / "old";
    core::createDataDirectory(old, {{"ADMIN", "secret"}, false});
    {
        auto t = xbase::Table::open((old / "DEPT.DBF").string());
        // The DEPT and DEPT_HEAD texts are raw bytes in the DOS code page. The checks below give
        // the text they must arrive as.
        core::appendRecord(*t, {{"DEPT", "Caf\x82 Z\x81rich"},
                                {"DEPT_HEAD",
                                 "Ren\x82"
                                 "e \xB0"}});
    }
    setCodePageMark(old / "DEPT.DBF", xbase::kCodePageDos437);
    dialog_->edFrom->setText(QString::fromStdString((old / "DEPT.DBF").string()));
    dialog_->edTo->setText(dir_.filePath("DEPT.DBF"));
    ScriptedMessages messages;
    // Answering No appends, so the imported department comes after SALES, IT and HR.
    messages.expect("Do you want to empty DEPT.DBF?", ui::mbNo)
        .expect(
            "Import successfully completed\n\n1 character(s) that DEPT.DBF cannot hold were stored as "
            "\"?\".");
    dialog_->btnOKClick();
    EXPECT_TRUE(messages.allAnswered());
    // The import goes into the data directory's own DEPT table, which already holds three
    // departments.
    EXPECT_EQ(values("DEPT.DBF", "DEPT"), QStringList({"SALES", "IT", "HR", QStringLiteral("Café Zürich")}));
    EXPECT_TRUE(values("DEPT.DBF", "DEPT_HEAD").contains(QStringLiteral("Renée ?")));

    // Exported to a new table (always Windows-1252), the same.
    dialog_->edTo->setText(out_.filePath("copy.dbf"));
    // The messages object is reused, and a second expectation is queued for the export.
    messages.expect("Export successfully completed\n\n1 character(s)");
    // Switching to export changes the closing message from "Import" to "Export".
    dialog_->rbExport->setChecked(true);
    dialog_->btnOKClick();
    EXPECT_EQ(values(out_.filePath("copy.dbf"), "DEPT"), QStringList({QStringLiteral("Café Zürich")}));
}

// Neither an imported staff table nor a global replace writes a password in clear.
TEST_F(ImportExport, PasswordsReachTheStaffTableOnlyHashed) {
    // STAF is imported from an old directory and then changed by a global replace. After each step
    // the raw bytes are searched for the clear password, and the stored value is checked as a
    // hash.
    const auto old = std::filesystem::path(out_.path().toStdString()) / "old";
    core::createDataDirectory(old, {{"ADMIN", "secret"}, false});
    {
        // An older installation's staff table kept its passwords in clear.
        auto t = xbase::Table::open((old / "STAF.DBF").string());
        // "hunter2" is stored as plain field text in the source, which is the case the import has
        // to turn into a hash.
        core::appendRecord(*t, {{"NAME", "BOB"}, {"LOGIN", "BOB"}, {"PASSWORD", "hunter2"}});
    }
    dialog_->edFrom->setText(QString::fromStdString((old / "STAF.DBF").string()));
    dialog_->edTo->setText(dir_.filePath("STAF.DBF"));
    {
        ScriptedMessages messages;
        messages.expect("Do you want to empty STAF.DBF?", ui::mbNo).expect("Import successfully completed");
        dialog_->btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
    }
    // Searching the raw file shows the clear text appears nowhere in it, including the .DBF's
    // deleted or stale areas.
    EXPECT_EQ(bytesOf(root_ / "STAF.DBF").find("hunter2"), std::string::npos);
    // Finds BOB by reading the raw table. The handle is opened fresh on each call, so the second
    // call sees the value the replace wrote.
    const auto passwordOf = [&](const char* name) {
        auto t = xbase::Table::open((root_ / "STAF.DBF").string());
        for (t->top(); !t->eof(); t->skip())
            if (QString::fromStdString(t->getString(t->requireField("NAME"))).trimmed() == name)
                return QString::fromStdString(t->getString(t->requireField("PASSWORD"))).trimmed();
        return QString();
    };
    const QString stored = passwordOf("BOB");
    EXPECT_TRUE(core::isPasswordHash(stored)) << stored.toStdString();
    // The stored hash accepts the upper-case form of the imported password.
    EXPECT_EQ(core::checkPassword("HUNTER2", stored), core::PasswordCheck::Right);

    admin::TfrmReplace replace;
    replace.chooseDatabase("STAF.DBF");
    replace.cbField->setCurrentText("PASSWORD");
    replace.edValue->setText("letmein");
    replace.edFilter->setText(R"(NAME = "BOB")");
    {
        ScriptedMessages messages;
        // "letmein" has seven letters and the confirmation shows seven asterisks, so the value
        // itself never appears in the message.
        messages.expect("Do you want to replace PASSWORD with *******?", ui::mbYes)
            .expect("1 records were replaced");
        EXPECT_EQ(replace.replace(), 1);
    }
    // The dialog's table is closed before the file is read as raw bytes.
    replace.Table1->close();
    EXPECT_EQ(bytesOf(root_ / "STAF.DBF").find("letmein"), std::string::npos);
    EXPECT_EQ(core::checkPassword("letmein", passwordOf("BOB")), core::PasswordCheck::Right);
}

// A copy reads and writes on a thread of its own behind a modal progress window: the dialog's
// thread reads next to nothing of a large source, whether the copy makes a new table or imports into
// an existing one. Cancel (Escape on the progress window) leaves no new table, no scratch folder, and
// an existing destination byte for byte as it was.
class LargeCopy : public ImportExport {
protected:
    // 4000 orders: every fourth one is completed (1000), and the other 3000 are open with a note.
    static constexpr int kOrders = 4000;
    void SetUp() override {
        ImportExport::SetUp();
        auto t = xbase::Table::open((root_ / "TASKS.DBF").string());
        // i % 4 is non-zero for three out of every four orders, which are the open ones.
        for (int i = 1; i <= kOrders; ++i)
            core::appendRecord(*t, i % 4 ? Values{{"WO_NUM", std::to_string(i)}, {"NOTE", "Printer jam"}}
                                         : Values{{"WO_NUM", std::to_string(i)}, {"COMPLETED", "20240101"}});
        dialog_->edFrom->setText(dir_.filePath("TASKS.DBF"));
        // With export checked, every closing message in these tests says "Export", including the
        // one after importing into an existing table.
        dialog_->rbExport->setChecked(true);
        // The filter watches the whole application, because the progress window is created inside
        // the dialog's action.
        qApp->installEventFilter(&watch_);
    }
    void TearDown() override {
        qApp->removeEventFilter(&watch_);
        ImportExport::TearDown();
    }
    // OK pressed by Alt+O in the shown dialog; returns the records read on this thread until the
    // closing message was answered.
    uint64_t pressOk(ScriptedMessages& messages) {
        // The dialog has to be shown and active so that the Alt+O shortcut reaches its OK button
        // through the real event loop.
        dialog_->show();
        QApplication::setActiveWindow(dialog_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        const uint64_t before = xbase::TableInternals::recordsReadOnThisThread();
        // Alt+O presses OK as a user would. The copy and its modal progress window then run inside
        // the event loop, not in a direct call.
        QTest::keyClick(dialog_->edTo, Qt::Key_O, Qt::AltModifier);
        // Waits up to 20 seconds while the event loop runs, until every queued message has been
        // answered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return messages.allAnswered(); }, 20000));
        return xbase::TableInternals::recordsReadOnThisThread() - before;
    }

    // Notes the progress window as it comes up, and presses Escape on it when asked to.
    struct ProgressWatch : QObject {
        bool escape = false;
        QString shownTitle;
        bool shownModal = false;
        // Returns false on every call, so the progress window still gets its own Show event and
        // everything else.
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* progress = qobject_cast<core::TProgressDlg*>(o);
            if (progress && e->type() == QEvent::Show) {
                shownTitle = progress->windowTitle();
                shownModal = progress->isModal();
                if (escape)  // at once, as the user would before the first record is copied
                    QMetaObject::invokeMethod(
                        progress, [progress] { QTest::keyClick(progress, Qt::Key_Escape); },
                        Qt::QueuedConnection);
            }
            return false;
        }
    } watch_;
};

// Exports the 3000 open orders to a new table, then imports the 1000 closed ones into it after
// emptying it. Each time the dialog's thread must read fewer than 400 records.
TEST_F(LargeCopy, RunsOffTheWindowsThreadBehindItsProgress) {
    const QString dest = out_.filePath("open.dbf");
    dialog_->edTo->setText(dest);
    dialog_->sourceFilter = R"(EMPTY(COMPLETED))";
    {
        ScriptedMessages messages;
        messages.expect("Export successfully completed");
        const uint64_t read = pressOk(messages);
        // 400, a tenth of the source, is the ceiling. Reading the source on this thread would cost
        // thousands.
        EXPECT_LT(read, uint64_t(kOrders / 10)) << read << " records read on the window's thread";
    }
    EXPECT_EQ(watch_.shownTitle, QStringLiteral("Import/Export utility"));
    EXPECT_TRUE(watch_.shownModal);
    // 4000 / 4 × 3 = 3000 open orders.
    EXPECT_EQ(values(dest, "WO_NUM").size(), kOrders / 4 * 3);
    // The new table comes with its memo file and nothing else: no scratch folder is left.
    EXPECT_EQ(outFiles(), QStringList({"open.dbf", "open.fpt"}));

    // Imported into the existing table, emptied first: the closed orders only.
    dialog_->sourceFilter = R"(.NOT. EMPTY(COMPLETED))";
    {
        ScriptedMessages messages;
        // The destination now exists, so the "empty" question comes; answering Yes leaves only the
        // imported records.
        messages.expect("Do you want to empty open.dbf?", ui::mbYes).expect("Export successfully completed");
        const uint64_t read = pressOk(messages);
        EXPECT_LT(read, uint64_t(kOrders / 10)) << read << " records read on the window's thread";
    }
    // 4000 / 4 = 1000 closed orders.
    EXPECT_EQ(values(dest, "WO_NUM").size(), kOrders / 4);
}

// Escape comes first on a new table, then on an existing one after Yes to "empty". Each time,
// whatever was written has to be rolled back.
TEST_F(LargeCopy, CancelLeavesNoFileAndTheDestinationAsItWas) {
    watch_.escape = true;
    const QString dest = out_.filePath("all.dbf");
    dialog_->edTo->setText(dest);
    {
        ScriptedMessages messages;
        // The message names the destination and says it was not written.
        messages.expect("Cancelled: all.dbf was not written.");
        pressOk(messages);
    }
    EXPECT_TRUE(outFiles().isEmpty());  // neither the table nor the scratch folder

    watch_.escape = false;
    // Without Escape, a real all.dbf of the 1000 closed orders is made, which the next cancel has
    // to leave as it is.
    dialog_->sourceFilter = R"(.NOT. EMPTY(COMPLETED))";
    {
        ScriptedMessages messages;
        messages.expect("Export successfully completed");
        pressOk(messages);
    }
    // The snapshot is taken after a complete export, so the comparison below covers the emptying
    // as well as the copying.
    const std::string before = bytesOf(dest.toStdString());
    watch_.escape = true;
    dialog_->sourceFilter.clear();
    {
        ScriptedMessages messages;
        // Yes to "empty" comes before the cancel, and the emptying has to be undone too.
        messages.expect("Do you want to empty all.dbf?", ui::mbYes)
            .expect("Cancelled: all.dbf is as it was.");
        pressOk(messages);
    }
    EXPECT_EQ(bytesOf(dest.toStdString()), before);
    // Still the 1000 closed orders, not the full 4000 and not an empty table.
    EXPECT_EQ(values(dest, "WO_NUM").size(), kOrders / 4);
}

// One messages object expects all three in order. The first run uses the dialog's starting choice,
// which the test expects to close with "Import".
TEST_F(ImportExport, ClosingMessageFollowsTheAction) {
    ScriptedMessages messages;
    dialog_->edTo->setText(out_.filePath("a.dbf"));
    messages.expect("Import successfully completed");
    dialog_->btnOKClick();
    dialog_->rbExport->setChecked(true);
    dialog_->edTo->setText(out_.filePath("b.dbf"));
    messages.expect("Export successfully completed");
    dialog_->btnOKClick();
    // With no source the action stops with "Source Database not found", whichever direction is
    // chosen.
    dialog_->edFrom->clear();
    messages.expect("Source Database not found");
    dialog_->btnOKClick();
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(DataMaintenance, ProceduresAreRegisteredByName) {
    // Each name has to be present and map to a callable that is set. Checking count first keeps
    // at() from throwing on a missing name.
    core::MainFormCommands commands;
    admin::addDataMaintenanceProcedures(commands);
    for (const char* name : {"ShowEditTables", "ShowAuditPurge", "ShowPOHistoryPurge", "ShowWorkOrderPurge",
                             "ShowReplace", "ShowImportExport"})
        EXPECT_TRUE(commands.procedures.count(name) && commands.procedures.at(name)) << name;
}

}  // namespace
