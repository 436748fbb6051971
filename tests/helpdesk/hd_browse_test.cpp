// The work-order list: its views, the Login-ID Only base filter, the filter dialog's expression and its
// question, Find's messages, Delete's lock, the overdue reminder, and closing the list for a user who
// may use nothing but the help desk.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/access_control.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_browse.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/hd_filter_dlg.h"
#include "helpdesk/quick_stat.h"
#include "helpdesk/wo_print.h"
#include "helpdesk/work_order_filter.h"
#include "helpdesk/work_order_time.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/short_date.h"
#include "platform/data/table.h"
#include "platform/report/crpe.h"
#include "platform/report/shipped_reports.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"
#include "tests/helpdesk/hd_fixture.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using helpdesk::dmHD;
using helpdesk::WorkOrderView;

namespace {

// Drives the help-desk work-order list against a throwaway TASKS.DBF with nine orders. The fixture
// writes them before the data module opens: a name in another case, a longer name, quoted
// requestors, closed orders and overdue ones. The work-order clock is pinned to kToday at 10:00,
// and every date in the tests is an offset from that day, so overdue and due counts never change.
// Each HDBrowse test reaches the module through the global dmHD and opens the list with its
// reminder timer stopped. It reads the list's contents from tblTasks' record numbers rather than
// from the grid. Modal dialogs are answered by ModalDriver and message boxes by ScriptedMessages,
// each set up before the call that shows them.
const QDate kToday(2026, 12, 14);

TAccessControl::Rights rightsWithHelpDesk(unsigned char level) {
    TAccessControl::Rights rights{};
    // Every other module's right becomes 1, so only the help-desk entry varies between users; the
    // tests use 1 for Bob and Carol, 2 for the user who may not add or delete, and 4 for the
    // Login-ID Only user.
    rights.fill(1);
    rights[core::miHelpdesk] = level;
    return rights;
}

// The work-order window the list opened.
TfrmHDDetail* openDetail() {
    // Only a visible detail window counts, so a window that was closed but whose deferred deletion
    // has not yet run is skipped; with none showing the caller gets nullptr and its ASSERT stops
    // the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* detail = qobject_cast<TfrmHDDetail*>(w); detail && detail->isVisible())
            return detail;
    return nullptr;
}

TEST(WorkOrderFilter, BuildsTheExpressionFromTheBaseAndTheCriteria) {
    // Each case pairs a base filter and criteria with the exact expression text, so spacing and
    // quoting are compared character for character.
    struct Case {
        const char* what;
        QString base;
        helpdesk::WorkOrderCriteria criteria;
        QString expected;
    };
    helpdesk::WorkOrderCriteria all;
    // All seven criteria are set here so the expected text shows their fixed order: assignee,
    // requestor, priority, type, department, then the from and to dates.
    all.respons = QStringLiteral("Bob Smith");
    all.requestor = QStringLiteral("Robin");
    all.priority = QStringLiteral("High");
    all.type = QStringLiteral("Hardware");
    all.deptNum = QStringLiteral("200");
    all.from = QDate(2026, 3, 1);
    all.to = QDate(2026, 12, 31);
    helpdesk::WorkOrderCriteria blanks;
    // A value of spaces only is treated like an empty one and adds no clause, as the third case
    // shows.
    blanks.respons = QStringLiteral("   ");
    auto requestor = [](const char* name) {
        helpdesk::WorkOrderCriteria c;
        c.requestor = QString::fromUtf8(name);
        return c;
    };
    // An empty CTOD date is how an uncompleted order is tested, so this is the Open view's base.
    const QString open = QStringLiteral("(COMPLETED = CTOD(\"\"))");
    // Each text value gains a trailing space inside its quotes. The quote is chosen from the
    // value: double quotes by default, single quotes when it holds a double quote, brackets when
    // it holds both, and (.F.) when all three appear so nothing matches. Dates go into CTOD as
    // month/day/year.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"base alone", open, {}, open},
        {"blank criteria count as none", open, blanks, open},
        {"every criterion in order", open, all,
         open + ".AND. (UPPER(RESPONS) = UPPER(\"Bob Smith \")).AND. (UPPER(REQUEST) = UPPER(\"Robin \"))"
                ".AND. (UPPER(PRIORITY) = UPPER(\"High \")).AND. (UPPER(TYPE) = UPPER(\"Hardware \"))"
                ".AND. (UPPER(DEPT_NUM) = UPPER(\"200 \")).AND. (ReqDate >= CTOD(\"03/01/2026\"))"
                ".AND. (ReqDate <= CTOD(\"12/31/2026\"))"},
        {"no base: the leading .AND. goes", {}, requestor("Robin"), "(UPPER(REQUEST) = UPPER(\"Robin \"))"},
        {"a double quote", {}, requestor("O\"Brien"), "(UPPER(REQUEST) = UPPER('O\"Brien '))"},
        {"both quotes", {}, requestor("O\"Brien's"), "(UPPER(REQUEST) = UPPER([O\"Brien's ]))"},
        {"all three quote kinds match nothing", {}, requestor("a\"b'c]"), "(.F.)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helpdesk::buildWorkOrderFilter(c.base, c.criteria), c.expected) << c.what;
}

TEST(WorkOrderFilter, ViewBases) {
    // The assignee clause that a Login-ID Only user's list is limited to; viewBaseFilter joins it
    // in front of each view's own condition.
    const QString mine = helpdesk::assigneeBaseFilter(QStringLiteral("Bob Smith"));
    EXPECT_EQ(mine, QStringLiteral("(UPPER(RESPONS) = UPPER(\"Bob Smith \"))"));
    // All adds no condition of its own, so without an assignee clause its base is empty and every
    // order shows.
    EXPECT_EQ(helpdesk::viewBaseFilter(WorkOrderView::All, {}), QString());
    EXPECT_EQ(helpdesk::viewBaseFilter(WorkOrderView::All, mine), mine);
    EXPECT_EQ(helpdesk::viewBaseFilter(WorkOrderView::Open, {}), QStringLiteral("(COMPLETED = CTOD(\"\"))"));
    // The combined bases are compared exactly, including the space that follows .AND. in the Open
    // case and is absent in the Closed case.
    EXPECT_EQ(helpdesk::viewBaseFilter(WorkOrderView::Open, mine),
              mine + QStringLiteral(".AND. (COMPLETED = CTOD(\"\"))"));
    EXPECT_EQ(helpdesk::viewBaseFilter(WorkOrderView::Closed, {}),
              QStringLiteral("(.NOT. (COMPLETED = CTOD(\"\")))"));
    EXPECT_EQ(helpdesk::viewBaseFilter(WorkOrderView::Closed, mine),
              mine + QStringLiteral(".AND.(.NOT. (COMPLETED = CTOD(\"\")))"));
}

// One fixture row; the tests' expected lists follow from these fields.
struct Order {
    int number;
    const char* respons;
    const char* request;
    int completedDaysAgo;  // 0: open
    // A default QDate leaves the order with no due date; order 107's date far in the past is later
    // counted as having no usable due date.
    QDate due;
};

// Owns the fixture directory and the data module for each HDBrowse test, and gives helpers for
// opening the list, toggling the reminder and reading the listed order numbers and record numbers.
class HDBrowse : public ::testing::Test {
protected:
    void SetUp() override {
        // Bob's open orders overdue at kToday are 101 and 108, which is lower case, so 2. Order
        // 106 belongs to the longer name Bob Smithers. Order 103 is Carol's overdue one, 104 and
        // 105 are closed, and 102 falls due three days ahead.
        const Order orders[] = {
            {101, "Bob Smith", "O\"Brien", 0, kToday.addDays(-3)},
            {102, "Bob Smith", "Robin Baker", 0, kToday.addDays(3)},
            {103, "Carol Jones", "Robin Baker", 0, kToday.addDays(-5)},
            {104, "Bob Smith", "Sam Cole", 10, kToday.addDays(-20)},
            {105, "Carol Jones", "Sam Cole", 2, {}},
            {106, "Bob Smithers", "Sam Cole", 0, kToday.addDays(-1)},
            {107, "Bob Smith", "Sam Cole", 0, QDate(1970, 1, 1)},
            {108, "bob smith", "O\"Brien", 0, kToday.addDays(-1)},
            {109, "Bob Smith", "Sam Cole", 0, {}},
        };
        // A separate table object writes the rows before the data module exists, so the module's
        // tables see them from their first open.
        data::TTable tasks;
        tasks.setDatabaseName(dir_.path());
        tasks.setTableName(QStringLiteral("TASKS.DBF"));
        tasks.open();
        for (const Order& o : orders) {
            tasks.append();
            tasks.fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(o.number);
            tasks.fieldByName(QStringLiteral("TASK"))->setAsString(QStringLiteral("Order %1").arg(o.number));
            tasks.fieldByName(QStringLiteral("RESPONS"))->setAsString(QString::fromLatin1(o.respons));
            tasks.fieldByName(QStringLiteral("REQUEST"))->setAsString(QString::fromLatin1(o.request));
            // All orders share one request date, so that date alone does not decide the order in
            // which the views list them.
            tasks.fieldByName(QStringLiteral("REQDATE"))->setAsDate(kToday.addDays(-30));
            // Zero leaves COMPLETED empty, which is what the Open base detects.
            if (o.completedDaysAgo)
                tasks.fieldByName(QStringLiteral("COMPLETED"))
                    ->setAsDate(kToday.addDays(-o.completedDaysAgo));
            tasks.fieldByName(QStringLiteral("DUEDATE"))->setAsDate(o.due);
            tasks.post();
        }
        // The fixed clock makes overdue tests and the quick-statistics caption's "10:00 AM"
        // independent of when the tests run.
        helpdesk::workOrderClock = [] { return QDateTime(kToday, QTime(10, 0)); };
        dm_ = std::make_unique<helpdesk::TdmHD>(nullptr, dir_.path());
        // The code under test reaches the module only through the global, so it must be set before
        // any list is created.
        dmHD = dm_.get();
    }
    void TearDown() override {
        // Windows closed during the test are deleted later; flushing first destroys them while the
        // data module they use still exists.
        flushDeletes();
        dm_.reset();
        // Clearing the clock keeps the pinned day from leaking into tests that do not install it.
        helpdesk::workOrderClock = nullptr;
    }
    // Delivers only the deferred deletions already posted, without running other queued events.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The list, with its reminder left to the test.
    QPointer<TfrmHDBrowse> openList(TAccessControl* access, TfrmHDBrowse::Host host = {}) {
        QPointer<TfrmHDBrowse> list = CreateHDBrowse(access, std::move(host), nullptr);
        // Stopping the timer means the overdue message appears only when a test calls Timer1Timer
        // with its answer scripted.
        list->Timer1->stop();
        return list;
    }
    void setOverdueReminder(bool on) {
        // Assumes the config table has at least one record; the flag is stored in the first one.
        dmHD->tblConfig->first();
        dmHD->tblConfig->edit();
        dmHD->tblConfig->fieldByName(QStringLiteral("WO_OVERDUE"))->setAsBoolean(on);
        dmHD->tblConfig->post();
    }
    // The work-order numbers the list shows, in its order.
    std::vector<int> listed() {
        // Walks the view's record numbers, so the result is everything the list holds rather than
        // just the rows the grid has read so far.
        std::vector<int> numbers;
        data::TTable* t = dmHD->tblTasks;
        const int field = t->fieldByName(QStringLiteral("WO_NUM"))->index();
        for (const quint32 recno : t->recordNumbers())
            numbers.push_back(t->recordValues(recno)[field].toInt());
        return numbers;
    }
    quint32 recnoOf(int woNum) {
        // The read-only table is a separate cursor, so looking up a record number leaves tblTasks
        // where it stands; a failed lookup is recorded but a record number is still returned.
        EXPECT_TRUE(dmHD->tblTasksRO->findKey({woNum}));
        return dmHD->tblTasksRO->recNo();
    }

    // Declared before dm_, so the directory outlives the data module during destruction.
    hdfixture::HelpDeskDirectory dir_;
    std::unique_ptr<helpdesk::TdmHD> dm_;
    // Level 1 gives Bob the full list of every assignee, unlike the Login-ID Only level 4.
    TAccessControl bob_{QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rightsWithHelpDesk(1)};
};

TEST_F(HDBrowse, ViewsHaveTheirCaptionsOrdersAndColumns) {
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Open Work Orders"));
    EXPECT_EQ(list->size(), QSize(590, 400));
    // Seven open orders: the two completed ones, 104 and 105, are left out.
    EXPECT_EQ(listed(), (std::vector<int>{109, 108, 107, 106, 103, 102, 101}));  // newest first
    EXPECT_EQ(
        list->DBGrid1->tableModel()->columns(),
        (QStringList{"WO_NUM", "REQDATE", "REQTIME", "TASK", "REQUEST", "RESPONS", "PRIORITY", "DUEDATE"}));
    EXPECT_FALSE(list->btnQuickStat->isHidden());

    list->optClosed->click();
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Closed Work Orders"));
    // Order 105 was completed 2 days ago and 104 10 days ago, so 105 comes first.
    EXPECT_EQ(listed(), (std::vector<int>{105, 104}));  // newest completion first
    EXPECT_EQ(list->DBGrid1->tableModel()->columns(),
              (QStringList{"COMPLETED", "WO_NUM", "REQDATE", "REQTIME", "TASK", "REQUEST", "RESPONS"}));
    EXPECT_TRUE(list->btnQuickStat->isHidden());

    list->optAll->click();
    EXPECT_EQ(list->windowTitle(), QStringLiteral("All Work Orders"));
    EXPECT_EQ(listed().size(), 9u);
    // In the All view COMPLETED is the third column, after WO_NUM and REQDATE.
    EXPECT_EQ(list->DBGrid1->tableModel()->columns().indexOf("COMPLETED"), 2);
    list->close();
}

TEST_F(HDBrowse, ALoginIdOnlyUserSeesOnlyHisOrdersAndCannotChooseAnotherAssignee) {
    // Level 4 is the Login-ID Only right: the list is limited to orders assigned to this user's
    // name.
    TAccessControl own(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rightsWithHelpDesk(4));
    QPointer<TfrmHDBrowse> list = openList(&own);
    // The assignee choice in the filter dialog is disabled so the user cannot widen his list.
    EXPECT_FALSE(list->filterDialog->cboRespons->isEnabled());
    // The match ignores case, so 108's "bob smith" is listed. The value carries a trailing space,
    // so "BOB SMITHERS" differs from "BOB SMITH " at its tenth character and 106 stays out.
    EXPECT_EQ(listed(), (std::vector<int>{109, 108, 107, 102, 101}));  // not Bob Smithers' 106
    list->optAll->click();
    EXPECT_EQ(listed(), (std::vector<int>{109, 108, 107, 104, 102, 101}));
    list->optClosed->click();
    EXPECT_EQ(listed(), (std::vector<int>{104}));

    // A new order is assigned to him and so appears in his list.
    list->optOpen->click();
    // Adding opens the detail window and saving it posts the order; flushing deferred deletions
    // then removes the closed detail window.
    list->btnAddClick();
    TfrmHDDetail* detail = openDetail();
    ASSERT_NE(detail, nullptr);
    detail->btnSaveClick();
    flushDeletes();
    const auto mine = listed();
    // The test expects the new order to be numbered 1 and to appear exactly once in the list.
    EXPECT_EQ(std::count(mine.begin(), mine.end(), 1), 1);
    list->close();
}

// The view's query is the one step of opening the list that grows with the table (a Login-ID Only
// user's condition is tested on every record): the list runs it once, not once more for the Open button,
// and on a cursor of its own off the window's thread, which reads only the rows the grid shows.
TEST_F(HDBrowse, OpeningTheListRunsItsQueryOnce) {
    // Thirty-two pages of extra orders make a full scan on the window's thread far larger than
    // what opening the list should read.
    constexpr int kMore = 32 * ui::TableModel::kPageRows;
    {
        data::TTable tasks;
        tasks.setDatabaseName(dir_.path());
        tasks.setTableName(QStringLiteral("TASKS.DBF"));
        tasks.open();
        for (int number = 1000; number < 1000 + kMore; ++number) {
            tasks.append();
            tasks.fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(number);
            tasks.fieldByName(QStringLiteral("RESPONS"))
                ->setAsString(number % 2 ? QStringLiteral("Bob Smith") : QStringLiteral("Carol Jones"));
            tasks.post();
        }
    }
    // The rows were written through another table object, so the list's table must be refreshed to
    // see them.
    dmHD->tblTasks->refresh();
    const uint64_t records = dmHD->tblTasks->engine()->physicalCount();
    TAccessControl own(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rightsWithHelpDesk(4));
    // The counter is per thread, so reads by the background query cursor are not counted here.
    const uint64_t before = xbase::TableInternals::recordsReadOnThisThread();
    QPointer<TfrmHDBrowse> list = openList(&own);
    const uint64_t read = xbase::TableInternals::recordsReadOnThisThread() - before;
    // A scan on this thread would read every record, so reading fewer than half shows the query
    // ran elsewhere.
    EXPECT_LT(read, records / 2) << read << " records read on the window's thread to open the list";
    const std::vector<int> shown = listed();
    // Bob's added orders plus his five open fixture orders: 101, 102, 107, 108 and 109.
    EXPECT_EQ(shown.size(), size_t(kMore / 2 + 5));
    // The highest added number is 1000 + kMore - 1, and it leads the list.
    EXPECT_EQ(shown.front(), 1000 + kMore - 1);
    list->close();
}

// No index answers the Closed view's condition: it is tested on every work order, by a cursor of its
// own off the window's thread. The window's thread reads only the rows the grid shows, and the list
// is the one a query on this thread makes.
TEST_F(HDBrowse, AViewWhoseConditionReadsEveryOrderIsTestedOffTheWindowsThread) {
    constexpr int kMore = 32 * ui::TableModel::kPageRows;
    {
        data::TTable tasks;
        tasks.setDatabaseName(dir_.path());
        tasks.setTableName(QStringLiteral("TASKS.DBF"));
        tasks.open();
        for (int number = 1000; number < 1000 + kMore; ++number) {
            tasks.append();
            tasks.fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(number);
            // Every fourth added order is completed 30 days ago; since 1000 is a multiple of 4 and
            // kMore is too, exactly kMore / 4 of them are closed.
            if (number % 4 == 0)
                tasks.fieldByName(QStringLiteral("COMPLETED"))->setAsDate(kToday.addDays(-30));
            tasks.post();
        }
    }
    dmHD->tblTasks->refresh();
    const uint64_t records = dmHD->tblTasks->engine()->physicalCount();
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    // Shown so the real mouse click reaches the Closed button as a user's would.
    list->show();
    const uint64_t before = xbase::TableInternals::recordsReadOnThisThread();
    QTest::mouseClick(list->optClosed, Qt::LeftButton);
    const uint64_t read = xbase::TableInternals::recordsReadOnThisThread() - before;
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Closed Work Orders"));
    EXPECT_LT(read, records / 2) << read << " records read on the window's thread";
    const std::vector<int> closed = listed();
    // The closed added orders plus fixture orders 104 and 105.
    EXPECT_EQ(closed.size(), size_t(kMore / 4 + 2));
    // Order 105, completed 2 days ago, is newer than 104 and than the added orders completed 30
    // days ago.
    EXPECT_EQ(closed.front(), 105);  // newest completion first

    // The same orders as the query made on this thread, after a refresh.
    dmHD->tblTasks->refresh();
    EXPECT_EQ(listed(), closed);

    // Edited here, an order leaves the view its condition no longer holds for.
    ASSERT_TRUE(dmHD->tblTasks->gotoRecord(recnoOf(105)));
    dmHD->tblTasks->edit();
    // Clearing COMPLETED makes 105 an open order, so the Closed condition no longer holds for it.
    dmHD->tblTasks->fieldByName(QStringLiteral("COMPLETED"))->clear();
    dmHD->tblTasks->post();
    const std::vector<int> left = listed();
    EXPECT_EQ(std::count(left.begin(), left.end(), 105), 0);
    list->close();
}

TEST_F(HDBrowse, TheFilterSelectsQuotedValuesAndAsksWhenNothingMatches) {
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    TfrmHDFilterDlg* dialog = list->filterDialog;
    // Typed in lower case with a double quote, so the match ignores case and the value is put in
    // single quotes.
    dialog->editName->setText(QStringLiteral("o\"brien"));
    dialog->BtnOKClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Both orders from the requestor O"Brien: 101 is Bob's and 108 is "bob smith".
    EXPECT_EQ(listed(), (std::vector<int>{108, 101}));
    list->optAll->click();  // the criteria stay in force across views
    EXPECT_EQ(listed(), (std::vector<int>{108, 101}));

    dialog->editName->setText(QStringLiteral("Nobody Here"));
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("No records match the selected criteria\nDo you wish to continue?"),
                        ui::mbNo);
        // Resets the result left by the earlier accept, so the check below reflects only this
        // click.
        dialog->setResult(0);
        dialog->BtnOKClick();
        EXPECT_NE(dialog->result(), QDialog::Accepted);  // the dialog stays open
        // The list is left empty even though the user declined to continue.
        EXPECT_TRUE(listed().empty());
        messages.expect(QStringLiteral("No records match"), ui::mbYes);
        dialog->BtnOKClick();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }

    // Cancel clears the fields as well as closing the dialog; the All view chosen earlier then
    // shows all nine orders.
    dialog->btnCancelClick();  // clears the criteria: the view's base again
    EXPECT_EQ(dialog->editName->text(), QString());
    EXPECT_EQ(listed().size(), 9u);
    list->close();
}

TEST_F(HDBrowse, TheFilterDialogIsReusedAndEscapeClearsItsCriteria) {
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    ModalDriver driver;
    // The handler runs while the dialog is shown modally from btnFilterClick and must close it, or
    // the call below would not return.
    driver.next<TfrmHDFilterDlg>([](TfrmHDFilterDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Work Order Filter"));
        EXPECT_TRUE(dmHD->tblTasks->controlsDisabled());  // the list waits while the dialog is open
        dialog.editName->setText(QStringLiteral("Robin Baker"));
        dialog.BtnOK->click();
    });
    list->btnFilterClick();
    EXPECT_TRUE(driver.done());
    EXPECT_FALSE(dmHD->tblTasks->controlsDisabled());
    // Robin Baker requested 102 and 103, both open.
    EXPECT_EQ(listed(), (std::vector<int>{103, 102}));

    ModalDriver again;  // the same dialog opens again, reused
    again.next<TfrmHDFilterDlg>([](TfrmHDFilterDlg& dialog) {
        EXPECT_EQ(dialog.editName->text(), QStringLiteral("Robin Baker"));  // kept between uses
        // Escape cancels the dialog, which clears its fields like the Cancel button.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    list->btnFilterClick();
    EXPECT_TRUE(again.done());
    EXPECT_EQ(list->filterDialog->editName->text(), QString());
    // Back to the seven orders of the Open view.
    EXPECT_EQ(listed().size(), 7u);
    list->close();
}

TEST_F(HDBrowse, FindTellsWhereTheOrderIs) {
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    struct Case {
        const char* what;
        WorkOrderView view;
        const char* requestor;  // filter criterion, or none
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"absent", WorkOrderView::Open, nullptr, "77", "WO Number 77 not found"},
        {"not a number", WorkOrderView::Open, nullptr, "12x", "WO Number 12x not found"},
        {"closed while open ones are listed", WorkOrderView::Open, nullptr, "104",
         "That Work Order is Closed"},
        {"open while closed ones are listed", WorkOrderView::Closed, nullptr, "102",
         "That Work Order is Open"},
        {"hidden by the filter", WorkOrderView::Open, "Robin Baker", "101",
         "That Work Order is not in the current list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the field and then clicking a view button brings the criterion into force
        // without going through the dialog's OK.
        list->filterDialog->editName->setText(c.requestor ? QString::fromLatin1(c.requestor) : QString());
        (c.view == WorkOrderView::Open ? list->optOpen : list->optClosed)->click();
        ScriptedMessages messages;
        messages.expect(QString::fromLatin1(c.message));
        // "12x" is not a number and is reported like an absent order; the other messages depend on
        // whether the order is open, closed or filtered out.
        list->findWorkOrder(QString::fromLatin1(c.typed));
        EXPECT_TRUE(messages.allAnswered());
    }

    // Found in the list: the order opens, locked.
    list->filterDialog->editName->clear();
    list->optOpen->click();
    ModalDriver driver;
    driver.next<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Work Order Find"));
        EXPECT_EQ(box.labelText(), QStringLiteral("Work Order to find:"));
        box.setTextValue(QStringLiteral("102"));
        box.accept();
    });
    list->btnFindClick();
    EXPECT_TRUE(driver.done());
    // A found order is opened for editing, so the table is in edit state and the record is locked.
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsEdit);
    EXPECT_EQ(dmHD->tblTasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger(), 102);
    TfrmHDDetail* detail = openDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Edit Work Order #102"));
    // Cancelling the detail window ends the edit and releases the lock before the list closes.
    detail->btnCancelClick();
    flushDeletes();
    list->close();
}

TEST_F(HDBrowse, ALongListIsReadAsItIsShownAndFindReachesAnOrderFarDown) {
    {
        data::TTable tasks;
        tasks.setDatabaseName(dir_.path());
        tasks.setTableName(QStringLiteral("TASKS.DBF"));
        tasks.open();
        // Four pages of Carol's orders, so the list spans several pages and order 1002 sits near
        // its end.
        for (int number = 1000; number < 1000 + 4 * ui::TableModel::kPageRows; ++number) {
            tasks.append();
            tasks.fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(number);
            tasks.fieldByName(QStringLiteral("RESPONS"))->setAsString(QStringLiteral("Carol Jones"));
            tasks.post();
        }
    }
    dmHD->tblTasks->refresh();
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    list->optAll->click();
    ui::TableModel* model = list->DBGrid1->tableModel();
    // Only the first page is read to show the list, newest first.
    EXPECT_EQ(model->rowCount(), ui::TableModel::kPageRows);
    EXPECT_TRUE(model->canFetchMore({}));
    // The grid's first row is the highest added number, the newest order.
    EXPECT_EQ(model->recnoAt(0), recnoOf(1000 + 4 * ui::TableModel::kPageRows - 1));

    // Find puts the grid on an order near the end: a window of the list around it is read, not the
    // rows on the way, and it is selected.
    ModalDriver driver;
    driver.next<QInputDialog>([](QInputDialog& box) {
        box.setTextValue(QStringLiteral("1002"));
        box.accept();
    });
    list->btnFindClick();
    EXPECT_TRUE(driver.done());
    TfrmHDDetail* detail = openDetail();
    ASSERT_NE(detail, nullptr);
    detail->btnCancelClick();
    flushDeletes();
    const quint32 found = recnoOf(1002);
    // A copy of the full record order taken after Find; it shadows the listed() helper inside this
    // test.
    const QVector<quint32> listed = dmHD->tblTasks->recordNumbers();
    auto rowsRead = [&] {
        QVector<quint32> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->recnoAt(row);
        return rows;
    };
    auto isSliceOfTheList = [&] {
        const QVector<quint32> rows = rowsRead();
        // True when the rows read form one unbroken run of the list's record order, starting
        // wherever the first row sits.
        return !rows.isEmpty() && listed.mid(listed.indexOf(rows.first()), rows.size()) == rows;
    };
    EXPECT_EQ(dmHD->tblTasks->recNo(), found);
    EXPECT_EQ(model->recnoAt(list->DBGrid1->currentIndex().row()), found);
    // The grid reads a window of at most two pages around the found order rather than every row
    // above it.
    EXPECT_LE(model->rowCount(), 2 * ui::TableModel::kPageRows);
    EXPECT_TRUE(model->canFetchBefore());
    EXPECT_TRUE(isSliceOfTheList());

    // A refresh reads the list again and keeps the grid on that order.
    dmHD->tblTasks->refresh();
    EXPECT_EQ(model->recnoAt(list->DBGrid1->currentIndex().row()), found);
    EXPECT_TRUE(isSliceOfTheList());

    // Scrolled to the top, the rows above are read a page at a time and the grid stays on the order.
    QScrollBar* bar = list->DBGrid1->verticalScrollBar();
    // Each move to the top reads one more page above; eight tries are more than enough for four
    // pages plus the fixture's nine orders.
    for (int page = 0; page < 8 && model->canFetchBefore(); ++page)
        bar->setValue(0);
    EXPECT_FALSE(model->canFetchBefore());
    EXPECT_EQ(model->recnoAt(list->DBGrid1->currentIndex().row()), found);
    EXPECT_EQ(dmHD->tblTasks->recNo(), found);

    // Scrolled to the end as well, the rows are the list's records in its order, each once.
    while (model->canFetchMore({}))
        model->fetchMore({});
    // After reading to the end too, every record appears once and in the list's order, so no page
    // was read twice or skipped.
    EXPECT_EQ(rowsRead(), listed);

    // Ctrl+Home and Ctrl+End reach the list's first and last orders whatever was read.
    list->DBGrid1->setFocus();
    QTest::keyClick(list->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(dmHD->tblTasks->recNo(), listed.first());
    EXPECT_EQ(model->recnoAt(list->DBGrid1->currentIndex().row()), listed.first());
    // Refreshing between the keys makes Ctrl+End start from a fresh window that does not yet
    // contain the last row.
    dmHD->tblTasks->refresh();
    QTest::keyClick(list->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(dmHD->tblTasks->recNo(), listed.last());
    EXPECT_EQ(model->recnoAt(list->DBGrid1->currentIndex().row()), listed.last());
    EXPECT_LE(model->rowCount(), 2 * ui::TableModel::kPageRows);
    list->close();
}

TEST_F(HDBrowse, ADeclinedDeleteReleasesTheLockAndAnAcceptedOneRemovesTheOrder) {
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    ASSERT_TRUE(dmHD->tblTasks->findKey({102}));
    const quint32 recno = dmHD->tblTasks->recNo();
    {
        ScriptedMessages messages;
        // Answering Cancel must end the delete and return the table to browse, releasing the lock
        // taken to ask.
        messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
        list->btnDeleteClick();
    }
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
    {
        // Another process holds the record's lock for the rest of this block, so both Edit and
        // Delete get the in-use message.
        LockHolderProcess other(dir_.file(QStringLiteral("TASKS.DBF")), recno);
        EXPECT_TRUE(other.holding());

        // While another user holds it, neither Edit nor Delete takes it.
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Record is currently in use. Please try later.."))
            .expect(QStringLiteral("Record is currently in use. Please try later.."));
        list->btnEditClick();
        list->btnDeleteClick();
    }
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbOK);
        list->btnDeleteClick();
    }
    const auto left = listed();
    EXPECT_EQ(std::count(left.begin(), left.end(), 102), 0);
    // The read-only table is checked as well, so the order is gone from the table and not merely
    // filtered out.
    EXPECT_FALSE(dmHD->tblTasksRO->findKey({102}));
    list->close();
}

TEST_F(HDBrowse, PrintPrintsTheSelectedOrderAsStored) {
    QTemporaryDir pdfs;
    // Gives the report engine a temporary directory for its PDF output.
    qputenv("VK_PDF_DIR", pdfs.path().toLocal8Bit());
    int asked = 0;
    // The printer choice is replaced by one that counts calls and always accepts, so no dialog
    // appears.
    auto previous = helpdesk::setWorkOrderPrinterChooser([&asked](QWidget*, QPrinter&) {
        ++asked;
        return true;
    });
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    {
        // A new data directory ships the form; without it nothing is printed and no printer asked.
        ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("WO.RPT"))));
        ScriptedMessages messages;
        messages.expect(QStringLiteral("File WO.RPT is missing"));
        list->btnPrintClick();
        EXPECT_EQ(asked, 0);
    }
    // Writing the shipped reports puts WO.RPT back.
    report::writeShippedReports(dir_.path());
    ASSERT_TRUE(dmHD->tblTasks->findKey({102}));
    list->btnPrintClick();
    // The previous chooser is restored right after printing, before the checks that could end the
    // test.
    helpdesk::setWorkOrderPrinterChooser(previous);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(list->ReportEngine, nullptr);
    EXPECT_EQ(list->ReportEngine->parent(), list.data());
    // The selection formula limits the report to the selected order, 102.
    EXPECT_EQ(list->ReportEngine->SelectionFormula, QStringList{QStringLiteral("{Tasks.wo_num} = 102")});
    ASSERT_TRUE(QFile::exists(list->ReportEngine->lastOutputFile()));
    QProcess text;
    // The PDF's text is extracted with pdftotext, so the check sees what was actually printed.
    text.start(QStringLiteral("pdftotext"), {list->ReportEngine->lastOutputFile(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Order 102"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("Order 101"))) << printed.toStdString();
    // Printing leaves the table in browse, with no edit pending.
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
    list->close();
}

TEST_F(HDBrowse, AReadOnlyUserCannotAddOrDelete) {
    // Level 2 lets the user open orders but not add or delete them.
    TAccessControl reader(QStringLiteral("VIEWER"), QStringLiteral("Val Viewer"), rightsWithHelpDesk(2));
    QPointer<TfrmHDBrowse> list = openList(&reader);
    EXPECT_FALSE(list->btnAdd->isEnabled());
    EXPECT_FALSE(list->btnDelete->isEnabled());
    EXPECT_TRUE(list->btnEdit->isEnabled());
    list->btnAddClick();
    // Calling the handler directly still adds nothing: the table stays in browse.
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsBrowse);
    list->close();
}

TEST_F(HDBrowse, TheReminderCountsTheUsersOverdueOpenOrdersOncePerLogin) {
    setOverdueReminder(true);
    {
        QPointer<TfrmHDBrowse> list = openList(&bob_);
        ScriptedMessages messages;
        // Order 107's far-past due date is not counted, 106 belongs to Bob Smithers, and 102 and
        // 109 are not overdue.
        messages.expect(QStringLiteral("You have 2 Workorders overdue."));  // 101 and 108
        list->Timer1Timer();
        EXPECT_TRUE(messages.allAnswered());
        list->close();
    }
    {
        QPointer<TfrmHDBrowse> second = openList(&bob_);
        // The same login object, so its notice is already taken; nothing is scripted because no
        // message is expected.
        second->Timer1Timer();  // the same login: nothing more
        second->close();
    }
    TAccessControl carol(QStringLiteral("CJONES"), QStringLiteral("Carol Jones"), rightsWithHelpDesk(1));
    {
        QPointer<TfrmHDBrowse> list = openList(&carol);
        ScriptedMessages messages;
        // Carol's 103 is five days overdue; 105 is closed and so not counted.
        messages.expect(QStringLiteral("You have 1 Workorder overdue."));  // 103; 105 is closed
        list->Timer1Timer();
        list->close();
    }

    // Switched off, the notice is spent all the same: switching it on later in the login shows nothing.
    TAccessControl again(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rightsWithHelpDesk(1));
    setOverdueReminder(false);
    QPointer<TfrmHDBrowse> list = openList(&again);
    list->Timer1Timer();
    setOverdueReminder(true);
    list->Timer1Timer();
    // With the reminder off, the first tick still takes the notice, so the second tick and this
    // call find nothing.
    EXPECT_FALSE(again.TakeOverdueWorkOrderNotice());
    list->close();
}

TEST_F(HDBrowse, ClosingTheListEndsTheProgramForAHelpDeskOnlyUser) {
    for (const bool onlyHelpDesk : {true, false}) {
        int exits = 0;
        TfrmHDBrowse::Host host;
        // The host decides whether the user may use only the help desk and how the program exits,
        // so the test counts exits instead of ending.
        host.onlyHelpDesk = [onlyHelpDesk] { return onlyHelpDesk; };
        host.exitProgram = [&exits] { ++exits; };
        QPointer<TfrmHDBrowse> list = openList(&bob_, host);
        list->btnCloseClick();
        flushDeletes();
        // The window is deleted later; flushing and processing events lets the QPointer become
        // null.
        QCoreApplication::processEvents();
        EXPECT_FALSE(list);
        // Closing exits the program only for a user limited to the help desk.
        EXPECT_EQ(exits, onlyHelpDesk ? 1 : 0);
    }
}

}  // namespace

TEST(QuickStat, LinesUseTheSingularForExactlyOne) {
    const struct {
        int count;
        const char* what;
        const char* expected;
    } cases[] = {
        {0, "open", "You have  0  Work Orders open"},
        {1, "overdue", "You have  1  Work Order overdue"},
        {2, "due today", "You have  2  Work Orders due today"},
        {1, "due tomorrow", "You have  1  Work Order due tomorrow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helpdesk::quickStatLine(c.count, QString::fromLatin1(c.what)),
                  QString::fromLatin1(c.expected));
}

// Adds open orders for the quick statistics beyond the list's usual ones.
void addOpenOrders(const QString& directory, const std::vector<std::pair<int, QDate>>& orders,
                   const QString& respons) {
    // The table object closes when the function returns, so callers refresh tblTasks before
    // reading the new rows.
    data::TTable tasks;
    tasks.setDatabaseName(directory);
    tasks.setTableName(QStringLiteral("TASKS.DBF"));
    tasks.open();
    for (const auto& [number, due] : orders) {
        tasks.append();
        tasks.fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(number);
        tasks.fieldByName(QStringLiteral("RESPONS"))->setAsString(respons);
        // Requested yesterday with no COMPLETED date, so every added order is open.
        tasks.fieldByName(QStringLiteral("REQDATE"))->setAsDate(kToday.addDays(-1));
        tasks.fieldByName(QStringLiteral("DUEDATE"))->setAsDate(due);
        tasks.post();
    }
}

TEST_F(HDBrowse, QuickStatCountsTheUsersOrdersAmongThoseTheListShows) {
    // Upper case and leading spaces in RESPONS still count as Bob's orders in the statistics.
    addOpenOrders(dir_.path(), {{110, kToday}, {111, kToday.addDays(1)}, {112, kToday.addDays(1)}},
                  QStringLiteral("  BOB SMITH"));
    addOpenOrders(dir_.path(), {{113, kToday}}, QStringLiteral("Carol Jones"));
    dmHD->tblTasks->refresh();
    QPointer<TfrmHDBrowse> list = openList(&bob_);
    ASSERT_EQ(list->view(), WorkOrderView::Open);

    const struct {
        const char* user;
        helpdesk::QuickStatCounts expected;
    } cases[] = {
        // Open: 101 (overdue), 102, 107 (1970: no usable date), 108 (other case, overdue), 109 (no date),
        // 110 (today), 111 and 112 (tomorrow); not 104 (closed) nor 106 (a longer name).
        {"Bob Smith", {8, 2, 1, 2}},
        {"carol jones ", {2, 1, 1, 0}},
        {"Nobody", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const helpdesk::QuickStatCounts counts =
            helpdesk::countQuickStat(dmHD->tblTasks, QString::fromLatin1(c.user), kToday);
        EXPECT_EQ(counts.open, c.expected.open);
        EXPECT_EQ(counts.overdue, c.expected.overdue);
        EXPECT_EQ(counts.dueToday, c.expected.dueToday);
        EXPECT_EQ(counts.dueTomorrow, c.expected.dueTomorrow);
    }

    // The closed view shows 104 and 105 only: Bob's closed order counts, his open ones do not.
    list->optClosed->click();
    // The counts cover only what the current view holds, so in the Closed view Bob's one closed
    // order, 104, is his only row.
    EXPECT_EQ(helpdesk::countQuickStat(dmHD->tblTasks, QStringLiteral("Bob Smith"), kToday).open, 1);
    list->close();
}

TEST_F(HDBrowse, QuickStatButtonShowsTheDialogForTheLoggedInUser) {
    TfrmHDBrowse::Host host;
    // The host's callback stands in for the program's, showing the dialog for Bob's user name and
    // checking that it reports success.
    host.showQuickStat = [this](QWidget* owner) { EXPECT_TRUE(ShowQuickStat(owner, bob_.UserName())); };
    QPointer<TfrmHDBrowse> list = openList(&bob_, std::move(host));
    QStringList shown;
    QString caption;
    ModalDriver driver;
    driver.next<TfrmQuickStat>([&](TfrmQuickStat& d) {
        caption = d.windowTitle();
        for (QLabel* l : {d.Label1, d.Label2, d.Label3, d.Label4})
            shown << l->text();
        // Closing the dialog from the handler lets the button click below return.
        d.BitBtn1->click();
    });
    list->btnQuickStat->click();
    EXPECT_TRUE(driver.done());
    // The caption joins the fixed day's short date and the clock's 10:00 AM with two spaces.
    EXPECT_EQ(caption, QStringLiteral("Quick Statistics as of ") + data::formatShortDate(kToday) +
                           QStringLiteral("  10:00 AM"));
    // With only the fixture's orders, Bob has five open orders (101, 102, 107, 108, 109) and two
    // overdue (101, 108); 102 is due in three days, so none are due today or tomorrow.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("You have  5  Work Orders open"),
                                  QStringLiteral("You have  2  Work Orders overdue"),
                                  QStringLiteral("You have  0  Work Orders due today"),
                                  QStringLiteral("You have  0  Work Orders due tomorrow")}));
    list->close();
}
