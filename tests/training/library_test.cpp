// The library: item status, the list with its search, edit, add and delete under record locks, and the
// item dialog's check-out, check-in, department lookups and rights; the Library command.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <memory>

#include "core/access_control.h"
#include "core/main_form.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"
#include "tests/training/tr_fixture.h"
#include "training/lib_browse.h"
#include "training/lib_detail.h"
#include "training/library_status.h"
#include "training/training_module.h"

namespace {

TAccessControl::Rights rightsWithLibrary(unsigned char level) {
    TAccessControl::Rights r{};
    r.fill(1);
    r[core::miLibrary] = level;
    return r;
}

QString text(const data::TTable& t, const char* field) {
    return t.fieldByName(QString::fromLatin1(field))->asString();
}

class Library : public ::testing::Test {
protected:
    void SetUp() override { makeList(1); }

    void makeList(unsigned char level) {
        list_.reset();
        access_ =
            std::make_unique<TAccessControl>(QStringLiteral("TECH1"), QString(), rightsWithLibrary(level));
        list_ = std::make_unique<TfrmLibBrowse>(access_.get(), nullptr, dir_.path());
    }
    // Positions the list on an item.
    void select(const char* upperItem) {
        ASSERT_TRUE(list_->tblLibrary.findKey({QString::fromLatin1(upperItem)}));
    }
    QString status() { return text(list_->tblLibrary, "STATUS"); }
    // A second user's cursor on the list's current item.
    std::unique_ptr<data::TTable> otherUserOnCurrent() {
        auto other = std::make_unique<data::TTable>();
        other->setDatabaseName(dir_.path());
        other->setTableName(QStringLiteral("LIBRARY.DBF"));
        other->open();
        other->gotoRecord(list_->tblLibrary.recNo());
        return other;
    }
    // Settles a borrower in the dialog's User box as leaving it after typing would.
    static void chooseUser(TfrmLibDetail& d, const QString& name) {
        d.cboUserEnter();
        d.cboUser->lineEdit()->setText(name);
        d.cboUser->validate();
    }

    trfixture::TrainingDirectory dir_;
    std::unique_ptr<TAccessControl> access_;
    std::unique_ptr<TfrmLibBrowse> list_;
};

}  // namespace

TEST(LibraryStatus, AnItemOutIsOverdueOnceItsDueDateHasPassed) {
    const QDate today(2026, 4, 10);
    const QDate march1(2026, 3, 1);
    const struct {
        QDate out, due;
        const char* expected;
    } cases[] = {
        {QDate(), QDate(), "IN"},
        {QDate(), QDate(2020, 1, 1), "IN"},       // returned: a due date left behind does not count
        {march1, QDate(2026, 3, 15), "OVERDUE"},  // due last month
        {march1, QDate(2026, 2, 15), "OVERDUE"},
        {march1, QDate(2026, 4, 9), "OVERDUE"},
        {march1, today, "OUT"},  // due today is not late yet
        {march1, QDate(2026, 5, 1), "OUT"},
        {march1, QDate(), "OUT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(training::libraryStatus(c.out, c.due, today), QString::fromLatin1(c.expected))
            << c.out.toString().toStdString() << " " << c.due.toString().toStdString();
}

TEST_F(Library, ListShowsEachItemsStatusInItemOrder) {
    const struct {
        const char* item;
        const char* status;
    } expected[] = {{"atlas", "IN"},
                    {"C++ Primer", "OVERDUE"},
                    {"Projector", "OUT"},
                    {"Router", "OUT"},
                    {"Scanner manual", "IN"}};
    data::TTable& t = list_->tblLibrary;
    t.first();
    for (const auto& e : expected) {
        ASSERT_FALSE(t.eof());
        EXPECT_EQ(text(t, "ITEM"), QString::fromLatin1(e.item));
        EXPECT_EQ(status(), QString::fromLatin1(e.status)) << e.item;
        t.next();
    }
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(list_->DBGrid1->tableModel()->columns(),
              QStringList({QStringLiteral("ITEM"), QStringLiteral("STATUS"), QStringLiteral("DUEDATE"),
                           QStringLiteral("USER")}));
    EXPECT_EQ(t.fieldByName(QStringLiteral("STATUS"))->displayLabel(), QStringLiteral("Status"));
}

TEST_F(Library, TypingPositionsOnTheNearestItemWhateverTheCase) {
    list_->DBGrid1->search()->type(QStringLiteral("s"));
    list_->DBGrid1->search()->type(QStringLiteral("c"));
    EXPECT_EQ(text(list_->tblLibrary, "ITEM"), QStringLiteral("Scanner manual"));
    list_->DBGrid1->search()->clear();
    list_->DBGrid1->search()->type(QStringLiteral("Q"));
    EXPECT_EQ(text(list_->tblLibrary, "ITEM"), QStringLiteral("Router"));  // first at or after "Q"
}

TEST_F(Library, ChoosingABorrowerChecksTheItemOut) {
    select("SCANNER MANUAL");
    ModalDriver driver;
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        EXPECT_FALSE(d.btnCheckIn->isEnabled());
        chooseUser(d, QStringLiteral("Smith, Ann"));
        EXPECT_TRUE(d.btnCheckIn->isEnabled());
        d.btnOK->click();
    });
    list_->btnEditClick();
    ASSERT_TRUE(driver.done());
    data::TTable& t = list_->tblLibrary;
    EXPECT_EQ(text(t, "ITEM"), QStringLiteral("Scanner manual"));
    EXPECT_EQ(text(t, "USER"), QStringLiteral("Smith, Ann"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("OUTDATE"))->asDate(), QDate::currentDate());
    EXPECT_TRUE(t.fieldByName(QStringLiteral("DUEDATE"))->isNull());
    EXPECT_EQ(text(t, "DEPT"), QStringLiteral("Accounting"));
    EXPECT_EQ(text(t, "DEPT_NUM"), QStringLiteral("10"));
    EXPECT_EQ(text(t, "LOCATION"), QStringLiteral("HQ"));
    EXPECT_EQ(text(t, "PHONE"), QStringLiteral("555-1000"));
    EXPECT_EQ(text(t, "PHONE_EXT"), QStringLiteral("12"));
    EXPECT_EQ(status(), QStringLiteral("OUT"));
}

TEST_F(Library, TheSameBorrowerAgainOrOneTypedByHandStampsNothing) {
    select("ROUTER");
    ModalDriver driver;
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        chooseUser(d, QStringLiteral("Smith, Ann"));  // unchanged
        emit d.cboUser->valueChosen(QStringLiteral("Smith, Ann"));
        d.btnOK->click();
    });
    list_->btnEditClick();
    EXPECT_EQ(list_->tblLibrary.fieldByName(QStringLiteral("OUTDATE"))->asDate(), QDate(2026, 3, 1));

    select("ATLAS");
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        chooseUser(d, QStringLiteral("Smith"));  // a prefix of a person is not that person
        d.btnOK->click();
    });
    list_->btnEditClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(text(list_->tblLibrary, "USER"), QStringLiteral("Smith"));
    EXPECT_TRUE(list_->tblLibrary.fieldByName(QStringLiteral("OUTDATE"))->isNull());
    EXPECT_TRUE(text(list_->tblLibrary, "DEPT").isEmpty());
    EXPECT_EQ(status(), QStringLiteral("IN"));
}

TEST_F(Library, CheckInEmptiesTheBorrowerDataAndKeepsTheName) {
    select("C++ PRIMER");
    for (const bool ok : {false, true}) {
        ModalDriver driver;
        driver.next<TfrmLibDetail>([ok](TfrmLibDetail& d) {
            EXPECT_TRUE(d.btnCheckIn->isEnabled());
            d.btnCheckIn->click();
            (ok ? d.btnOK : d.btnCancel)->click();
        });
        list_->btnEditClick();
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(status(), QString::fromLatin1(ok ? "IN" : "OVERDUE")) << ok;
    }
    data::TTable& t = list_->tblLibrary;
    EXPECT_EQ(text(t, "ITEM"), QStringLiteral("C++ Primer"));
    for (const char* f : {"USER", "DEPT", "L1"})
        EXPECT_TRUE(text(t, f).isEmpty()) << f;
    EXPECT_TRUE(t.fieldByName(QStringLiteral("DUEDATE"))->isNull());
}

TEST_F(Library, ADepartmentChosenFillsItsNumberAndTheOtherWayRound) {
    select("ATLAS");
    ModalDriver driver;
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        emit d.cboDept->valueChosen(QStringLiteral("Sales"));
        EXPECT_EQ(text(d.tblLibrary, "DEPT_NUM"), QStringLiteral("20"));
        emit d.cboDeptNum->valueChosen(QStringLiteral("10"));
        EXPECT_EQ(text(d.tblLibrary, "DEPT"), QStringLiteral("Accounting"));
        d.btnCancel->click();
    });
    list_->btnEditClick();
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(text(list_->tblLibrary, "DEPT").isEmpty());  // cancelled
}

TEST_F(Library, ALocationNotInTheListIsAddedOnlyWhenTheUserSaysSo) {
    select("ATLAS");
    for (const ui::MsgButton answer : {ui::mbNo, ui::mbYes}) {
        ModalDriver driver;
        driver.next<TfrmLibDetail>([answer](TfrmLibDetail& d) {
            ScriptedMessages messages;
            messages.expect(QStringLiteral("This Item is not part of you file"), answer);
            d.cboLocation->lineEdit()->setText(QStringLiteral("Moon Base"));
            d.cboLocation->validate();
            EXPECT_TRUE(messages.allAnswered());
            d.btnOK->click();
        });
        list_->btnEditClick();
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(dir_.count(QStringLiteral("LOCATION.DBF")), answer == ui::mbYes ? 4 : 3);
        EXPECT_EQ(text(list_->tblLibrary, "LOCATION"),
                  answer == ui::mbYes ? QStringLiteral("Moon Base") : QString());
    }
}

TEST_F(Library, ALocationAddedIsTheValueTheItemStores) {
    select("ATLAS");
    ModalDriver driver;
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("This Item is not part of you file"), ui::mbYes);
        d.cboLocation->lineEdit()->setText(QStringLiteral("Northern Warehouse 7"));  // 20 characters
        d.cboLocation->validate();
        d.btnOK->click();
    });
    list_->btnEditClick();
    EXPECT_TRUE(driver.done());
    // LOCATION.DBF holds 15 characters: the box takes no more, so both hold the same code.
    EXPECT_EQ(text(list_->tblLibrary, "LOCATION"), QStringLiteral("Northern Wareho"));
    data::TTable locations;
    locations.setDatabaseName(dir_.path());
    locations.setTableName(QStringLiteral("LOCATION.DBF"));
    locations.setIndexName(QStringLiteral("LOCATION"));
    locations.open();
    EXPECT_TRUE(locations.findKey({QStringLiteral("NORTHERN WAREHO")}));
}

TEST_F(Library, AddStoresANewItemOnlyAfterOK) {
    for (const bool ok : {false, true}) {
        ModalDriver driver;
        driver.next<TfrmLibDetail>([ok](TfrmLibDetail& d) {
            d.tblLibrary.fieldByName(QStringLiteral("ITEM"))->setAsString(QStringLiteral("Modem guide"));
            (ok ? d.btnOK : d.btnCancel)->click();
        });
        list_->btnAddClick();
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(dir_.count(QStringLiteral("LIBRARY.DBF")), ok ? 6 : 5);
    }
    EXPECT_EQ(text(list_->tblLibrary, "ITEM"), QStringLiteral("Modem guide"));
    EXPECT_EQ(status(), QStringLiteral("IN"));
}

TEST_F(Library, DeleteAsksAndALockedItemIsLeftAlone) {
    select("ROUTER");
    {
        auto other = otherUserOnCurrent();
        ASSERT_TRUE(other->tryEdit());
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Record is currently in use. Please try later.."))
            .expect(QStringLiteral("Record is currently in use. Please try later.."));
        list_->btnEditClick();
        list_->btnDeleteClick();
        EXPECT_TRUE(messages.allAnswered());
        other->cancel();
    }
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
        list_->btnDeleteClick();
    }
    EXPECT_EQ(dir_.count(QStringLiteral("LIBRARY.DBF")), 5);
    auto other = otherUserOnCurrent();
    ASSERT_TRUE(other->tryEdit());  // Cancel released the lock
    other->cancel();
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Delete record?"), ui::mbOK);
        list_->btnDeleteClick();
    }
    EXPECT_EQ(dir_.count(QStringLiteral("LIBRARY.DBF")), 4);
    EXPECT_EQ(text(list_->tblLibrary, "ITEM"), QStringLiteral("atlas"));  // back at the first item
}

TEST_F(Library, AReadOnlyUserOpensItemsButChangesNothing) {
    makeList(core::alReadOnly);
    EXPECT_FALSE(list_->btnAdd->isEnabled());
    EXPECT_FALSE(list_->btnDelete->isEnabled());
    list_->btnDeleteClick();  // nothing happens, nothing is asked
    select("C++ PRIMER");
    ModalDriver driver;
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        EXPECT_FALSE(d.btnOK->isEnabled());
        EXPECT_FALSE(d.pnlFields->isEnabled());
        EXPECT_FALSE(d.btnCheckIn->isEnabled());
        d.btnCheckInClick();
        d.btnOKClick();
        EXPECT_EQ(d.result(), 0);
        d.btnCancel->click();
    });
    list_->btnEditClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(status(), QStringLiteral("OVERDUE"));
    auto other = otherUserOnCurrent();
    EXPECT_TRUE(other->tryEdit());
    other->cancel();
}

TEST_F(Library, EditPastTheEndTakesTheLastItem) {
    list_->tblLibrary.last();
    list_->tblLibrary.next();
    ASSERT_TRUE(list_->tblLibrary.eof());
    ModalDriver driver;
    driver.next<TfrmLibDetail>([](TfrmLibDetail& d) {
        EXPECT_EQ(text(d.tblLibrary, "ITEM"), QStringLiteral("Scanner manual"));
        d.btnCancel->click();
    });
    list_->btnEditClick();
    EXPECT_TRUE(driver.done());
}

TEST(LibraryCommand, OpensOneListAndBringsItForward) {
    trfixture::TrainingDirectory dir;
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        core::MainFormCommands commands;
        commands.modules[core::miLibrary] = training::libraryModuleCommand();
        TfrmMainForm main(commands, [](TfrmMainForm*) {
            return std::make_unique<TAccessControl>(QStringLiteral("TECH1"), QString(), rightsWithLibrary(1));
        });
        main.show();
        main.FormActivate();
        main.sbtnLibraryClick();
        main.sbtnLibraryClick();
        ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
        EXPECT_TRUE(main.mdiArea()->subWindowList().first()->widget()->inherits("TfrmLibBrowse"));
    }
    QDir::setCurrent(before);
}
