// The work-order window's life cycle over a small data directory: numbering a new order under the
// lock of Last.Dbf, its stamps, Save with the modification and closing stamps, Cancel and every other
// way of closing, the fills that follow the type, the requestor and the workstation number, the Read
// Only level, and hiding and showing the list window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <memory>
#include <vector>

#include "core/access_control.h"
#include "core/dialer.h"
#include "core/progress_dlg.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/wo_print.h"
#include "helpdesk/wo_search_page.h"
#include "helpdesk/wo_tools.h"
#include "helpdesk/work_order_notifier.h"
#include "helpdesk/work_order_number.h"
#include "helpdesk/work_order_time.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/crpe.h"
#include "platform/report/shipped_reports.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/ui/mdi.h"
#include "platform/xbase/table_internals.h"
#include "tests/helpdesk/hd_fixture.h"
#include "tests/helpdesk/search_hold.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

using helpdesk::dmHD;

namespace {

// Runs the work-order window and its helper functions against a fixture directory whose tables
// TableWriter fills before the help-desk data module opens them. Results are read back in two
// ways: through the module's own task cursor, which includes unsaved edits, and through separate
// read-only cursors, which see only what reached the files. The HDDetail fixture routes the order
// clock to its now_ member and installs the module as the global dmHD. It opens windows the way
// the list does: append a task record or find and edit one, then call OpenHDDetail with an access
// control. Lock-holding processes, scripted message answers and replaced printer, desktop-opener
// and message hooks let the tests observe locking, questions and side effects. Every stamp falls
// on kToday, which the fixture clock combines with whatever time of day a test sets.
const QDate kToday(2026, 12, 14);

// Every module's right is set to level 1 and only the help-desk entry gets the level under test;
// these tests use 1 for editing, 2 for read only and 4 for login-id only.
TAccessControl::Rights rightsWithHelpDesk(unsigned char level) {
    TAccessControl::Rights rights{};
    rights.fill(1);
    rights[core::miHelpdesk] = level;
    return rights;
}

// Writes rows into a table of the fixture directory before the data module opens it.
class TableWriter {
public:
    // The writer works through a TTable of its own, so its rows reach the files before any data
    // module has the tables open.
    TableWriter(const QString& dir, const QString& name) {
        table_.setDatabaseName(dir);
        table_.setTableName(name);
        table_.open();
    }
    // Each call appends and posts exactly one record, so consecutive calls build the rows in the
    // order written.
    void add(const std::vector<std::pair<const char*, QVariant>>& values) {
        table_.append();
        set(values);
        table_.post();
    }
    // Last.Dbf and NCONFIG.DBF keep their values in their first record, so this edits that record
    // in place instead of appending a second one.
    void setFirst(const std::vector<std::pair<const char*, QVariant>>& values) {
        table_.first();
        table_.edit();
        set(values);
        table_.post();
    }

private:
    // Each value goes through the field's own setValue, so a QDate suits date fields such as
    // OPENDATE and an int suits numeric ones such as WS_NUM.
    void set(const std::vector<std::pair<const char*, QVariant>>& values) {
        for (const auto& [name, value] : values)
            table_.fieldByName(QString::fromLatin1(name))->setValue(value);
    }
    data::TTable table_;
};

// Each test gets a fresh directory, a fresh data module installed as dmHD, and a clock it controls
// through now_.
class HDDetail : public ::testing::Test {
protected:
    // The order matters: the tables are written first, then the clock is routed, then the module
    // is built, so the module opens seeded files and any stamp it takes uses now_.
    void SetUp() override {
        // With LAST at 1041, the first new order gets 1042 and the next one gets 1043.
        TableWriter(dir_.path(), QStringLiteral("Last.Dbf")).setFirst({{"LAST", 1041}});
        TableWriter types(dir_.path(), QStringLiteral("TASKTYPE.DBF"));
        types.add({{"TYPE", "Hardware"}, {"SPECIALIST", "Carol Jones"}});
        // The empty specialist is what lets a type choice leave the assignee unchanged.
        types.add({{"TYPE", "Software"}, {"SPECIALIST", ""}});
        TableWriter ws(dir_.path(), QStringLiteral("WORKSTAT.DBF"));
        ws.add({{"WS_NUM", 17},
                {"NAME", "Robin Baker"},
                {"DEPT", "Accounting"},
                {"DEPT_NUM", "200"},
                {"PHONE", "555-0111"},
                {"PHONE_EXT", "12"},
                {"LOCATION", "Head Office"}});
        // This second workstation has no department number or phone, so a fill from it copies only
        // the name, department and location.
        ws.add({{"WS_NUM", 23}, {"NAME", "Sam Cole"}, {"DEPT", "Sales"}, {"LOCATION", "Annex"}});
        TableWriter orders(dir_.path(), QStringLiteral("TASKS.DBF"));
        // Order 500 opens two days before kToday at 9:05a; completing it at 3:30p gives 2 days, 6
        // hours and 25 minutes.
        orders.add({{"WO_NUM", 500},
                    {"TASK", "Monitor flickers"},
                    {"REQUEST", "Sam Cole"},
                    {"RESPONS", "Bob Smith"},
                    {"OPENDATE", kToday.addDays(-2)},
                    {"OPENTIME", "9:05a"},
                    {"OPENBY", "CJONES"}});

        // The lambda reads now_ at each call, so a test can move the clock between actions without
        // reinstalling it.
        helpdesk::workOrderClock = [this] { return now_; };
        dm_ = std::make_unique<helpdesk::TdmHD>(nullptr, dir_.path());
        // The window and the helpers reach the module through this global, not through the fixture
        // member.
        dmHD = dm_.get();
    }
    void TearDown() override {
        // Pending deferred deletes run first, so any closed window is destroyed before the data
        // module it works with.
        flushDeletes();
        dm_.reset();
        // Clearing the clock drops the lambda that captured this fixture.
        helpdesk::workOrderClock = nullptr;
    }

    // Closing a window only schedules its deletion; running the posted DeferredDelete events
    // destroys it, which is what turns a QPointer to it null.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // This reads the module's current task record, including edits not yet posted, unlike
    // stored().
    data::TField* task(const char* name) { return dmHD->tblTasks->fieldByName(QString::fromLatin1(name)); }

    // A field of work order `woNum` as the file holds it, read through a cursor of its own.
    QVariant stored(int woNum, const char* field) {
        // The read-only cursor scans the file from the start, so it reports the values saved on
        // disk and not the module's buffered edits.
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QStringLiteral("TASKS.DBF"));
        t.setReadOnly(true);
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(QStringLiteral("WO_NUM"))->asInteger() == woNum)
                return t.fieldByName(QString::fromLatin1(field))->value();
        // A missing order returns a marker text, so a comparison fails with a readable message
        // instead of a default value.
        return QStringLiteral("<no order %1>").arg(woNum);
    }
    int storedOrders() {
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QStringLiteral("TASKS.DBF"));
        t.setReadOnly(true);
        t.open();
        // recordCount counts the rows in the file, so a cancelled or abandoned new order must not
        // raise it.
        return t.recordCount();
    }
    int storedLast() {
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QStringLiteral("Last.Dbf"));
        t.setReadOnly(true);
        t.open();
        t.first();
        // The number counter lives in the first record's LAST field.
        return t.fieldByName(QStringLiteral("LAST"))->asInteger();
    }
    // Used to give a lock-holding process the file of the task table.
    QString tasksFile() const { return dir_.file(QStringLiteral("TASKS.DBF")); }

    // What the list's Add does: append a blank record and open the window.
    QPointer<TfrmHDDetail> add() {
        // The blank record must exist before the window opens, because opening is what numbers and
        // stamps it.
        dmHD->tblTasks->append();
        return OpenHDDetail(nullptr, &access_);
    }
    // What the list's Edit does: lock the order and open the window.
    QPointer<TfrmHDDetail> edit(int woNum, const TAccessControl* access = nullptr) {
        // findKey searches the module's current task index, which these tests use with work-order
        // numbers.
        EXPECT_TRUE(dmHD->tblTasks->findKey({woNum}));
        dmHD->tblTasks->edit();
        // With no access given, the fixture's level-1 login is used.
        return OpenHDDetail(nullptr, access ? access : &access_);
    }
    // Chooses an entry of a lookup box as the user does, between entering and leaving it.
    static void choose(ui::TDBLookupComboPlus* box, const QString& value) {
        // The row is looked up by its display text; ASSERT_GE ends only this helper, so the
        // calling test goes on.
        const int row = box->findText(value);
        ASSERT_GE(row, 0) << value.toStdString();
        // Emitting activated commits the row as a user's pick would; the callers wrap it in the
        // box's Enter and Exit handlers, which run the fills.
        emit box->activated(row);
    }

    hdfixture::HelpDeskDirectory dir_;
    std::unique_ptr<helpdesk::TdmHD> dm_;
    // At 9:05, the time stamps of a new order read "9:05a".
    QDateTime now_{kToday, QTime(9, 5)};
    // Level 1 of the help desk edits fully; the login code and name are what the opening and
    // modification stamps record.
    TAccessControl access_{QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rightsWithHelpDesk(1)};
};

// Hours run 1 to 12 with no leading zero and a trailing a or p, so midnight 0:05 gives "12:05a"
// and noon gives "12:00p".
TEST(WorkOrderTime, StampsHoursWithoutLeadingZeroAndAHalfDayMark) {
    const std::pair<QTime, const char*> cases[] = {
        {QTime(9, 5), "9:05a"},    {QTime(12, 30), "12:30p"}, {QTime(0, 5), "12:05a"},
        {QTime(23, 59), "11:59p"}, {QTime(12, 0), "12:00p"},  {QTime(13, 0), "1:00p"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(helpdesk::workOrderTimeText(time), QString::fromLatin1(text)) << text;
}

// The text drops leading zero parts: days:hours:minutes when days are counted, hours:minutes
// within a day, minutes alone under an hour; inner parts are not padded, as in "1:0:0".
TEST(WorkOrderTime, ElapsedTimeFromTheOpenToTheCloseStamps) {
    struct Case {
        const char* what;
        const char* open;
        const char* close;
        int openDay, closeDay;  // days from a fixed date
        const char* text;
        int minutes;
    };
    // For example, 9:05a to 3:30p two days later is 2880 + 385 = 3265 minutes, which gives
    // "2:6:25". 3:30p to 9:05a the next day is 1055 minutes, "17:35". A zero or negative span
    // gives empty text and 0, as does any time that cannot be read.
    const Case cases[] = {
        {"across days", "9:05a", "3:30p", 1, 3, "2:6:25", 3265},
        {"close earlier in the day", "3:30p", "9:05a", 1, 2, "17:35", 1055},
        {"across midnight", "11:50p", "12:10a", 1, 2, "20", 20},
        {"a whole day", "8:00a", "8:00a", 1, 2, "1:0:0", 1440},
        {"noon and midnight marks", "12:15a", "12:00p", 1, 1, "11:45", 705},
        {"upper-case marks", "1:00A", "2:30P", 1, 1, "13:30", 810},
        {"same minute", "9:05a", "9:05a", 1, 1, "", 0},
        {"close before open, same day", "3:30p", "9:05a", 1, 1, "", 0},
        {"close date before open date", "9:05a", "3:30p", 3, 1, "", 0},
        {"empty open time", "", "3:30p", 1, 1, "", 0},
        {"unreadable minutes", "9:xxa", "3:30p", 1, 1, "", 0},
        {"no colon", "905a", "3:30p", 1, 1, "", 0},
        {"blanks kept by the file", "9:05a ", "9:50a ", 1, 1, "45", 45},
    };
    // Only the difference between the two dates counts, so any base day works.
    const QDate base(2026, 3, 1);
    for (const Case& c : cases) {
        const auto elapsed =
            helpdesk::calcElapsedTime(QString::fromLatin1(c.open), QString::fromLatin1(c.close),
                                      base.addDays(c.openDay), base.addDays(c.closeDay));
        EXPECT_EQ(elapsed.text, QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(elapsed.minutes, c.minutes) << c.what;
    }
    // An order without an opening date has no elapsed time (not the days since the calendar began).
    EXPECT_EQ(helpdesk::calcElapsedTime("9:05a", "3:30p", QDate(), base).minutes, 0);
}

// This covers numbering when the window opens, the default stamps of a new order, and the fact
// that a cancelled order still uses up its number.
TEST_F(HDDetail, AddNumbersAndStampsTheOrderAndCancelKeepsTheNumberUsed) {
    QPointer<TfrmHDDetail> form = add();
    ASSERT_TRUE(form);
    // The title carries the number taken from Last.Dbf, one past the seeded 1041.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Work Order #1042"));
    EXPECT_EQ(form->OpenedNumber, 1042);
    EXPECT_EQ(task("WO_NUM")->asInteger(), 1042);
    EXPECT_EQ(storedLast(), 1042);  // taken when the window opens
    // The request, assignment and opening dates all take the fixture clock's day.
    EXPECT_EQ(task("REQDATE")->asDate(), kToday);
    EXPECT_EQ(task("ASSNDATE")->asDate(), kToday);
    EXPECT_EQ(task("OPENDATE")->asDate(), kToday);
    EXPECT_EQ(task("REQTIME")->asString().trimmed(), QStringLiteral("9:05a"));
    EXPECT_EQ(task("OPENTIME")->asString().trimmed(), QStringLiteral("9:05a"));
    EXPECT_EQ(task("OPENBY")->asString().trimmed(), QStringLiteral("BSMITH"));
    // The assignee defaults to the full name of the login that opened the order.
    EXPECT_EQ(task("RESPONS")->asString().trimmed(), QStringLiteral("Bob Smith"));
    EXPECT_DOUBLE_EQ(task("RATE")->asFloat(), 40.0);
    EXPECT_DOUBLE_EQ(task("CHARGE")->asFloat(), 0.0);
    EXPECT_EQ(form->dbeTask->text(), QString());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tabDetail);
    EXPECT_FALSE(form->dbeWONUM->isEnabled());  // EDIT_WONUM is off
    EXPECT_FALSE(form->tabConfigEnabled());     // no requestor yet

    // Cancelling a new order drops the appended record and returns the task cursor to browse.
    form->btnCancelClick();
    flushDeletes();
    EXPECT_FALSE(form);
    EXPECT_EQ(storedOrders(), 1);  // only the order that was there
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);

    // The next new order gets 1043, because Last.Dbf already holds 1042 from the cancelled window.
    form = add();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Work Order #1043"));
    form->btnCancelClick();
}

TEST_F(HDDetail, OpeningAnOrderReadsAsManyRecordsWithThousandsOfWorkstationsAsWithTwo) {
    const auto opening = [this] {
        // The xbase layer keeps a running count of records read; the test measures the difference
        // across one opening.
        const uint64_t before = xbase::TableInternals::recordsRead();
        QPointer<TfrmHDDetail> form = edit(500);
        form->show();
        QApplication::processEvents();
        EXPECT_EQ(form->cboRequestor->text(), QStringLiteral("Sam Cole"));
        EXPECT_TRUE(form->tabConfigEnabled());
        const uint64_t reads = xbase::TableInternals::recordsRead() - before;
        form->btnCancelClick();
        flushDeletes();
        return reads;
    };
    const uint64_t withTwo = opening();
    // The module is dropped before the 3000 extra workstations are written, so they go straight
    // into the file and the new module opens the longer table.
    dm_.reset();
    {
        TableWriter ws(dir_.path(), QStringLiteral("WORKSTAT.DBF"));
        for (int i = 0; i < 3000; ++i)
            ws.add({{"WS_NUM", 1000 + i}, {"NAME", QStringLiteral("Requestor %1").arg(i)}});
    }
    dm_ = std::make_unique<helpdesk::TdmHD>(nullptr, dir_.path());
    dmHD = dm_.get();
    // The same opening is measured a second time with the long workstation list.
    const uint64_t withMany = opening();
    // The requestor box reads a page of the list (its record numbers, then its rows for the box's
    // width), whatever the list's length.
    EXPECT_LT(withMany, withTwo + 5 * ui::TableModel::kPageRows) << withTwo << " then " << withMany;
}

TEST_F(HDDetail, ShowingTakesTheSettingsAndTheMemoPanelSplitsInHalves) {
    // The settings live in the first configuration record and are posted before the window opens,
    // so it reads them while opening.
    dmHD->tblConfig->first();
    dmHD->tblConfig->edit();
    const std::pair<const char*, QVariant> settings[] = {
        {"EDIT_WONUM", true},        {"KBASENAME1", "Vendor KB"}, {"KBASEEXE1", "/opt/kb/run"},
        {"KBASENAME2", "Name only"}, {"KBASEEXE3", "/opt/kb3"},
    };
    for (const auto& [field, value] : settings)
        dmHD->tblConfig->fieldByName(QString::fromLatin1(field))->setValue(value);
    dmHD->tblConfig->post();

    // With EDIT_WONUM on, the number box becomes editable.
    QPointer<TfrmHDDetail> form = edit(500);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Work Order #500"));
    EXPECT_EQ(form->size(), QSize(590, 400));  // its controls fit
    EXPECT_TRUE(form->dbeWONUM->isEnabled());
    EXPECT_FALSE(form->btnKbase1->isHidden());
    EXPECT_EQ(form->btnKbase1->text(), QStringLiteral("Vendor KB"));
    EXPECT_TRUE(form->btnKbase2->isHidden());  // a name without a program
    EXPECT_TRUE(form->btnKbase3->isHidden());  // a program without a name
    EXPECT_TRUE(form->tabConfigEnabled());     // Sam Cole has a workstation record

    // Halves less 35 pixels each, unless the buttons between need more room for their captions.
    form->pnlMemos->resize(600, 120);
    // The handler is called directly because the panel is never shown. At 600 pixels each half is
    // 300, and less 35 that is 265, which is only an upper bound since the buttons may take more
    // room.
    form->pnlMemosResize();
    EXPECT_LE(form->dbmDesc->width(), 265);
    EXPECT_EQ(form->dbmRes->width(), form->dbmDesc->width());
    // The button column starts 4 pixels to the right of the description memo.
    EXPECT_EQ(form->btnSolutions->x(), form->dbmDesc->width() + 4);
    EXPECT_EQ(form->btnKbase1->x(), form->btnSolutions->x());
    EXPECT_GE(form->btnSolutions->width(), form->btnSolutions->minimumSizeHint().width());
    // The buttons end at or before the left edge of the resolution memo, so the two never overlap.
    EXPECT_LE(form->btnSolutions->x() + form->btnSolutions->width(), form->dbmRes->x());
    EXPECT_EQ(form->lblRes->x(), form->dbmRes->x());
    form->btnCancelClick();
}

TEST_F(HDDetail, ALockHeldByAnotherUserOffersRetryAndIgnoreGivesNumberZero) {
    // A separate process holds record 1, the only record of Last.Dbf, so the window's attempt to
    // lock it fails.
    LockHolderProcess other(dir_.file(QStringLiteral("Last.Dbf")), 1);
    ASSERT_TRUE(other.holding());
    ScriptedMessages messages;
    // The two answers are given in order, Retry first and then Ignore.
    messages.expect(QString::fromLatin1(helpdesk::kNumberLockMessage), ui::mbRetry)
        .expect(QString::fromLatin1(helpdesk::kNumberLockMessage), ui::mbIgnore);
    QPointer<TfrmHDDetail> form = add();
    EXPECT_TRUE(messages.allAnswered());
    // The question offers exactly Retry and Ignore.
    EXPECT_EQ(messages.seen().front().buttons, ui::mbRetry | ui::mbIgnore);
    // Ignore leaves the order unnumbered at 0, while the other stamps are still taken.
    EXPECT_EQ(task("WO_NUM")->asInteger(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Work Order #0"));
    EXPECT_EQ(form->OpenedNumber, 0);
    EXPECT_EQ(task("OPENBY")->asString().trimmed(), QStringLiteral("BSMITH"));  // stamped all the same
    other.release();
    // The counter is untouched because no number was ever written.
    EXPECT_EQ(storedLast(), 1041);
    // Nothing of ours holds the number's record: another user gets it at once.
    LockHolderProcess next(dir_.file(QStringLiteral("Last.Dbf")), 1);
    EXPECT_TRUE(next.holding());
    form->btnCancelClick();
}

TEST_F(HDDetail, RetryAfterTheOtherUserLetGoGetsTheNextNumber) {
    auto other = std::make_unique<LockHolderProcess>(dir_.file(QStringLiteral("Last.Dbf")), 1);
    ASSERT_TRUE(other->holding());
    int asked = 0;
    // The responder stands in for the user; it frees the other lock before answering Retry, so the
    // retried attempt succeeds.
    auto previous = ui::setMessageResponder([&](const ui::MessageRequest& request) {
        EXPECT_EQ(request.text, QString::fromLatin1(helpdesk::kNumberLockMessage));
        ++asked;
        other.reset();  // the other user posted meanwhile
        return ui::mbRetry;
    });
    QPointer<TfrmHDDetail> form = add();
    // The previous responder is put back before any assertion can end the test early.
    ui::setMessageResponder(previous);
    EXPECT_EQ(asked, 1);
    // Only one question was needed, and the retry took the next number, 1042.
    EXPECT_EQ(task("WO_NUM")->asInteger(), 1042);
    EXPECT_EQ(storedLast(), 1042);
    form->btnCancelClick();
}

TEST_F(HDDetail, AFailedWriteOfTheNumberReleasesItsLockBeforeAsking) {
    // A number too wide for LAST cannot be written; the lock must be gone when the user is asked.
    TableWriter(dir_.path(), QStringLiteral("Last.Dbf")).setFirst({{"LAST", 99999999}});
    // The module's cursor is refreshed so it sees the value written through the separate cursor.
    dmHD->tblLastWO->refresh();
    bool lockFreeWhenAsked = false;
    auto previous = ui::setMessageResponder([&](const ui::MessageRequest&) {
        // The probe process gets the lock only if the window had already released it when the
        // question appeared.
        LockHolderProcess probe(dir_.file(QStringLiteral("Last.Dbf")), 1);
        lockFreeWhenAsked = probe.holding();
        return ui::mbIgnore;
    });
    QPointer<TfrmHDDetail> form = add();
    ui::setMessageResponder(previous);
    EXPECT_TRUE(lockFreeWhenAsked);
    // Browse state shows that the failed edit of the counter was cancelled rather than left
    // pending.
    EXPECT_EQ(dmHD->tblLastWO->state(), data::TDataSetState::dsBrowse);
    EXPECT_EQ(task("WO_NUM")->asInteger(), 0);
    form->btnCancelClick();
}

TEST_F(HDDetail, SaveStampsTheModificationAndCompletedThenSaveWritesTheClosingFields) {
    // 15:30 is stamped as "3:30p".
    now_ = QDateTime(kToday, QTime(15, 30));
    QPointer<TfrmHDDetail> form = edit(500);
    // Saving an uncompleted order writes only the modification stamps.
    form->btnSaveClick();
    flushDeletes();
    EXPECT_FALSE(form);
    EXPECT_EQ(stored(500, "MODIDATE").toDate(), kToday);
    EXPECT_EQ(stored(500, "MODITIME").toString().trimmed(), QStringLiteral("3:30p"));
    EXPECT_EQ(stored(500, "MODIBY").toString().trimmed(), QStringLiteral("BSMITH"));
    // Without a completion date, none of the closing fields are filled.
    for (const char* closing : {"COMPLETED", "CLSDDATE"})
        EXPECT_FALSE(stored(500, closing).toDate().isValid()) << closing;
    for (const char* closing : {"CLSDTIME", "CLSDBY", "ELAPSETIME"})
        EXPECT_EQ(stored(500, closing).toString().trimmed(), QString()) << closing;
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);

    // The order is opened a second time to complete it; the earlier window was destroyed by the
    // flush above.
    form = edit(500);
    form->sbtnCompleteClick();
    EXPECT_EQ(task("COMPLETED")->asDate(), kToday);
    // This window is not flushed, and stored() reads the file, so the checks below see what Save
    // wrote.
    form->btnSaveClick();
    EXPECT_EQ(stored(500, "COMPLETED").toDate(), kToday);
    EXPECT_EQ(stored(500, "CLSDDATE").toDate(), kToday);
    EXPECT_EQ(stored(500, "CLSDTIME").toString().trimmed(), QStringLiteral("3:30p"));
    EXPECT_EQ(stored(500, "CLSDBY").toString().trimmed(), QStringLiteral("BSMITH"));
    // This is order 500's span from 9:05a two days earlier to 3:30p, which is 3265 minutes.
    EXPECT_EQ(stored(500, "ELAPSETIME").toString().trimmed(), QStringLiteral("2:6:25"));
    EXPECT_EQ(stored(500, "ELAPSEMIN").toInt(), 3265);
}

TEST_F(HDDetail, ClosingStampsWhoseElapsedTimeCannotBeComputedAreSavedEmpty) {
    struct Case {
        const char* what;
        QDate openDate;
        QTime now;
    };
    const Case cases[] = {
        {"opened and completed within the same minute", kToday, QTime(9, 5, 40)},
        {"opening date edited to after today", kToday.addDays(3), QTime(15, 30)},
    };
    for (const Case& c : cases) {
        now_ = QDateTime(kToday, c.now);
        QPointer<TfrmHDDetail> form = edit(500);
        task("OPENDATE")->setAsDate(c.openDate);
        // The stale value shows that Save overwrites an earlier elapsed text with the empty one.
        task("ELAPSETIME")->setAsString(QStringLiteral("stale"));
        form->sbtnCompleteClick();
        form->btnSaveClick();
        flushDeletes();
        EXPECT_FALSE(form) << c.what;
        EXPECT_EQ(stored(500, "CLSDDATE").toDate(), kToday) << c.what;
        EXPECT_EQ(stored(500, "ELAPSETIME").toString().trimmed(), QString()) << c.what;
        EXPECT_EQ(stored(500, "ELAPSEMIN").toInt(), 0) << c.what;
    }
}

TEST_F(HDDetail, AFailedSaveKeepsTheWindowEditingAndClearsTheSavingFlag) {
    QPointer<TfrmHDDetail> form = add();
    // The number stays in the task record, so Save's post is the step that fails.
    task("WO_NUM")->setAsFloat(9.9e15);  // too wide for the field: the write is refused
    ScriptedMessages messages;
    messages.expect(QStringLiteral("too large"));
    form->btnSaveClick();
    flushDeletes();
    ASSERT_TRUE(form);
    // The Saving flag is cleared after the failure, so the next Save runs instead of being
    // ignored.
    EXPECT_FALSE(form->Saving);
    // The new record stays in insert state with its edits, ready for another attempt.
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsInsert);
    // With a number that fits, the second Save posts the record and closes the window.
    task("WO_NUM")->setAsInteger(1042);
    form->btnSaveClick();
    flushDeletes();
    EXPECT_FALSE(form);
    EXPECT_EQ(stored(1042, "OPENBY").toString().trimmed(), QStringLiteral("BSMITH"));
}

TEST_F(HDDetail, ChoosingATypeAssignsItsSpecialistAndRate) {
    QPointer<TfrmHDDetail> form = add();
    // The fill runs on Exit, once the box has been entered and a choice made in between.
    form->cboTypeEnter();
    choose(form->cboType, QStringLiteral("Hardware"));
    form->cboTypeExit();
    EXPECT_EQ(task("TYPE")->asString().trimmed(), QStringLiteral("Hardware"));
    EXPECT_EQ(task("RESPONS")->asString().trimmed(), QStringLiteral("Carol Jones"));
    // The rate changes together with the type.
    EXPECT_DOUBLE_EQ(task("RATE")->asFloat(), 1000.0);
    EXPECT_EQ(form->cboRespons->text(), QStringLiteral("Carol Jones"));

    // A type without a specialist leaves the assignee alone.
    form->cboTypeEnter();
    // Software has an empty specialist in the seed data.
    choose(form->cboType, QStringLiteral("Software"));
    form->cboTypeExit();
    EXPECT_EQ(task("TYPE")->asString().trimmed(), QStringLiteral("Software"));
    EXPECT_EQ(task("RESPONS")->asString().trimmed(), QStringLiteral("Carol Jones"));
    form->btnCancelClick();
}

TEST_F(HDDetail, ChoosingARequestorCopiesTheWorkstationFacts) {
    QPointer<TfrmHDDetail> form = add();
    form->cboRequestorEnter();
    choose(form->cboRequestor, QStringLiteral("Robin Baker"));
    form->cboRequestorExit();
    EXPECT_TRUE(form->tabConfigEnabled());
    EXPECT_EQ(task("REQUEST")->asString().trimmed(), QStringLiteral("Robin Baker"));
    EXPECT_EQ(task("WS_NUM")->asInteger(), 17);
    const std::pair<const char*, const char*> copied[] = {{"DEPT", "Accounting"},
                                                          {"DEPT_NUM", "200"},
                                                          {"PHONE", "555-0111"},
                                                          {"PHONE_EXT", "12"},
                                                          {"LOCATION", "Head Office"}};
    for (const auto& [field, value] : copied)
        EXPECT_EQ(task(field)->asString().trimmed(), QString::fromLatin1(value)) << field;

    // A requestor without a workstation record: nothing is copied and the pages are off.
    form->cboRequestorEnter();
    // A name missing from the workstation list is typed as free text, and validate accepts it.
    form->cboRequestor->setEditText(QStringLiteral("Walk-in Visitor"));
    ASSERT_TRUE(form->cboRequestor->validate());
    form->cboRequestorExit();
    EXPECT_FALSE(form->tabConfigEnabled());
    EXPECT_EQ(task("REQUEST")->asString().trimmed(), QStringLiteral("Walk-in Visitor"));
    // Nothing is copied for an unknown name, so the workstation number from the earlier choice
    // stays.
    EXPECT_EQ(task("WS_NUM")->asInteger(), 17);
    form->btnCancelClick();
}

TEST_F(HDDetail, LeavingTheBoxesByFocusRunsTheirFills) {
    QPointer<TfrmHDDetail> form = add();
    // The window must be active for setFocus to deliver the focus events that call the Enter and
    // Exit handlers.
    QApplication::setActiveWindow(form);
    form->cboType->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->cboType->hasFocus());
    choose(form->cboType, QStringLiteral("Hardware"));
    form->cboRequestor->setFocus();  // leaves the type box, enters the requestor box
    QCoreApplication::processEvents();
    EXPECT_EQ(task("RESPONS")->asString().trimmed(), QStringLiteral("Carol Jones"));
    // Typed text is not a pick from the list, yet leaving the box still looks the name up and
    // copies the workstation facts.
    form->cboRequestor->setEditText(QStringLiteral("Robin Baker"));
    form->dbeTask->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(task("REQUEST")->asString().trimmed(), QStringLiteral("Robin Baker"));
    EXPECT_EQ(task("WS_NUM")->asInteger(), 17);
    EXPECT_TRUE(form->cboRespons->hasFocus());  // where the user goes next
    form->btnCancelClick();
}

TEST_F(HDDetail, AWorkstationNumberFillsTheRequestor) {
    QPointer<TfrmHDDetail> form = add();
    // The field is set directly as if typed, and then the exit handler the edit box would call is
    // run.
    task("WS_NUM")->setAsInteger(23);
    form->editWSNUMExit();
    EXPECT_TRUE(form->tabConfigEnabled());
    EXPECT_EQ(task("REQUEST")->asString().trimmed(), QStringLiteral("Sam Cole"));
    EXPECT_EQ(task("DEPT")->asString().trimmed(), QStringLiteral("Sales"));
    EXPECT_EQ(task("LOCATION")->asString().trimmed(), QStringLiteral("Annex"));
    // The lookup by number leaves the workstation table back on its NAME order, which the
    // requestor box's lookup uses.
    EXPECT_EQ(dmHD->tblWorkStat->indexName().toUpper(), QStringLiteral("NAME"));

    // 404 matches no workstation.
    task("WS_NUM")->setAsInteger(404);
    form->editWSNUMExit();
    EXPECT_FALSE(form->tabConfigEnabled());
    EXPECT_EQ(task("REQUEST")->asString().trimmed(), QStringLiteral("Sam Cole"));
    form->btnCancelClick();
}

TEST_F(HDDetail, AReadOnlyUserCannotChangeAnything) {
    const TAccessControl reader(QStringLiteral("VIEWER"), QStringLiteral("Val Viewer"),
                                rightsWithHelpDesk(2));
    // Level 2 of the help desk is the read-only level.
    QPointer<TfrmHDDetail> form = edit(500, &reader);
    EXPECT_TRUE(form->readOnlyAccess());
    // Disabling these containers disables every editing control inside them.
    for (QWidget* off : std::initializer_list<QWidget*>{form->pnlGenUpper, form->pnlMemos, form->TabUser,
                                                        form->btnAttach, form->btnSave})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(form->btnCancel->isEnabled());
    EXPECT_TRUE(form->btnPrint->isEnabled());

    // Not even the handlers behind the disabled controls change the record.
    form->sbtnCompleteClick();
    form->cboTypeEnter();
    form->cboType->setText(QStringLiteral("Hardware"));
    form->cboTypeExit();
    task("WS_NUM")->setAsInteger(17);  // as if typed
    form->editWSNUMExit();
    // Save is refused: the window stays open and nothing is posted.
    form->btnSaveClick();
    ASSERT_TRUE(form);
    EXPECT_FALSE(task("COMPLETED")->asDate().isValid());
    EXPECT_EQ(task("REQUEST")->asString().trimmed(), QStringLiteral("Sam Cole"));
    EXPECT_EQ(task("RESPONS")->asString().trimmed(), QStringLiteral("Bob Smith"));
    form->btnCancelClick();
    // After Cancel the file is unchanged: there is no modification stamp, and WS_NUM is still the
    // 0 of the seed.
    EXPECT_FALSE(stored(500, "MODIDATE").toDate().isValid());
    EXPECT_EQ(stored(500, "WS_NUM").toInt(), 0);
}

TEST_F(HDDetail, ALoginIdOnlyUserEditsAsFullAccess) {
    // Level 4 of the help desk is login-id only, which these checks show edits as full access
    // does.
    const TAccessControl own(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rightsWithHelpDesk(4));
    QPointer<TfrmHDDetail> form = edit(500, &own);
    EXPECT_FALSE(form->readOnlyAccess());
    EXPECT_TRUE(form->btnSave->isEnabled());
    form->btnSaveClick();
    EXPECT_EQ(stored(500, "MODIBY").toString().trimmed(), QStringLiteral("BSMITH"));
}

// Answers the print dialog with a printer; counts how often it was asked.
struct PrinterAnswer {
    PrinterAnswer() {
        // Returning true is the same as the user picking a printer; each call is counted.
        previous = helpdesk::setWorkOrderPrinterChooser([this](QWidget*, QPrinter&) {
            ++asked;
            return true;
        });
        // VK_PDF_DIR sends the printed output to this object's temporary directory.
        qputenv("VK_PDF_DIR", pdfs.path().toLocal8Bit());
    }
    // The chooser that was installed before is restored when the answer goes out of scope.
    ~PrinterAnswer() { helpdesk::setWorkOrderPrinterChooser(previous); }
    helpdesk::WorkOrderPrinterChooser previous;
    QTemporaryDir pdfs;
    int asked = 0;
};

TEST_F(HDDetail, PrintingSavesANewOrderFirstAndGoesOnEditing) {
    // The shipped report definitions are written into the data directory so that printing can find
    // them.
    report::writeShippedReports(dir_.path());
    PrinterAnswer answer;
    QPointer<TfrmHDDetail> form = add();
    task("TASK")->setAsString(QStringLiteral("Printed before saving"));
    // A new order is posted before printing, so the report can select it by number.
    form->btnPrintClick();
    EXPECT_EQ(answer.asked, 1);
    ASSERT_NE(form->ReportEngine, nullptr);
    EXPECT_EQ(form->ReportEngine->ReportTitle, QStringLiteral("Work Order"));
    // The selection picks exactly the order just saved.
    EXPECT_EQ(form->ReportEngine->SelectionFormula, QStringList{QStringLiteral("{Tasks.wo_num} = 1042")});
    EXPECT_TRUE(QFile::exists(form->ReportEngine->lastOutputFile()));
    EXPECT_EQ(stored(1042, "TASK").toString().trimmed(), QStringLiteral("Printed before saving"));
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsEdit);  // locked again, still editing
    form->btnCancelClick();
}

TEST_F(HDDetail, AReadOnlyUsersPrintNeverWritesTheRecord) {
    report::writeShippedReports(dir_.path());
    PrinterAnswer answer;
    const TAccessControl reader(QStringLiteral("VIEWER"), QStringLiteral("Val Viewer"),
                                rightsWithHelpDesk(2));
    QPointer<TfrmHDDetail> form = edit(500, &reader);
    // The field is changed directly, since the read-only controls are disabled.
    task("TASK")->setAsString(QStringLiteral("Changed behind the disabled controls"));
    form->btnPrintClick();
    EXPECT_EQ(answer.asked, 1);
    // Printing for a read-only user never posts, and the Cancel below leaves the file unchanged
    // too.
    EXPECT_EQ(stored(500, "TASK").toString().trimmed(), QStringLiteral("Monitor flickers"));
    form->btnCancelClick();
    EXPECT_EQ(stored(500, "TASK").toString().trimmed(), QStringLiteral("Monitor flickers"));
}

TEST_F(HDDetail, ClosingByTheBoxCancelsAndReleasesTheLock) {
    QPointer<TfrmHDDetail> form = edit(500);
    task("TASK")->setAsString(QStringLiteral("Changed, never saved"));
    // Closing by the window box takes the same path as Cancel.
    form->close();
    flushDeletes();
    EXPECT_FALSE(form);
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
    // The record number is kept as text for the failure message.
    const QString recnoText = QString::number(dmHD->tblTasks->recNo());
    // Another process can lock the record only if this window's edit lock was released.
    LockHolderProcess other(tasksFile(), dmHD->tblTasks->recNo());
    EXPECT_TRUE(other.holding()) << recnoText.toStdString();
    dmHD->tblTasks->refresh();  // what the list's next command does: nothing is left to post
    EXPECT_EQ(stored(500, "TASK").toString().trimmed(), QStringLiteral("Monitor flickers"));

    // An abandoned new order is not saved later either.
    form = add();
    task("TASK")->setAsString(QStringLiteral("Abandoned"));
    // A new order closed by the box is dropped just as an edited one is.
    form->close();
    flushDeletes();
    dmHD->tblTasks->refresh();
    EXPECT_EQ(storedOrders(), 1);
    // The number stays used: Last.Dbf still holds 1042 although no order was saved with it.
    EXPECT_EQ(storedLast(), 1042);
}

TEST_F(HDDetail, TheListHidesWhileTheOrderIsOpenAndComesBackWhenItCloses) {
    // The area stands in for the main window's MDI client, with the list as a subwindow.
    QMdiArea area;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("frmHDBrowse"));
    QMdiSubWindow* listFrame = area.addSubWindow(list);
    area.resize(1200, 900);  // room for the whole window: a smaller area makes it scroll inside
    area.show();
    listFrame->show();

    dmHD->tblTasks->append();
    // Passing the list is what lets the window hide it and show it again.
    QPointer<TfrmHDDetail> form = OpenHDDetail(list, &access_);
    ASSERT_TRUE(form);
    // The window is placed in a subwindow frame of its own within the same area.
    auto* detailFrame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(detailFrame, nullptr);
    EXPECT_FALSE(listFrame->isVisible());
    // At the top left, 590 by 400 or what its controls need when that is more.
    EXPECT_EQ(detailFrame->geometry(),
              QRect(QPoint(0, 0), QSize(590, 400).expandedTo(detailFrame->minimumSizeHint())));
    EXPECT_TRUE(form->MainMenu1->isVisible());  // no main window merges its menus here
    // The notifier's menu keeps its object name, which menu merging looks for.
    EXPECT_EQ(form->notifier->Notify1->objectName(), QStringLiteral("Notify1"));

    // A successful Save closes the window and brings the list's frame back.
    form->btnSaveClick();
    flushDeletes();
    EXPECT_FALSE(form);
    EXPECT_TRUE(listFrame->isVisible());
    EXPECT_EQ(storedOrders(), 2);
    EXPECT_EQ(task("WO_NUM")->asInteger(), 1042);  // the list stands on the new order
}

TEST_F(HDDetail, FreeingTheWholeWindowAreaCancelsTheOpenOrder) {
    // Both orders of the area's children are tried, so neither frame is destroyed before the other
    // in every run.
    for (const bool listFirst : {true, false}) {
        auto* area = new QMdiArea;
        auto* list = new QWidget;
        QMdiSubWindow* listFrame = area->addSubWindow(list);
        area->show();
        listFrame->show();
        ASSERT_TRUE(dmHD->tblTasks->findKey({500}));
        dmHD->tblTasks->edit();
        QPointer<TfrmHDDetail> form = OpenHDDetail(list, &access_);
        task("TASK")->setAsString(QStringLiteral("Changed"));
        if (!listFirst)  // the detail's frame ahead of the list's among the area's children
            form->parentWidget()->stackUnder(listFrame);
        delete area;  // as when the main window goes without closing its children first
        // Events posted during the area's destruction are processed before the deferred deletes
        // run.
        QCoreApplication::processEvents();
        flushDeletes();
        EXPECT_FALSE(form);
        EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
        // The changed text never reaches the file, for either order.
        EXPECT_EQ(stored(500, "TASK").toString().trimmed(), QStringLiteral("Monitor flickers"));
    }
}

TEST_F(HDDetail, AMainWindowThatMergesMenusShowsTheNotifyMenu) {
    QMainWindow window;
    auto* area = new QMdiArea(&window);
    window.setCentralWidget(area);
    // The host merges the menus of the active child into the main window's menu bar.
    auto* host = new ui::MdiHost(&window, area);
    window.show();
    auto* list = new QWidget;
    area->addSubWindow(list)->show();
    dmHD->tblTasks->append();
    QPointer<TfrmHDDetail> form = OpenHDDetail(list, &access_);
    // Under a merging host, the window's own menu bar is hidden.
    EXPECT_FALSE(form->MainMenu1->isVisible());
    host->mergeMenus();
    // After merging, the notifier's menu appears among the host's merged menus.
    EXPECT_TRUE(host->mergedMenus().contains(form->notifier->Notify1));
    form->btnCancelClick();
    flushDeletes();
}

TEST_F(HDDetail, ClosingTheListCancelsTheOpenOrder) {
    // The list here is a plain top-level widget and not an MDI child.
    auto* list = new QWidget;
    list->show();
    ASSERT_TRUE(dmHD->tblTasks->findKey({500}));
    dmHD->tblTasks->edit();
    QPointer<TfrmHDDetail> form = OpenHDDetail(list, &access_);
    EXPECT_FALSE(list->isVisible());
    task("TASK")->setAsString(QStringLiteral("Changed"));
    // Deleting the list cancels the open order at once, before any event runs.
    delete list;
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);  // settled at once
    QCoreApplication::processEvents();
    flushDeletes();
    // The window itself goes only once the deferred deletes run.
    EXPECT_FALSE(form);
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
    EXPECT_EQ(stored(500, "TASK").toString().trimmed(), QStringLiteral("Monitor flickers"));
}

// A long search on the Search page: its hits show while it runs, Escape on its progress window
// stops its thread and keeps the hits found so far, the window stays usable for the next search,
// and closing the window in the middle of a search ends it cleanly.
TEST_F(HDDetail, ASearchIsCancelledByKeyAndTheWindowGoesOnWorking) {
    // Sixty orders match "printer", so the search has more hits than the hold lets through before
    // cancelling.
    for (int i = 0; i < 60; ++i) {
        dmHD->tblTasks->append();
        task("WO_NUM")->setAsInteger(600 + i);
        task("TASK")->setAsString(QStringLiteral("Printer jams"));
        dmHD->tblTasks->post();
    }
    // One order matches only "keyboard", and it is what the second search finds.
    dmHD->tblTasks->append();
    task("WO_NUM")->setAsInteger(700);
    task("TASK")->setAsString(QStringLiteral("Keyboard sticks"));
    dmHD->tblTasks->post();
    QPointer<TfrmHDDetail> form = edit(500);
    ASSERT_TRUE(form);
    form->show();
    form->activateWindow();
    // The window must be active so the key clicks reach the search box and its Alt shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->PageControl1->setCurrentWidget(form->tabSearch);
    helpdesk::TWorkOrderSearchPage* page = form->searchPage;
    // The count comes from the results grid's model, which is what the user sees.
    auto rows = [page] { return page->gridSrch->model()->rowCount(); };

    // This hold lets the search through its first batch and then keeps it waiting, so the checks
    // below see 10 rows and a single batch.
    searchhold::SearchHold hold(10);
    QTest::keyClicks(page->eSrch1, QStringLiteral("printer"));
    // Alt+B starts the search.
    QTest::keyClick(page->eSrch1, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(searchhold::waitFor([&] { return hold.held(); }));
    ASSERT_TRUE(
        searchhold::waitFor([&] { return page->progressWindow() && page->progressWindow()->isVisible(); }));
    EXPECT_TRUE(searchhold::waitFor([&] { return rows() == 10; }));
    // Escape goes to the progress window, which cancels the running search.
    QTest::keyClick(page->progressWindow(), Qt::Key_Escape);
    ASSERT_TRUE(searchhold::waitFor([&] { return !page->searching(); }));
    EXPECT_TRUE(hold.cancelSeen());
    EXPECT_EQ(hold.batches(), 1) << "the search went on after Cancel";
    EXPECT_TRUE(page->lastResult().cancelled);
    EXPECT_EQ(page->lastResult().records.size(), 10);
    EXPECT_EQ(rows(), 10);
    EXPECT_EQ(page->lblMatchCnt->text(), QStringLiteral("10 Matches found before the search was cancelled"));
    // Once the search is over, the progress window is gone.
    EXPECT_EQ(page->progressWindow(), nullptr);

    // The next search runs to its end.
    hold.release();
    form->activateWindow();  // where the user clicks once the progress window is gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    page->eSrch1->setFocus();
    page->eSrch1->selectAll();
    QTest::keyClicks(page->eSrch1, QStringLiteral("keyboard"));
    // The spy is attached before starting, so the end of a quick search is not missed.
    QSignalSpy ended(page, &helpdesk::TWorkOrderSearchPage::searchEnded);
    QTest::keyClick(page->eSrch1, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(searchhold::waitFor([&] { return ended.count() == 1; }));
    EXPECT_FALSE(page->lastResult().cancelled);
    EXPECT_EQ(page->lblMatchCnt->text(), QStringLiteral("1 Matches found"));
    EXPECT_EQ(rows(), 1);

    // Closed during a search: the window goes, and its search with it.
    searchhold::SearchHold again(10);
    page->eSrch1->selectAll();
    QTest::keyClicks(page->eSrch1, QStringLiteral("printer"));
    QTest::keyClick(page->eSrch1, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(searchhold::waitFor([&] { return again.held(); }));
    // Alt+C closes the window while its search is held.
    QTest::keyClick(page->eSrch1, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(searchhold::waitFor([&] {
        // The window's deletion is deferred, so each poll runs deferred deletes before checking
        // the pointer.
        flushDeletes();
        return form.isNull();
    }));
    EXPECT_TRUE(again.cancelSeen());
    // Closing in the middle of the search still cancels the order's edit.
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
}

}  // namespace

// ---------------------------------------------------------------- the window's working tools

namespace {

// Codes, other orders of Sam Cole's workstation, items and a dialer port, written before the data
// module opens the tables.
class HDDetailTools : public HDDetail {
protected:
    // Everything is written before the base setup builds the data module, so the module opens
    // these tables with the extra rows in place.
    void SetUp() override {
        TableWriter depts(dir_.path(), QStringLiteral("DEPT.DBF"));
        depts.add({{"DEPT_NUM", "200"}, {"DEPT", "Accounting"}});
        depts.add({{"DEPT_NUM", "300"}, {"DEPT", "Sales"}});
        TableWriter(dir_.path(), QStringLiteral("PRIORITY.DBF")).add({{"PRIORITY", "High"}});
        TableWriter orders(dir_.path(), QStringLiteral("TASKS.DBF"));
        // Orders 400, 401 and 501 share workstation 23 and make up the history of order 501.
        orders.add({{"WO_NUM", 400}, {"TASK", "Slow disk"}, {"WS_NUM", 23}, {"REQUEST", "Sam Cole"}});
        orders.add({{"WO_NUM", 401}, {"TASK", "No sound"}, {"WS_NUM", 23}, {"REQUEST", "Sam Cole"}});
        orders.add({{"WO_NUM", 402}, {"TASK", "Elsewhere"}, {"WS_NUM", 17}, {"REQUEST", "Robin Baker"}});
        orders.add({{"WO_NUM", 501}, {"TASK", "Own order"}, {"WS_NUM", 23}, {"REQUEST", "Sam Cole"}});
        // Order 502 has no workstation number.
        orders.add({{"WO_NUM", 502}, {"TASK", "No station"}, {"REQUEST", "Walk-in Visitor"}});
        TableWriter items(dir_.path(), QStringLiteral("ITEM.DBF"));
        items.add({{"WS_NUM", 23}, {"PRODUCT", "Office Desktop"}, {"SER_NUM", "D-1"}, {"TYPE", "COMPUTER"}});
        items.add({{"WS_NUM", 23}, {"PRODUCT", "Word Processor"}, {"SER_NUM", "W-9"}, {"TYPE", "SOFTWARE"}});
        // The item types are stored in mixed case.
        items.add({{"WS_NUM", 23}, {"PRODUCT", "Spreadsheet"}, {"SER_NUM", "S-3"}, {"TYPE", "Software"}});
        items.add({{"WS_NUM", 17}, {"PRODUCT", "Other Desktop"}, {"SER_NUM", "D-2"}, {"TYPE", "COMPUTER"}});
        // The configured port is the one the dialer uses when the login has no port of its own.
        TableWriter(dir_.path(), QStringLiteral("NCONFIG.DBF")).setFirst({{"PORT", "COM3"}});
        // The base setup comes last because it builds the module; it also adds order 500 to the
        // tasks.
        HDDetail::SetUp();
    }
    // Enters the box, replaces its text by `typed` (nothing typed when empty) and leaves it for the
    // summary, as a user does with the keyboard.
    static void leaveWith(TfrmHDDetail* form, ui::TDBLookupComboPlus* box, const QString& typed) {
        // The window must already be active for focus to move.
        box->setFocus();
        QCoreApplication::processEvents();
        // ASSERT_TRUE ends only this helper on failure.
        ASSERT_TRUE(box->hasFocus());
        // An empty text means the box is entered and left with no typing.
        if (!typed.isEmpty()) {
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), typed);
        }
        // Moving focus to the summary box leaves the code box, which runs its exit check.
        form->dbeTask->setFocus();
        QCoreApplication::processEvents();
    }
    int storedCodes(const char* table) {
        data::TTable t;
        t.setDatabaseName(dir_.path());
        t.setTableName(QString::fromLatin1(table));
        t.setReadOnly(true);
        t.open();
        // The check counts the rows in the code table's file.
        return t.recordCount();
    }
};

}  // namespace

TEST_F(HDDetailTools, NoToANewCodeKeepsTheTypedTextAndYesAddsIt) {
    QPointer<TfrmHDDetail> form = edit(501);
    QApplication::setActiveWindow(form);
    {
        ScriptedMessages messages;
        // Answering No to adding "Urgent" to the priority codes.
        messages.expect(QStringLiteral("This Item is not part of your file\nDo you wish to add it?"),
                        ui::mbNo);
        leaveWith(form, form->cboPriority, QStringLiteral("Urgent"));
        EXPECT_TRUE(messages.allAnswered());  // asked once, although the box was left twice over
        EXPECT_EQ(form->cboPriority->text(), QStringLiteral("Urgent"));
        EXPECT_EQ(storedCodes("PRIORITY.DBF"), 1);
        // The field stays empty although the box shows the typed text.
        EXPECT_EQ(task("PRIORITY")->asString().trimmed(), QString());
        dmHD->tblTasks->updateRecord();  // what a post collects from the controls
        // Even the record update a post would do does not copy the rejected text into the field.
        EXPECT_EQ(task("PRIORITY")->asString().trimmed(), QString());
    }
    {
        ScriptedMessages messages;
        // Entering and leaving again asks the same question a second time.
        messages.expect(QStringLiteral("Do you wish to add it?"), ui::mbYes);
        leaveWith(form, form->cboPriority, QString());  // entered again and left: asked again
        EXPECT_TRUE(messages.allAnswered());
        // Yes adds the code to the priority file and puts it into the field.
        EXPECT_EQ(storedCodes("PRIORITY.DBF"), 2);
        EXPECT_EQ(task("PRIORITY")->asString().trimmed(), QStringLiteral("Urgent"));
    }
    form->btnCancelClick();
}

TEST_F(HDDetailTools, AnUnknownDepartmentNumberIsKeptWithoutAQuestion) {
    QPointer<TfrmHDDetail> form = edit(501);
    QApplication::setActiveWindow(form);
    ScriptedMessages messages;  // none expected
    // Department numbers are not offered for adding, so an unknown one is kept as typed.
    leaveWith(form, form->cboDeptNum, QStringLiteral("999"));
    EXPECT_EQ(form->cboDeptNum->text(), QStringLiteral("999"));
    EXPECT_EQ(task("DEPT_NUM")->asString().trimmed(), QStringLiteral("999"));
    EXPECT_EQ(storedCodes("DEPT.DBF"), 2);
    form->btnCancelClick();
}

TEST_F(HDDetailTools, TheDepartmentPairFollowsEachOther) {
    QPointer<TfrmHDDetail> form = edit(501);
    form->cboDeptEnter();
    // Choosing a department name fills in its number.
    choose(form->cboDept, QStringLiteral("Sales"));
    form->cboDeptExit();
    EXPECT_EQ(task("DEPT_NUM")->asString().trimmed(), QStringLiteral("300"));

    form->cboDeptNumEnter();
    // Typing a number fills in the matching department name.
    form->cboDeptNum->setEditText(QStringLiteral("200"));
    form->cboDeptNumExit();
    EXPECT_EQ(form->cboDept->text(), QStringLiteral("Accounting"));
    EXPECT_EQ(dmHD->tblDept->indexName().toUpper(), QStringLiteral("DEPT"));  // back in its own order
    form->btnCancelClick();
}

TEST_F(HDDetailTools, TheHistoryListsTheOtherOrdersOfTheSameWorkstation) {
    const struct {
        int woNum;
        const char* count;
    } cases[] = {{501, "2"}, {502, "0"}};  // 400 and 401; an order without a workstation: none
    for (const auto& c : cases) {
        QPointer<TfrmHDDetail> form = edit(c.woNum);
        // Switching to the History tab is what runs the query.
        form->PageControl1->setCurrentWidget(form->tabHistory);
        EXPECT_EQ(form->lblRecCnt->text(), QString::fromLatin1(c.count)) << c.woNum;
        // The static flag records that the history query ran.
        EXPECT_TRUE(TfrmHDDetail::HistoryQueried);
        QWidget* panel = form->dbmHistDesc->parentWidget();
        // The panel is resized and its handler called directly: 401 / 2 = 200.5, less 10 gives
        // 190.5, which rounds to 191.
        panel->resize(401, 80);
        form->pnlHistMemoResize();
        EXPECT_EQ(form->dbmHistDesc->width(), 191);  // half the panel minus 10, rounded
        EXPECT_EQ(form->dbmHistRes->width(), 191);
        form->btnCancelClick();
        flushDeletes();
    }
}

TEST_F(HDDetailTools, TheItemFilterAndAttachingAnItem) {
    QPointer<TfrmHDDetail> form = edit(501);
    form->PageControl1->setCurrentWidget(form->tabEquip);
    EXPECT_FALSE(form->pnlEquip->isHidden());  // Sam Cole's workstation is known
    const struct {
        QRadioButton* option;
        int count;
    } cases[] = {{form->optHardware, 1}, {form->optSoftware, 2}, {form->optAllItems, 3}};
    for (const auto& c : cases) {
        c.option->click();
        EXPECT_EQ(dmHD->apWsItem->queryCount(), c.count) << c.option->text().toStdString();
    }
    form->optSoftware->click();
    // The current item after the Software filter can be either software item, so product and
    // serial are read from the table.
    const QString product = dmHD->tblWSItem->fieldByName(QStringLiteral("PRODUCT"))->asString().trimmed();
    const QString serial = dmHD->tblWSItem->fieldByName(QStringLiteral("SER_NUM"))->asString().trimmed();
    EXPECT_TRUE(product == QStringLiteral("Word Processor") || product == QStringLiteral("Spreadsheet"));
    form->btnAttachClick();
    // The attached text is the product, two spaces, "S/N:" and the serial.
    EXPECT_EQ(task("DESCRIPT")->asString(), product + QStringLiteral("  S/N:") + serial);
    // Attaching an item returns to the detail tab.
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tabDetail);
    form->btnCancelClick();
}

TEST_F(HDDetailTools, F5StampsTheFocusedMemo) {
    QPointer<TfrmHDDetail> form = edit(501);
    QApplication::setActiveWindow(form);
    // The resolution memo is the one that edits NOTE.
    form->dbmRes->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->dbmRes->hasFocus());
    // The seconds show in the stamp.
    now_ = QDateTime(kToday, QTime(9, 5, 7));
    // HotKeyClick is the F5 action.
    form->HotKeyClick();
    const QString first = task("NOTE")->asString();
    // Stored for good: the program's date format and a clock time without a time zone.
    EXPECT_EQ(first, QStringLiteral("12/14/26 9:05:07 AM, Logged by: BSMITH - "));
    EXPECT_TRUE(form->dbmRes->hasFocus());
    now_ = QDateTime(kToday, QTime(21, 30, 0));
    form->HotKeyClick();
    // A second stamp is added after a CR LF, and 21:30 is written as 9:30:00 PM.
    EXPECT_EQ(task("NOTE")->asString(),
              first + QStringLiteral("\r\n12/14/26 9:30:00 PM, Logged by: BSMITH - "));

    form->dbeTask->setFocus();  // no memo focused: nothing happens
    QCoreApplication::processEvents();
    form->HotKeyClick();
    // Nothing happens when no memo has focus; the description memo, for instance, stays empty.
    EXPECT_EQ(task("DESCRIPT")->asString(), QString());
    form->btnCancelClick();
}

TEST_F(HDDetailTools, TheDialerTakesTheLoginsPortElseTheDefault) {
    QPointer<TfrmHDDetail> form = edit(501);
    task("PHONE")->setAsString(QStringLiteral("555-0111"));
    // prepareDial sets up Dialer1 and reports whether there is a number to dial.
    ASSERT_TRUE(form->prepareDial());
    EXPECT_EQ(form->Dialer1->comPort(), core::dpCOM3);  // no staff record named BSMITH
    EXPECT_EQ(form->Dialer1->numberToDial(), QStringLiteral("555-0111"));
    // The dialer uses tone dialing and does not ask for confirmation.
    EXPECT_EQ(form->Dialer1->method(), core::dmTone);
    EXPECT_FALSE(form->Dialer1->confirm());

    dmHD->tblStaf->append();
    // Found on its UPPER(NAME) key, whatever the case the name was stored in.
    dmHD->tblStaf->fieldByName(QStringLiteral("NAME"))->setAsString(QStringLiteral("BSmith"));
    // The port is stored in lower case and still selects COM4.
    dmHD->tblStaf->fieldByName(QStringLiteral("PORT"))->setAsString(QStringLiteral("com4"));
    dmHD->tblStaf->post();
    ASSERT_TRUE(form->prepareDial());
    EXPECT_EQ(form->Dialer1->comPort(), core::dpCOM4);

    // With no phone number the dialer is not prepared.
    task("PHONE")->setAsString(QString());
    EXPECT_FALSE(form->prepareDial());
    form->btnCancelClick();
}

TEST_F(HDDetailTools, AKnowledgeBaseThatCannotStartSaysSo) {
    dmHD->tblConfig->first();
    dmHD->tblConfig->edit();
    // The path names a file that does not exist in the data directory.
    dmHD->tblConfig->fieldByName(QStringLiteral("KBASEEXE2"))->setAsString(dir_.file("missing-kb"));
    dmHD->tblConfig->post();
    QPointer<TfrmHDDetail> form = edit(501);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Unable to start your Knowledge Base"));
    form->btnKbaseClick(2);
    EXPECT_TRUE(messages.allAnswered());
    form->btnCancelClick();
}

TEST_F(HDDetailTools, TheKnowledgeBaseStartsInTheDataDirectoryThroughTheDriveMap) {
    QTemporaryDir drive;  // stands for drive K:
    ASSERT_TRUE(QDir(drive.path()).mkpath(QStringLiteral("kb")));
    ASSERT_TRUE(QDir(drive.path()).mkpath(QStringLiteral("my kb")));
    // Each program writes where it runs and what it got beside itself.
    auto program = [&](const QString& path) {
        QFile file(drive.filePath(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes its physical working directory, then each argument on a line of its
        // own, to a file named after itself with ".out" added.
        file.write("#!/bin/sh\npwd -P > \"$0.out\"\nprintf '%s\\n' \"$@\" >> \"$0.out\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return drive.filePath(path) + QStringLiteral(".out");
    };
    const QString run = program(QStringLiteral("kb/run.sh"));
    const QString spaced = program(QStringLiteral("my kb/run.sh"));
    QFile manual(drive.filePath(QStringLiteral("kb/manual.txt")));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    // The earlier drive map is saved and restored at the end.
    const QByteArray drives = qgetenv("VK_DRIVES");
    // The drive map ties drive letters to directories: C to the root and K to the temporary
    // directory.
    qputenv("VK_DRIVES", ("C=/,K=" + drive.path()).toLocal8Bit());
    QList<QUrl> opened;
    const auto desktopOpener = helpdesk::openWithDesktop;
    // The desktop opener is replaced so that documents and addresses are recorded instead of
    // opened.
    helpdesk::openWithDesktop = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    QPointer<TfrmHDDetail> form = edit(501);
    // The command is posted to the configuration before each click, which shows that the button
    // reads it when clicked.
    auto click = [&](const QString& command) {
        dmHD->tblConfig->first();
        dmHD->tblConfig->edit();
        dmHD->tblConfig->fieldByName(QStringLiteral("KBASEEXE1"))->setAsString(command);
        dmHD->tblConfig->post();
        form->btnKbaseClick(1);
    };
    // The file is polled every 10 ms for up to five seconds until it has at least two lines, and
    // whatever was read is returned.
    auto waitForLines = [](const QString& path) {
        QDeadlineTimer deadline(5000);
        QStringList lines;
        while (!deadline.hasExpired()) {
            QFile out(path);
            if (out.open(QIODevice::ReadOnly))
                lines = QString::fromLocal8Bit(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.size() >= 2)
                break;
            QThread::msleep(10);
        }
        return lines;
    };
    // The path is made canonical to match the physical directory that pwd -P prints.
    const QString dataDir = QFileInfo(dir_.path()).canonicalFilePath();
    const struct {
        const char* what;
        QString command;
        QString output;
        QStringList arguments;
    } programs[] = {
        {"a drive-letter path with backslashes, in any case",
         QStringLiteral("k:\\KB\\RUN.SH first second"),
         run,
         {"first", "second"}},
        {"a quoted path with blanks", QStringLiteral("\"K:\\My KB\\run.sh\" -x"), spaced, {"-x"}},
    };
    for (const auto& c : programs) {
        SCOPED_TRACE(c.what);
        click(c.command);
        // Each program runs in the data directory and gets its arguments split as written, with
        // the quoted path kept whole.
        EXPECT_EQ(waitForLines(c.output), QStringList{dataDir} + c.arguments);
    }
    // Programs are started directly and never go through the desktop opener.
    EXPECT_TRUE(opened.isEmpty());

    // Documents and addresses go to the desktop's opener.
    click(QStringLiteral("K:\\KB\\Manual.TXT"));
    click(QStringLiteral("https://kb.example.com/start"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(drive.filePath(QStringLiteral("kb/manual.txt"))),
                                   QUrl(QStringLiteral("https://kb.example.com/start"))}));
    {
        ScriptedMessages messages;
        messages.expect(
            QStringLiteral("Unable to start your Knowledge Base, Please verify that the Knowledge "
                           "Base is correctly installed and retry"));
        // A program path that does not exist on the mapped drive brings up the warning.
        click(QStringLiteral("K:\\KB\\MISSING.EXE"));
        EXPECT_TRUE(messages.allAnswered());
    }
    form->btnCancelClick();
    // The real opener and the drive map are put back before the test ends.
    helpdesk::openWithDesktop = desktopOpener;
    qputenv("VK_DRIVES", drives);
}

TEST_F(HDDetailTools, TheWorkstationPagesOfAnUnknownRequestorSayThereIsNothing) {
    QPointer<TfrmHDDetail> form = edit(502);
    // Order 502 names a requestor with no workstation record.
    EXPECT_FALSE(form->tabConfigEnabled());
    form->PageControl1->setCurrentWidget(form->tabEquip);
    EXPECT_TRUE(form->pnlEquip->isHidden());
    EXPECT_FALSE(form->lblNoEquip->isHidden());
    EXPECT_EQ(form->lblNoEquip->text(), QStringLiteral("No Information Available for This WorkStation"));
    form->btnCancelClick();
    flushDeletes();

    // Only the notebook pages with something to use are enabled.
    form = edit(501);
    // These are the pages of the workstation notebook, by index, for order 501's workstation.
    const bool enabled[] = {false, true, false, true};
    // Each step moves to a page other than the one just set; the notebook must follow the tab and
    // be enabled only where the page has content.
    for (int page = 3; page >= 0; --page) {
        form->TabSet1->setCurrentIndex(page);
        EXPECT_EQ(form->nbConfig->currentIndex(), page);
        EXPECT_EQ(form->nbConfig->isEnabled(), enabled[page]) << page;
    }
    form->btnCancelClick();
}
