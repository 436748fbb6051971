// The solutions knowledge base over a small data directory: the browser's type list and its
// narrowing to the work order's type, the typed search, copying a solution into the work order,
// adding the work order's resolution as a solution, deleting; the solution editor's required fields,
// rights, locks and new types; the item viewer; and the hooks that hand all of this to the
// work-order window and Define Tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "admin/define_context.h"
#include "core/access_control.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/item_viewer.h"
#include "helpdesk/solution_editor.h"
#include "helpdesk/solution_hooks.h"
#include "helpdesk/solutions.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "tests/helpdesk/hd_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using helpdesk::dmHD;
using helpdesk::TfrmItemViewer;
using helpdesk::TfrmNewSolution;
using helpdesk::TfrmSolutions;

namespace {

using Row = std::vector<std::pair<const char*, QVariant>>;

class Table {
public:
    Table(const QString& dir, const char* name) {
        table_.setDatabaseName(dir);
        table_.setTableName(QString::fromLatin1(name));
        table_.open();
    }
    void add(const Row& values) {
        table_.append();
        set(values);
        table_.post();
    }
    void setFirst(const Row& values) {
        table_.first();
        if (table_.eof())
            table_.append();
        else
            table_.edit();
        set(values);
        table_.post();
    }
    QStringList values(const char* field) {
        QStringList out;
        for (table_.first(); !table_.eof(); table_.next())
            out << table_.fieldByName(QString::fromLatin1(field))->asString().trimmed();
        return out;
    }
    data::TTable& table() { return table_; }

private:
    void set(const Row& values) {
        for (const auto& [name, value] : values)
            table_.fieldByName(QString::fromLatin1(name))->setValue(value);
    }
    data::TTable table_;
};

QString field(data::TTable* t, const char* name) {
    return t->fieldByName(QString::fromLatin1(name))->asString().trimmed();
}

QStringList comboItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void typeInto(QWidget* edit, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->selectAll();
    QTest::keyClicks(edit, text);
}

class Solutions : public ::testing::Test {
protected:
    void SetUp() override {
        Table types(path(), "TASKTYPE.DBF");
        for (const char* t : {"Hardware", "Software", "Network", "Printing"})
            types.add({{"TYPE", t}});
        Table solutions(path(), "SOLUTION.DBF");
        solutions.add({{"SUMMARY", "Printer offline"},
                       {"TYPE", "Hardware"},
                       {"DETAIL", "Power cycle the printer\r\nCheck the cable\r\n"}});
        solutions.add({{"SUMMARY", "Install driver"}, {"TYPE", "Software"}, {"DETAIL", "Run setup"}});
        solutions.add({{"SUMMARY", "Printer jams"}, {"TYPE", "Hardware"}, {"DETAIL", "Open the tray"}});
        solutions.add({{"SUMMARY", "Reset password"}, {"TYPE", "Software"}, {"DETAIL", ""}});
        solutions.add({{"SUMMARY", "Monitor flickers"}, {"TYPE", "Hardware"}, {"DETAIL", "Reseat cable"}});
        solutions.add({{"SUMMARY", "Toner low"}, {"TYPE", "Printing"}, {"DETAIL", "Order toner"}});
        Table orders(path(), "TASKS.DBF");
        orders.add(
            {{"WO_NUM", 500}, {"TASK", "Printer dead"}, {"TYPE", "Hardware"}, {"NOTE", "Checked power"}});
        orders.add(
            {{"WO_NUM", 501}, {"TASK", "Port down"}, {"TYPE", "Network"}, {"NOTE", "Replaced switch port"}});
        Table items(path(), "ITEM.DBF");
        items.add({{"WS_NUM", 17},
                   {"PRODUCT", "LaserJet 4"},
                   {"SER_NUM", "SN-1"},
                   {"PUR_DAT", QDate(2026, 3, 2)},
                   {"MISCTEXT1", "TAG-9"},
                   {"NOTE", "On loan"}});
        Table(path(), "USERFLDS.DBF").setFirst({{"ITEM1", "Asset Tag"}});

        dm_ = std::make_unique<helpdesk::TdmHD>(nullptr, path());
        dmHD = dm_.get();
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dm_.reset();
        admin::defineTablesHooks() = {};
        admin::defineContext() = {};
        TfrmHDDetail::showSolutions = nullptr;
        TfrmHDDetail::showItemViewer = nullptr;
    }

    QString path() const { return dir_.path(); }
    void onOrder(int woNum) { ASSERT_TRUE(dmHD->tblTasks->findKey({woNum})); }
    std::unique_ptr<TfrmSolutions> browser(int woNum) {
        onOrder(woNum);
        return std::make_unique<TfrmSolutions>(nullptr, field(dmHD->tblTasks, "TASK"));
    }
    QStringList stored(const char* table, const char* name) { return Table(path(), table).values(name); }

    hdfixture::HelpDeskDirectory dir_;
    std::unique_ptr<helpdesk::TdmHD> dm_;
};

// ---------------------------------------------------------------- the browser

TEST_F(Solutions, OpensOnTheWorkOrdersTypeOrOnAllWhenThatTypeHasNoSolutions) {
    struct Case {
        int woNum;
        const char* selected;
        int listed;
    };
    for (const Case& c : {Case{500, "Hardware", 3}, Case{501, "ALL", 6}}) {
        auto w = browser(c.woNum);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Solutions to Work Orders"));
        // "ALL", then the types in the order the summaries meet them.
        EXPECT_EQ(comboItems(w->cboTypes), QStringList({"ALL", "Software", "Hardware", "Printing"}));
        EXPECT_EQ(w->cboTypes->currentText(), QString::fromLatin1(c.selected)) << c.woNum;
        EXPECT_EQ(w->tblSolutions->recordCount(), c.listed) << c.woNum;
    }
}

TEST_F(Solutions, ChoosingATypeNarrowsTheListAndAllWidensIt) {
    auto w = browser(501);
    ASSERT_TRUE(w->selectType(QStringLiteral("Software")));
    w->cboTypesChange();
    EXPECT_EQ(w->tblSolutions->recordCount(), 2);
    for (w->tblSolutions->first(); !w->tblSolutions->eof(); w->tblSolutions->next())
        EXPECT_EQ(field(w->tblSolutions, "TYPE"), QStringLiteral("Software"));
    w->cboTypes->setCurrentIndex(0);
    w->cboTypesChange();
    EXPECT_EQ(w->tblSolutions->recordCount(), 6);
}

TEST_F(Solutions, AQuoteInATypeCannotChangeTheCondition) {
    Table(path(), "SOLUTION.DBF").add({{"SUMMARY", "Odd one"}, {"TYPE", "Say \"hi\" or ') .OR. .T."}});
    auto w = browser(501);
    ASSERT_TRUE(w->selectType(QStringLiteral("Say \"hi\" or ') .OR. .T.")));
    w->cboTypesChange();
    EXPECT_EQ(w->tblSolutions->recordCount(), 1);
    EXPECT_EQ(field(w->tblSolutions, "SUMMARY"), QStringLiteral("Odd one"));
}

TEST_F(Solutions, TypingOnTheListFindsTheSummaryAndAPauseStartsANewSearch) {
    auto w = browser(501);
    w->DBGrid1->setFocus();
    QTest::keyClicks(w->DBGrid1, QStringLiteral("pri"));
    EXPECT_EQ(field(w->tblSolutions, "SUMMARY"), QStringLiteral("Printer jams"));
    // Two ticks without typing forget the text: "m" is a new search, not "PRIM".
    w->DBGrid1->search()->tick();
    w->DBGrid1->search()->tick();
    QTest::keyClicks(w->DBGrid1, QStringLiteral("m"));
    EXPECT_EQ(field(w->tblSolutions, "SUMMARY"), QStringLiteral("Monitor flickers"));
    // One tick after typing keeps it.
    w->DBGrid1->search()->tick();
    QTest::keyClicks(w->DBGrid1, QStringLiteral("o"));
    EXPECT_EQ(w->DBGrid1->search()->searchText(), QStringLiteral("mo"));
}

TEST_F(Solutions, CopyToWorkOrderReplacesTheSummaryAndAppendsTheDetailLines) {
    auto w = browser(500);
    ASSERT_TRUE(w->tblSolutions->findKey({QStringLiteral("PRINTER OFFLINE")}));
    w->BitBtn1Click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(dmHD->tblTasks->state(), data::TDataSetState::dsEdit);
    EXPECT_EQ(field(dmHD->tblTasks, "TASK"), QStringLiteral("Printer offline"));
    EXPECT_EQ(dmHD->tblTasks->fieldByName(QStringLiteral("NOTE"))->asString(),
              QStringLiteral("Checked power\r\nPower cycle the printer\r\nCheck the cable\r\n"));
    dmHD->tblTasks->cancel();
}

TEST_F(Solutions, CopyToWorkOrderLockedElsewhereSaysSoAndChangesNothing) {
    data::TTable other;
    other.setDatabaseName(path());
    other.setTableName(QStringLiteral("TASKS.DBF"));
    other.open();
    other.setIndexName(QStringLiteral("WO_NUM"));
    ASSERT_TRUE(other.findKey({500}));
    other.edit();
    auto w = browser(500);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use"));
    w->BitBtn1Click();
    EXPECT_NE(w->result(), QDialog::Accepted);
    EXPECT_EQ(field(dmHD->tblTasks, "TASK"), QStringLiteral("Printer dead"));
    other.cancel();
}

TEST_F(Solutions, AddingFromTheBrowserStartsWithTheResolutionAndShowsTheNewSolution) {
    auto w = browser(501);  // Network: no solutions yet, so the list shows all of them
    ModalDriver driver;
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Work Order Solution"));
        EXPECT_EQ(e.EditSummary->text(), QStringLiteral("Port down"));
        EXPECT_EQ(e.cboType->text(), QStringLiteral("Network"));
        EXPECT_EQ(e.DBMemo1->memoText(), QStringLiteral("Replaced switch port"));
        e.btnOK->click();
    });
    w->BitBtn2Click();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(w->cboTypes->currentText(), QStringLiteral("Network"));
    EXPECT_EQ(w->tblSolutions->recordCount(), 1);
    EXPECT_EQ(field(w->tblSolutions, "SUMMARY"), QStringLiteral("Port down"));
    EXPECT_EQ(w->tblSolutions->recNo(), 7u);
    EXPECT_EQ(stored("SOLUTION.DBF", "SUMMARY").size(), 7);
}

TEST_F(Solutions, CancellingAnAddLeavesNoRecordAndTheListWhereItWas) {
    auto w = browser(500);
    ASSERT_TRUE(w->tblSolutions->findKey({QStringLiteral("PRINTER JAMS")}));
    ModalDriver driver;
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) { e.BitBtn2->click(); });
    w->BitBtn2Click();
    EXPECT_EQ(field(w->tblSolutions, "SUMMARY"), QStringLiteral("Printer jams"));
    EXPECT_EQ(stored("SOLUTION.DBF", "SUMMARY").size(), 6);
}

TEST_F(Solutions, CtrlDeleteAsksAndDeletingATypesLastSolutionShowsAll) {
    auto w = browser(500);
    ASSERT_TRUE(w->selectType(QStringLiteral("Printing")));
    w->cboTypesChange();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(stored("SOLUTION.DBF", "SUMMARY").size(), 6);

    messages.expect(QStringLiteral("Delete record?"), ui::mbOK);
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_FALSE(stored("SOLUTION.DBF", "SUMMARY").contains(QStringLiteral("Toner low")));
    EXPECT_EQ(w->cboTypes->currentText(), QStringLiteral("ALL"));
    EXPECT_EQ(comboItems(w->cboTypes), QStringList({"ALL", "Software", "Hardware"}));
    EXPECT_EQ(w->tblSolutions->recordCount(), 5);
}

// ---------------------------------------------------------------- the editor

TEST(SolutionRights, TheBetterOfAdministrationAndHelpDeskRules) {
    struct Case {
        int administration, helpDesk, level;
    };
    for (const Case& c :
         {Case{1, 2, 1}, Case{3, 2, 2}, Case{2, 3, 2}, Case{2, 1, 1}, Case{0, 2, 1}, Case{3, 4, 3}})
        EXPECT_EQ(helpdesk::solutionAccessLevel({c.administration, c.helpDesk}), c.level)
            << c.administration << "/" << c.helpDesk;
}

TEST_F(Solutions, EditingSavesAndReleasesTheLockAndReadOnlyCannotSave) {
    ModalDriver driver;
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        EXPECT_TRUE(e.btnOK->isEnabled());
        EXPECT_EQ(e.EditSummary->text(), QStringLiteral("Install driver"));
        typeInto(e.EditSummary, QStringLiteral("Install the driver"));
        e.btnOK->click();
    });
    EXPECT_TRUE(helpdesk::EditSolution(nullptr, 2, {1, 2}, path()));
    EXPECT_TRUE(stored("SOLUTION.DBF", "SUMMARY").contains(QStringLiteral("Install the driver")));
    Table check(path(), "SOLUTION.DBF");
    ASSERT_TRUE(check.table().gotoRecord(2));
    EXPECT_TRUE(check.table().tryEdit());  // the editor let go of it
    check.table().cancel();

    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        EXPECT_FALSE(e.btnOK->isEnabled());
        EXPECT_FALSE(e.Panel1->isEnabled());
        e.BitBtn2->click();
    });
    EXPECT_FALSE(helpdesk::EditSolution(nullptr, 2, {3, 2}, path()));
    EXPECT_TRUE(driver.done());
}

TEST_F(Solutions, ASolutionInUseIsNotOpened) {
    Table other(path(), "SOLUTION.DBF");
    ASSERT_TRUE(other.table().gotoRecord(3));
    other.table().edit();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Record is currently in use. Please try later.."));
    EXPECT_FALSE(helpdesk::EditSolution(nullptr, 3, {1, 1}, path()));
    other.table().cancel();
}

TEST_F(Solutions, OkRefusesAnEmptyTypeOrSummary) {
    ModalDriver driver;
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Type is a required field"));
    messages.expect(QStringLiteral("Summary is a required field"));
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        e.btnOK->click();
        EXPECT_TRUE(e.isVisible());
        typeInto(e.cboType->lineEdit(), QStringLiteral("Software"));
        e.btnOK->click();
        EXPECT_TRUE(e.isVisible());
        typeInto(e.EditSummary, QStringLiteral("Clear the cache"));
        e.btnOK->click();
    });
    // Define Tables adds with neither summary nor type; the detail stays empty then.
    EXPECT_EQ(helpdesk::AddSolution(nullptr, {}, {}, path()), 7u);
    EXPECT_TRUE(messages.allAnswered());
    Table check(path(), "SOLUTION.DBF");
    ASSERT_TRUE(check.table().gotoRecord(7));
    EXPECT_EQ(field(&check.table(), "TYPE"), QStringLiteral("Software"));
    EXPECT_EQ(field(&check.table(), "SUMMARY"), QStringLiteral("Clear the cache"));
    EXPECT_TRUE(field(&check.table(), "DETAIL").isEmpty());
}

TEST_F(Solutions, ANewTypeIsAddedOnYesAndNotAskedAboutOnCancel) {
    ModalDriver driver;
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        e.cboType->setFocus();
        typeInto(e.cboType->lineEdit(), QStringLiteral("Telephony"));
        e.BitBtn2->click();  // Cancel: no question about the typed type
    });
    EXPECT_EQ(helpdesk::AddSolution(nullptr, QStringLiteral("Dial tone"), {}, path()), 0u);
    EXPECT_FALSE(stored("TASKTYPE.DBF", "TYPE").contains(QStringLiteral("Telephony")));

    ScriptedMessages messages;
    // No: the typed type stays in the box to be corrected, and nothing is added.
    messages.expect(QStringLiteral("This Item is not part of your file"), ui::mbNo);
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        QApplication::setActiveWindow(&e);
        e.cboType->setFocus();
        typeInto(e.cboType->lineEdit(), QStringLiteral("Telephony"));
        e.EditSummary->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(e.cboType->text(), QStringLiteral("Telephony"));
        e.BitBtn2->click();
    });
    EXPECT_EQ(helpdesk::AddSolution(nullptr, QStringLiteral("Dial tone"), {}, path()), 0u);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_FALSE(stored("TASKTYPE.DBF", "TYPE").contains(QStringLiteral("Telephony")));

    messages.expect(QStringLiteral("This Item is not part of your file"), ui::mbYes);
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        e.cboType->setFocus();
        typeInto(e.cboType->lineEdit(), QStringLiteral("Telephony"));
        e.btnOK->click();
    });
    EXPECT_GT(helpdesk::AddSolution(nullptr, QStringLiteral("Dial tone"), {}, path()), 0u);
    EXPECT_TRUE(stored("TASKTYPE.DBF", "TYPE").contains(QStringLiteral("Telephony")));
    EXPECT_TRUE(stored("SOLUTION.DBF", "TYPE").contains(QStringLiteral("Telephony")));
}

// ---------------------------------------------------------------- the item viewer

TEST_F(Solutions, ItemViewerShowsTheCurrentItemReadOnlyWithFreshCaptions) {
    dmHD->tblWSItem->first();
    // Captions changed after the data module read them are read again when the viewer shows.
    Table(path(), "USERFLDS.DBF").setFirst({{"ITEM1", "Asset No."}});
    ModalDriver driver;
    driver.next<TfrmItemViewer>([](TfrmItemViewer& v) {
        EXPECT_EQ(v.windowTitle(), QStringLiteral("Item Informtion"));
        EXPECT_FALSE(v.pnlItem->isEnabled());
        EXPECT_EQ(v.editFor(QStringLiteral("PRODUCT"))->text(), QStringLiteral("LaserJet 4"));
        EXPECT_EQ(v.editFor(QStringLiteral("SER_NUM"))->text().trimmed(), QStringLiteral("SN-1"));
        EXPECT_EQ(v.editFor(QStringLiteral("PUR_DAT"))->text(), QStringLiteral("03/02/26"));
        EXPECT_EQ(v.editFor(QStringLiteral("MISCTEXT1"))->text().trimmed(), QStringLiteral("TAG-9"));
        EXPECT_EQ(v.lblUser.size(), 6);
        EXPECT_EQ(v.lblUser[0]->text().trimmed(), QStringLiteral("Asset No."));
        EXPECT_EQ(v.dbmNote->memoText(), QStringLiteral("On loan"));
        v.btnOK->click();
    });
    helpdesk::ShowItemViewer(nullptr);
    EXPECT_TRUE(driver.done());
}

// ---------------------------------------------------------------- hooks

TEST_F(Solutions, TheWorkOrderWindowCopiesASolutionThroughItsSolutionsButton) {
    helpdesk::registerSolutions();
    const TAccessControl access(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"),
                                TAccessControl::Rights{1, 1, 1, 1, 1, 1, 1, 1});
    onOrder(500);
    dmHD->tblTasks->edit();
    QPointer<TfrmHDDetail> detail = OpenHDDetail(nullptr, &access);
    ModalDriver driver;
    driver.next<TfrmSolutions>([](TfrmSolutions& w) {
        ASSERT_TRUE(w.tblSolutions->findKey({QStringLiteral("MONITOR FLICKERS")}));
        w.BitBtn1->click();
    });
    detail->btnSolutionsClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(detail->dbeTask->text().trimmed(), QStringLiteral("Monitor flickers"));
    detail->btnSaveClick();
    EXPECT_TRUE(stored("TASKS.DBF", "TASK").contains(QStringLiteral("Monitor flickers")));
    if (detail)
        detail->close();
}

TEST_F(Solutions, TheBrowserFromTheWorkOrderWindowFollowsTheBetterOfTheTwoRights) {
    helpdesk::registerSolutions();
    struct Case {
        int administration, helpDesk;
        bool changes;
    };
    // Help desk at Login-ID Only edits work orders; the browser then goes by the Administration right.
    for (const Case& c : {Case{2, 4, false}, Case{1, 4, true}, Case{2, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.administration << "/" << c.helpDesk);
        TAccessControl::Rights rights{1, 1, 1, 1, 1, 1, 1, 1};
        rights[core::miAdministration] = static_cast<unsigned char>(c.administration);
        rights[core::miHelpdesk] = static_cast<unsigned char>(c.helpDesk);
        const TAccessControl access(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"), rights);
        onOrder(500);
        dmHD->tblTasks->edit();
        QPointer<TfrmHDDetail> detail = OpenHDDetail(nullptr, &access);
        ASSERT_TRUE(detail->btnSolutions->isEnabled());
        ModalDriver driver;
        ScriptedMessages messages;
        if (c.changes)
            messages.expect(QStringLiteral("Delete record?"), ui::mbCancel);
        driver.next<TfrmSolutions>([&c](TfrmSolutions& w) {
            EXPECT_EQ(w.BitBtn2->isEnabled(), c.changes);
            QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            w.BitBtn3->click();
        });
        detail->btnSolutionsClick();
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(stored("SOLUTION.DBF", "SUMMARY").size(), 6);
        detail->btnCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Solutions, DefineTablesEditsWithItsSessionsRightsAndDirectory) {
    helpdesk::registerSolutions();
    auto& context = admin::defineContext();
    context.dataDirectory = path();
    context.rights[core::miAdministration] = 3;
    context.rights[core::miHelpdesk] = 2;
    ModalDriver driver;
    driver.next<TfrmNewSolution>([](TfrmNewSolution& e) {
        EXPECT_FALSE(e.btnOK->isEnabled());
        e.BitBtn2->click();
    });
    EXPECT_FALSE(admin::defineTablesHooks().EditSolution(nullptr, 1));
    EXPECT_TRUE(driver.done());
}

}  // namespace
