// The workstation list: its columns and name order, the incremental search, Edit, Add, Delete with its
// lock and the hand-over to 999999, Find and its messages, and the filter's expression and query.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/access_control.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_browse.h"
#include "inventory/inv_callouts.h"
#include "inventory/inv_filter.h"
#include "inventory/inv_find.h"
#include "inventory/ws_copy.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/report_runner.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/modal_driver.h"
#include "tests/support/rows_laid_out.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_messages.h"

using inventory::dmInv;

namespace {

// Builds a rights array with every entry set to 1 and the first entry set to the given level.
// These tests pass 1 to get Add and Delete enabled and 2 to get the read-only behaviour.
TAccessControl::Rights inventoryLevel(int level) {
    TAccessControl::Rights r{};
    r.fill(1);
    r[0] = static_cast<unsigned char>(level);
    return r;
}

// Records one call of the workstation-window callout. It holds the workstation number current at
// that moment, the item record number passed in (0 when no item), and the table state. The state
// shows whether the record had been locked (dsEdit), appended (dsInsert) or left unlocked
// (dsBrowse).
struct Opened {
    int wsNum;
    quint32 itemRecNo;
    data::TDataSetState state;
};

class InvBrowse : public ::testing::Test {
protected:
    // dmInv is created on the fixture's directory before the form, because the form works on
    // dmInv's tables. The callout is replaced so that Edit, Add and Find record what they would
    // open instead of showing a window.
    void SetUp() override {
        dmInv = new inventory::TdmInv(nullptr, dir_.path());
        inventory::setShowWorkStation([this](QWidget*, quint32 itemRecNo) {
            // The number is read through ws() inside the callback, so it is the record the cursor
            // stood on when the form asked for the window.
            opened_.push_back({ws("WS_NUM")->asInteger(), itemRecNo, dmInv->tblWorkStat->state()});
        });
        form_ = std::make_unique<TfrmInvBrowse>(&access_);
        form_->show();
    }
    // Runs in reverse order of SetUp: the form goes before the dmInv it uses. The callout is
    // cleared so that no later code calls a lambda that captured this fixture.
    void TearDown() override {
        form_.reset();
        inventory::setShowWorkStation({});
        delete dmInv;
    }

    // Reads from whatever record the workstation cursor is on, so the value changes as the cursor
    // moves.
    data::TField* ws(const char* name) { return dmInv->tblWorkStat->fieldByName(QString::fromLatin1(name)); }
    // Reads column 0 of the grid's model row by row. The text is trimmed so that padding in the
    // stored names does not enter the comparisons.
    QStringList listedNames() {
        QStringList names;
        ui::TableModel* model = form_->DBGrid1->tableModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString().trimmed();
        return names;
    }
    // Scans from the first record in the current index order and leaves the cursor on the match.
    // FAIL only returns from this helper, so on a miss the calling test goes on with the cursor at
    // eof.
    void goTo(int wsNum) {
        auto* t = dmInv->tblWorkStat;
        for (t->first(); !t->eof(); t->next())
            if (ws("WS_NUM")->asInteger() == wsNum)
                return;
        FAIL() << "no workstation " << wsNum;
    }
    // Whether another cursor could lock the workstation's record now.
    bool lockableElsewhere(int wsNum) {
        // A second, independent cursor opens WORKSTAT.DBF on the WS_NUM index. A missing number
        // returns false, the same answer as a held lock. cancel() gives up any lock tryEdit took,
        // so the check itself leaves nothing locked.
        data::TTable other;
        other.setDatabaseName(dir_.path());
        other.setTableName(QStringLiteral("WORKSTAT.DBF"));
        other.setIndexName(QStringLiteral("WS_NUM"));
        other.open();
        if (!other.findKey({wsNum}))
            return false;
        const bool locked = other.tryEdit();
        other.cancel();
        return locked;
    }
    // Runs Find with one box of the dialog filled.
    void find(const char* box, const QString& text) {
        // btnFindClick runs the Find dialog modally, so the driver fills it from inside that loop.
        // Typing key by key, rather than setting the text, lets the dialog's own input rules
        // apply. done() confirms the dialog actually came up.
        ModalDriver driver;
        driver.next<TfrmInvFind>([box, text](TfrmInvFind& f) {
            auto* edit = f.findChild<QLineEdit*>(QString::fromLatin1(box));
            // An ASSERT inside the lambda only returns from the lambda; the failure is still
            // recorded against the test.
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            QTest::keyClicks(edit, text);
            f.btnOK->click();
        });
        form_->btnFindClick();
        EXPECT_TRUE(driver.done());
    }

    invfixture::InventoryDirectory dir_;
    // Level 1 gives full inventory rights, so Add and Delete start enabled.
    TAccessControl access_{QStringLiteral("BOB"), QStringLiteral("Bob Smith"), inventoryLevel(1)};
    std::unique_ptr<TfrmInvBrowse> form_;
    std::vector<Opened> opened_;
};

// The list opens in NAME order and its cursor sits on the first name.
TEST_F(InvBrowse, ListsTheWorkstationsInNameOrderUnderTheirLabels) {
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Work-Stations"));
    ui::TableModel* model = form_->DBGrid1->tableModel();
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Name", "Number", "Dept #", "Department", "Phone", "Ext."}));
    EXPECT_EQ(listedNames(), (QStringList{"Aaron Ames", "Abe Brown", "Alice Abbot", "Bert Cole",
                                          "Robin Baker", "Unassigned Equipment"}));
    EXPECT_EQ(ws("NAME")->asString(), QStringLiteral("Aaron Ames"));  // opened on the first
    EXPECT_TRUE(form_->btnAdd->isEnabled());
    EXPECT_TRUE(form_->btnDelete->isEnabled());
}

TEST_F(InvBrowse, ReadOnlyUsersCannotAddOrDelete) {
    TAccessControl readOnly(QStringLiteral("RO"), QStringLiteral("Read Only"), inventoryLevel(2));
    TfrmInvBrowse form(&readOnly);
    form.show();
    EXPECT_FALSE(form.btnAdd->isEnabled());
    EXPECT_FALSE(form.btnDelete->isEnabled());
    EXPECT_TRUE(form.btnEdit->isEnabled());
}

// "ab" lands on "Abe Brown", the first name at or after the typed text; "Aaron Ames" sorts before
// it. The first tick keeps the typed text because keys came since the last tick. The second tick
// empties it. So "b" starts a new search and lands on "Bert Cole" rather than extending to "abb".
TEST_F(InvBrowse, IncrementalSearchPositionsOnTheNearestName) {
    ui::IncrementalSearch* search = form_->DBGrid1->search();
    EXPECT_EQ(search->interval(), 700);
    QTest::keyClicks(form_->DBGrid1, QStringLiteral("ab"));
    EXPECT_EQ(ws("NAME")->asString(), QStringLiteral("Abe Brown"));
    search->tick();  // typed since the last tick: kept
    search->tick();  // a tick without typing: emptied
    QTest::keyClicks(form_->DBGrid1, QStringLiteral("b"));
    EXPECT_EQ(ws("NAME")->asString(), QStringLiteral("Bert Cole"));
}

// The callout must see dsEdit with no item, and another cursor must fail to lock record 18. Both
// show that Edit locked the record before opening the window. cancel() releases that lock so the
// second half starts from browse.
TEST_F(InvBrowse, EditLocksTheWorkstationBeforeOpeningIt) {
    goTo(18);
    form_->btnEditClick();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].wsNum, 18);
    EXPECT_EQ(opened_[0].itemRecNo, 0u);
    EXPECT_EQ(opened_[0].state, data::TDataSetState::dsEdit);
    EXPECT_FALSE(lockableElsewhere(18));
    dmInv->tblWorkStat->cancel();

    // Held by another technician: the message and no window.
    LockHolderProcess holder(dir_.file(QStringLiteral("WORKSTAT.DBF")), dmInv->tblWorkStat->recNo());
    // Another process now holds the record lock. Edit must show the message, make no callout and
    // leave the table in browse.
    ASSERT_TRUE(holder.holding());
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    form_->btnEditClick();
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(dmInv->tblWorkStat->state(), data::TDataSetState::dsBrowse);
}

TEST_F(InvBrowse, AddAppendsARecordForTheWorkstationWindow) {
    // Add appends before the callout, so the window receives a record in dsInsert. The cancel()
    // afterwards drops the empty record.
    form_->btnAddClick();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].state, data::TDataSetState::dsInsert);
    dmInv->tblWorkStat->cancel();
}

TEST_F(InvBrowse, WithoutAWorkstationWindowEditAndAddLeaveTheListAlone) {
    // With no callout registered, Edit and Add leave no edit state and no lock behind.
    inventory::setShowWorkStation({});
    form_->btnEditClick();
    form_->btnAddClick();
    EXPECT_EQ(dmInv->tblWorkStat->state(), data::TDataSetState::dsBrowse);
    EXPECT_TRUE(lockableElsewhere(ws("WS_NUM")->asInteger()));
}

TEST_F(InvBrowse, DeleteMovesTheItemsAndRemovesOnlyThatWorkstationsCapturedFiles) {
    // 17.F1 and 17.F10 belong to workstation 17 and must go. 18.F1 belongs to another workstation.
    // 170.F1 shares the leading digits "17", so the match has to take the whole number before the
    // dot. The files are created empty because only their names count.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
    for (const char* name : {"data/17.F1", "data/17.F10", "data/18.F1", "data/170.F1"}) {
        QFile f(dir_.file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    goTo(17);
    ScriptedMessages messages;
    // The confirmation is answered OK, and then the count of items moved is reported. Workstation
    // 17 has three items in the fixture.
    messages.expect(QStringLiteral("Delete record?"), ui::mbOK)
        .expect(QStringLiteral("3 items moved to unassigned equipment"));
    form_->btnDeleteClick();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_FALSE(listedNames().contains(QStringLiteral("Robin Baker")));
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("data/17.F1"))));
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("data/17.F10"))));
    EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("data/18.F1"))));
    EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("data/170.F1"))));
    // refresh() makes the separate serial-number cursor re-read what Delete wrote. The X12 item
    // must now belong to 999999.
    dmInv->tblUniqueSN->refresh();
    ASSERT_TRUE(dmInv->tblUniqueSN->findKey({QStringLiteral("X12")}));
    EXPECT_EQ(dmInv->tblUniqueSN->fieldByName(QStringLiteral("WS_NUM"))->asInteger(), 999999);
}

TEST_F(InvBrowse, DeclinedOrRefusedDeletesKeepTheRecordAndReleaseTheLock) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
    QFile captured(dir_.file(QStringLiteral("data/18.F2")));
    ASSERT_TRUE(captured.open(QIODevice::WriteOnly));
    captured.close();

    goTo(18);
    ScriptedMessages messages;
    // Declining the question must keep the record, release the lock taken for the delete and leave
    // its captured file in place.
    messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
    form_->btnDeleteClick();
    EXPECT_EQ(ws("WS_NUM")->asInteger(), 18);
    EXPECT_EQ(dmInv->tblWorkStat->state(), data::TDataSetState::dsBrowse);
    EXPECT_TRUE(lockableElsewhere(18));
    EXPECT_TRUE(QFile::exists(captured.fileName()));

    goTo(999999);
    // For 999999 the question is still asked and answered OK, then refused with its own message.
    // The record stays and is left unlocked.
    messages.expect(QStringLiteral("Delete record?"), ui::mbOK)
        .expect(QStringLiteral("Cannot Delete This Workstation"));
    form_->btnDeleteClick();
    EXPECT_TRUE(listedNames().contains(QStringLiteral("Unassigned Equipment")));
    EXPECT_EQ(dmInv->tblWorkStat->state(), data::TDataSetState::dsBrowse);
    EXPECT_TRUE(lockableElsewhere(999999));

    // Held elsewhere: refused before the question.
    goTo(20);
    LockHolderProcess holder(dir_.file(QStringLiteral("WORKSTAT.DBF")), dmInv->tblWorkStat->recNo());
    ASSERT_TRUE(holder.holding());
    // Only the lock message is scripted. The Delete question must therefore never come up for a
    // record held elsewhere.
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    form_->btnDeleteClick();
    EXPECT_TRUE(listedNames().contains(QStringLiteral("Bert Cole")));
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(InvBrowse, FindOpensTheWorkstationOrSaysThereIsNone) {
    // Each case fills one box of the Find dialog. wsNum 0 means "not found" with its message.
    // onItem means the window must open positioned on the found item.
    const struct {
        const char* box;
        const char* text;
        int wsNum;    // 0: not found
        bool onItem;  // the window opens on the found item
    } cases[] = {
        {"edtWSNum", "18", 18, false},
        {"edtWSNum", "555", 0, false},
        {"edtWSNum", "99999999999", 0, false},  // more than a number holds
        {"edtSerNum", "x12", 17, true},         // typed in lower case, found upper-cased
        {"edtItem2", "blue", 18, true},
        {"edtItem1", "desk", 17, true},
        {"edtSerNum", "NOPE", 0, false},
        {"edtSerNum", "SM-9", 0, false},  // its workstation does not exist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        opened_.clear();
        // Every case starts from the first record so that an earlier case's position cannot decide
        // the outcome.
        dmInv->tblWorkStat->first();
        ScriptedMessages messages;
        if (!c.wsNum)
            messages.expect(QStringLiteral("That record does not exist"));
        find(c.box, QString::fromLatin1(c.text));
        EXPECT_TRUE(messages.allAnswered());
        // Whatever index and control state Find uses while searching, the list must be back on the
        // NAME index with its controls enabled afterwards.
        EXPECT_EQ(dmInv->tblWorkStat->indexName(), QStringLiteral("NAME"));
        EXPECT_FALSE(dmInv->tblWorkStat->controlsDisabled());
        if (!c.wsNum) {
            EXPECT_TRUE(opened_.empty());
            continue;
        }
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].wsNum, c.wsNum);
        // Find opens the window on the record without locking it, unlike Edit.
        EXPECT_EQ(opened_[0].state, data::TDataSetState::dsBrowse);  // opened unlocked
        if (c.onItem) {
            ASSERT_GT(opened_[0].itemRecNo, 0u);
            // The item record number handed to the window must be the one the item search cursor
            // stopped on.
            EXPECT_EQ(dmInv->tblFindItem->recNo(), opened_[0].itemRecNo);
        } else {
            EXPECT_EQ(opened_[0].itemRecNo, 0u);
        }
    }
}

TEST_F(InvBrowse, FindOfAWorkstationTheFilterHidesSaysItIsNotInTheList) {
    // The query keeps only department 20. Workstation 17 exists but is hidden, which must give a
    // different message from a number that does not exist at all. Workstation 18 is in the list
    // and opens.
    dmInv->tblWorkStat->setQuery(QStringLiteral("(UPPER(DEPT_NUM) = UPPER(\"20\"))"));
    const struct {
        const char* box;
        const char* text;
        const char* message;  // null: the window opens
    } cases[] = {
        {"edtWSNum", "17", "That Work-Station is not in the current list"},
        {"edtSerNum", "X12", "That Work-Station is not in the current list"},
        {"edtWSNum", "555", "That record does not exist"},
        {"edtSerNum", "SM-9", "That record does not exist"},
        {"edtWSNum", "18", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        opened_.clear();
        ScriptedMessages messages;
        if (c.message)
            messages.expect(QString::fromLatin1(c.message));
        find(c.box, QString::fromLatin1(c.text));
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(opened_.size(), c.message ? 0u : 1u);
    }
    // The query is cleared so the table is back to its unrestricted state.
    dmInv->tblWorkStat->setQuery({});
}

TEST_F(InvBrowse, FindDialogKeepsOneBoxAndAnEmptyFindSearchesNothing) {
    // The dialog is created directly here to check its input rules without running the list.
    // Letters are dropped from the number box. Serial text is upper-cased. Typing in one box
    // empties the others, so only the serial number remains for the search.
    TfrmInvFind dialog(nullptr, dir_.path());
    dialog.show();
    QTest::keyClicks(dialog.edtWSNum, QStringLiteral("1a2"));
    EXPECT_EQ(dialog.edtWSNum->text(), QStringLiteral("12"));  // digits only
    QTest::keyClicks(dialog.edtSerNum, QStringLiteral("ab"));
    EXPECT_EQ(dialog.edtSerNum->text(), QStringLiteral("AB"));
    EXPECT_TRUE(dialog.edtWSNum->text().isEmpty());
    dialog.btnOKClick();
    EXPECT_FALSE(dialog.byNumber());
    EXPECT_EQ(dialog.fieldName(), QStringLiteral("SER_NUM"));
    EXPECT_EQ(dialog.value(), QStringLiteral("AB"));
    // With only the serial box filled, OK reports a search by SER_NUM for "AB", not by number.
    EXPECT_EQ(dialog.lblItem1->text(), QStringLiteral("User Def."));

    ModalDriver driver;
    // Pressing OK with every box empty must open no window.
    driver.next<TfrmInvFind>([](TfrmInvFind& f) { f.btnOK->click(); });
    form_->btnFindClick();
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(opened_.empty());
}

// One filter run: the five entries typed into the dialog, the expression FilterText must hold
// afterwards, and the names the list must then show.
struct FilterCase {
    const char* deptNum;
    const char* location;
    const char* network;
    const char* user1;
    const char* user2;
    const char* expression;
    QStringList names;  // the workstations the list then shows
};

TEST_F(InvBrowse, FilterBuildsItsExpressionWithQuotedValuesAndRestrictsTheList) {
    // The non-empty entries become clauses joined by ".AND. ", and blank or spaces-only entries
    // are left out. User entries are upper-cased inside the literal; department, location and
    // network keep their case. A value containing " is wrapped in [ ] if it has no ], otherwise in
    // ' ' if it has no '. A value with all three becomes (.F.), which matches nothing.
    const FilterCase cases[] = {
        {"10",
         "HQ",
         "",
         "",
         "",
         R"x((UPPER(DEPT_NUM) = UPPER("10")).AND. (UPPER(LOCATION) = UPPER("HQ")))x",
         {"Robin Baker"}},
        {"20",
         "",
         "net2",
         "",
         "",
         R"x((UPPER(DEPT_NUM) = UPPER("20")).AND. (UPPER(NETWORK) = UPPER("net2")))x",
         {"Alice Abbot", "Bert Cole"}},
        {"", "", "", "tag 7", "", R"x((UPPER(ID_1) = UPPER("TAG 7")))x", {"Robin Baker"}},
        {"   ", "", "", "", "Blue Desk", R"x((UPPER(ID_2) = UPPER("BLUE DESK")))x", {"Bert Cole"}},
        {"", R"x(O'Hare "B")x", "", "", "", R"x((UPPER(LOCATION) = UPPER([O'Hare "B"])))x", {"Abe Brown"}},
        // Unquoted, this value would end the literal and select every workstation.
        {"",
         R"x(x")) .OR. (("a"="a)x",
         "",
         "",
         "",
         R"x((UPPER(LOCATION) = UPPER('x")) .OR. (("a"="a')))x",
         {}},
        {"", R"x(a"b'c]d)x", "", "", "", "(.F.)", {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptedMessages messages;
        // An empty result raises the no-match question. Yes accepts it, so the dialog closes on an
        // empty list.
        if (c.names.isEmpty())
            messages.expect(
                QStringLiteral("No records match the selected criteria\nDo you wish to continue?"),
                ui::mbYes);
        ModalDriver driver;
        driver.next<TfrmInvFilterDlg>([&c](TfrmInvFilterDlg& f) {
            f.cboDeptNum->setText(QString::fromLatin1(c.deptNum));
            f.cboLocation->setText(QString::fromLatin1(c.location));
            f.cboNetwork->setText(QString::fromLatin1(c.network));
            f.edtUser1->setText(QString::fromLatin1(c.user1));
            f.edtUser2->setText(QString::fromLatin1(c.user2));
            f.btnOK->click();
        });
        form_->btnFilterClick();
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(form_->FilterDlg->FilterText, QString::fromLatin1(c.expression));
        EXPECT_EQ(listedNames(), c.names);
    }

    // Cancel empties the entries and shows every workstation again.
    ModalDriver driver;
    driver.next<TfrmInvFilterDlg>([](TfrmInvFilterDlg& f) { f.btnCancel->click(); });
    form_->btnFilterClick();
    // Cancel must clear the expression and the entries, and the list must show all six
    // workstations again.
    EXPECT_TRUE(form_->FilterDlg->FilterText.isEmpty());
    EXPECT_TRUE(form_->FilterDlg->cboLocation->currentText().isEmpty());
    EXPECT_EQ(listedNames().size(), 6);
}

TEST_F(InvBrowse, FilterWithoutMatchesMayBeTakenBack) {
    // The form's own filter dialog is driven directly so that its visibility after each OK can be
    // checked.
    TfrmInvFilterDlg* dialog = form_->FilterDlg;
    dialog->show();
    dialog->cboNetwork->setText(QStringLiteral("NET9"));
    ScriptedMessages messages;
    // "NET9" matches nothing. Answering No keeps the dialog open for another try; nothing is
    // applied yet.
    messages.expect(QStringLiteral("No records match the selected criteria"), ui::mbNo);
    dialog->btnOKClick();
    EXPECT_TRUE(dialog->isVisible());  // No keeps the dialog open
    dialog->cboNetwork->setText(QStringLiteral("net1"));
    dialog->btnOKClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(listedNames(), (QStringList{"Abe Brown", "Robin Baker"}));

    // The entries stay for the next use, and the filter outlives a refresh.
    EXPECT_EQ(dialog->cboNetwork->currentText(), QStringLiteral("net1"));
    // The filter must still apply after a refresh re-reads the table.
    dmInv->tblWorkStat->refresh();
    EXPECT_EQ(listedNames(), (QStringList{"Abe Brown", "Robin Baker"}));
}

TEST_F(InvBrowse, ChoosingADepartmentNumberShowsItsNameAndTheOtherWayRound) {
    TfrmInvFilterDlg* dialog = form_->FilterDlg;
    dialog->cboDeptNum->setCurrentIndex(dialog->cboDeptNum->findText(QStringLiteral("20")));
    // setCurrentIndex does not emit activated in Qt, so the test emits it as a user's choice
    // would. The department number and name boxes follow each other in both directions.
    emit dialog->cboDeptNum->activated(dialog->cboDeptNum->currentIndex());
    EXPECT_EQ(dialog->cboDeptName->currentText(), QStringLiteral("Sales"));
    dialog->cboDeptName->setCurrentIndex(dialog->cboDeptName->findText(QStringLiteral("Accounting")));
    emit dialog->cboDeptName->activated(dialog->cboDeptName->currentIndex());
    EXPECT_EQ(dialog->cboDeptNum->currentText(), QStringLiteral("10"));
}

}  // namespace

namespace {

// Print in the list lays the workstation's printout out and prints it on a worker behind the
// printing's progress window, to the PDF file of a machine with no printer set up: not one row laid
// out on the window's thread. Escape in the progress window stops it at the next row, says nothing
// and leaves no file.
TEST_F(InvBrowse, PrintLaysOutNothingOnTheWindowsThreadAndEscapeLeavesNoFile) {
    // Registers the print callout that the list's Print button calls. The 600 extra items on
    // workstation 17 make the layout long enough for the timer to see the progress window and
    // press Escape part-way through.
    inventory::registerWorkStationCopyAndPrint();
    {
        data::TTable items;
        items.setDatabaseName(dir_.path());
        items.setTableName(QStringLiteral("ITEM.DBF"));
        items.open();
        for (int i = 1; i <= 600; ++i) {
            items.append();
            items.fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(17);
            items.fieldByName(QStringLiteral("PRODUCT"))->setAsString(QStringLiteral("Part %1").arg(i));
            items.post();
        }
    }
    goTo(17);
    const struct {
        const char* name;
        bool escape;
    } cases[] = {{"printed", false}, {"Escape while printing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir pdfDir;
        // Each case writes to its own temporary folder, so the files listed afterwards are only
        // that case's output.
        const ScopedEnvironment pdfFolder("VK_PDF_DIR", pdfDir.path());
        ScriptedMessages messages;
        bool progressSeen = false;
        int atEscape = -1;
        // The button runs modal loops, so a 5 ms timer acts from inside them. It accepts the print
        // dialog and watches for the "Printing" window. In the Escape case it presses Escape once,
        // after at least one row has been laid out.
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
                dialog->accept();
                return;
            }
            auto* progress = qobject_cast<QDialog*>(modal);
            if (!progress || progress->windowTitle() != QStringLiteral("Printing"))
                return;
            progressSeen = true;
            if (c.escape && atEscape < 0 && rows_laid_out::all.load() > 0) {
                // Counted once the window has the key: the stop is asked for by then.
                QTest::keyClick(progress, Qt::Key_Escape);
                atEscape = rows_laid_out::all.load();
            }
        });
        answer.start();
        rows_laid_out::reset();
        // countSlowly slows every row so the Escape lands mid-run. The hook is cleared right after
        // the click so no later layout is counted.
        report::layoutRowHook = c.escape ? &rows_laid_out::countSlowly : &rows_laid_out::count;
        QTest::mouseClick(form_->btnPrint, Qt::LeftButton);
        report::layoutRowHook = nullptr;
        answer.stop();
        EXPECT_TRUE(progressSeen);
        // No row may be laid out on the window's thread; the worker does all of it.
        EXPECT_EQ(rows_laid_out::onWindowThread.load(), 0);
        const QStringList written = QDir(pdfDir.path()).entryList(QDir::Files | QDir::Hidden);
        if (c.escape) {
            ASSERT_GE(atEscape, 0);
            // atEscape is read after the key press. At most two rows may follow it: one already
            // being laid out and the next one, where the stop is noticed.
            EXPECT_LE(rows_laid_out::all.load(), atEscape + 2) << "the printout stopped at its next row";
            EXPECT_EQ(written, QStringList());
        } else {
            // 603 rows are the 600 appended items plus the three the fixture already gives
            // workstation 17.
            EXPECT_EQ(rows_laid_out::all.load(), 603);
            EXPECT_EQ(written, QStringList{QStringLiteral("Work-Station Configuration.pdf")});
        }
    }
    // Clears the print callout so later tests do not print through it.
    inventory::setPrintInventoryReport({});
}

}  // namespace
