// The purchase-order list: its views, the commands on the current order with their locks, Find, and
// the once-per-login overdue reminder.

#include <gtest/gtest.h>

#include <QDir>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "core/access_control.h"
#include "core/main_form.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_combo.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_browse.h"
#include "purchasing/po_detail_opener.h"
#include "purchasing/po_filter.h"
#include "purchasing/po_filter_dlg.h"
#include "purchasing/po_module.h"
#include "tests/purchasing/po_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"

using data::TDataSetState;

namespace {

const QDate kToday = QDate::currentDate();

std::unique_ptr<TAccessControl> login(unsigned char purchasingRight = core::alFullAccess) {
    TAccessControl::Rights rights;
    rights.fill(core::alFullAccess);
    rights[core::miPurchasing] = purchasingRight;
    return std::make_unique<TAccessControl>("BOB", "Bob", rights);
}

// Records what the order window would have been given.
struct OpenerSpy {
    OpenerSpy() {
        previous = purchasing::setPODetailOpener([this](TfrmPOBrowse* list) {
            data::TTable* purch = list->module()->tblPurch;
            states.push_back(purch->state());
            numbers.push_back(purch->fieldByName("PONUM")->asString());
            if (fail)
                throw std::runtime_error("the order window failed");
            if (cancelAtOnce)
                purch->cancel();
        });
    }
    ~OpenerSpy() { purchasing::setPODetailOpener(previous); }
    purchasing::PODetailOpener previous;
    std::vector<TDataSetState> states;
    QStringList numbers;
    bool fail = false;
    bool cancelAtOnce = true;
};

QStringList headers(const TfrmPOBrowse& list) {
    QStringList out;
    const ui::TableModel* model = list.DBGrid1->tableModel();
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Another user's cursor on PURCHASE.DBF.
class OtherUser {
public:
    explicit OtherUser(const QString& directory) {
        table_.setDatabaseName(directory);
        table_.setTableName("PURCHASE.DBF");
        table_.setIndexName("PONUM");
        table_.open();
    }
    bool lock(const QString& ponum) { return table_.findKey({ponum.toUpper()}) && table_.tryEdit(); }
    void release() { table_.cancel(); }

private:
    data::TTable table_;
};

}  // namespace

class POBrowse : public ::testing::Test {
protected:
    void SetUp() override {
        dir.addOrders({
            {"101", QDate(2026, 1, 10), kToday.addDays(-3), {}, "Acme", 10, "Bob Smith"},
            {"102", QDate(2026, 3, 10), kToday.addDays(-1), {}, "Zenith", 20, "Carol"},
            {"103", QDate(2026, 2, 10), {}, {}, "Acme", 30, ""},
            {"90", QDate(2025, 5, 1), kToday.addDays(-40), QDate(2025, 6, 1), "Acme", 40, ""},
            {"91", QDate(2025, 4, 1), {}, QDate(2025, 7, 1), "Zenith", 50, ""},
        });
        dir.addLines({{"101", "Disk", 1, 10}, {"90", "Cable", 4, 10}});
        dm = std::make_unique<pofixture::ModuleOnDirectory>(dir);
    }

    QStringList listed() { return currentNumbers(*(*dm)->tblPurch); }
    static QStringList currentNumbers(data::TTable& t) {
        QStringList out;
        for (quint32 recno : t.recordNumbers())
            out << t.recordValues(recno).value(t.fieldByName("PONUM")->index()).toString();
        return out;
    }

    pofixture::PurchasingDirectory dir;
    std::unique_ptr<pofixture::ModuleOnDirectory> dm;
};

TEST_F(POBrowse, ViewsSetCaptionColumnsAndOrder) {
    TfrmPOBrowse list(nullptr);
    struct Case {
        QRadioButton* button;
        QString caption;
        QStringList headers;
        QStringList numbers;
        bool quickStat;
    } cases[] = {
        {list.rbClosed,
         "Received Purchase Orders",
         {"Received", "P.O. #", "Date", "Vendor", "Total", "Attn.", "Comment"},
         {"91", "90"},
         false},
        {list.rbAll,
         "All Purchase Orders",
         {"P.O. #", "Date", "Received", "Vendor", "Total", "Attn.", "Comment"},
         {"102", "103", "101", "90", "91"},
         false},
        {list.rbOpen,
         "Open Purchase Orders",
         {"P.O. #", "Date", "Due", "Vendor", "Total", "Attn.", "Comment"},
         {"102", "103", "101"},
         true},
    };
    EXPECT_EQ(list.windowTitle(), "Open Purchase Orders");
    EXPECT_EQ(listed(), QStringList({"102", "103", "101"}));
    for (const Case& c : cases) {
        c.button->click();
        EXPECT_EQ(list.windowTitle(), c.caption);
        EXPECT_EQ(headers(list), c.headers) << c.caption.toStdString();
        EXPECT_EQ(listed(), c.numbers) << c.caption.toStdString();
        EXPECT_EQ(list.btnQuickStat->isVisibleTo(&list), c.quickStat) << c.caption.toStdString();
        EXPECT_EQ((*dm)->tblPurch->fieldByName("PONUM")->asString(), c.numbers.first());
    }
}

TEST_F(POBrowse, CriteriaStayAcrossViewChanges) {
    TfrmPOBrowse list(nullptr);
    list.FilterDialog->cboVendor->setText("acme");
    list.FilterDialog->BtnOKClick();
    EXPECT_EQ(listed(), QStringList({"103", "101"}));
    list.rbClosed->click();
    EXPECT_EQ(listed(), QStringList({"90"}));
    EXPECT_EQ((*dm)->tblPurch->query(),
              purchasing::receivedOrdersCondition() + R"(.AND. (UPPER(VENDOR) = UPPER("acme ")))");
    list.FilterDialog->show();
    list.FilterDialog->btnCancelClick();
    EXPECT_EQ(listed(), QStringList({"91", "90"}));  // every received order again
}

TEST_F(POBrowse, AnEmptyListOffersNothingButAdd) {
    ScriptedMessages messages;  // any message fails the test
    OpenerSpy opener;
    TfrmPOBrowse list(nullptr);
    list.FilterDialog->editPONUM->setText("nothing");
    list.FilterDialog->show();
    messages.expect("No records match", ui::mbYes);
    list.FilterDialog->BtnOKClick();
    ASSERT_TRUE((*dm)->tblPurch->isEmpty());

    list.btnEdit->click();
    list.btnDelete->click();
    list.btnFind->click();
    list.btnPrint->click();
    EXPECT_TRUE(opener.states.empty());
    list.btnAdd->click();
    ASSERT_EQ(opener.states.size(), 1u);
    EXPECT_EQ(opener.states[0], TDataSetState::dsInsert);
    EXPECT_EQ(dir.orderCount(), 5);
}

TEST_F(POBrowse, EditLocksTheOrderOrSaysItIsInUse) {
    OpenerSpy opener;
    opener.cancelAtOnce = false;
    TfrmPOBrowse list(nullptr);
    OtherUser other(dir.path());
    ASSERT_TRUE(other.lock("102"));
    {
        ScriptedMessages messages;
        messages.expect("Record is currently in use. Please try later..");
        list.btnEdit->click();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_TRUE(opener.states.empty());
    EXPECT_EQ((*dm)->tblPurch->state(), TDataSetState::dsBrowse);
    other.release();

    list.btnEdit->click();
    ASSERT_EQ(opener.numbers, QStringList{"102"});
    EXPECT_EQ(opener.states[0], TDataSetState::dsEdit);
    EXPECT_FALSE(other.lock("102"));  // held until the order window posts or cancels
    (*dm)->tblPurch->cancel();
    EXPECT_TRUE(other.lock("102"));
    other.release();

    opener.fail = true;
    ScriptedMessages messages;
    messages.expect("the order window failed");
    list.btnEdit->click();
    EXPECT_EQ((*dm)->tblPurch->state(), TDataSetState::dsBrowse);
    EXPECT_TRUE(other.lock("102"));  // the failed opening let go of the lock
}

TEST_F(POBrowse, WithoutAnOrderWindowNothingIsLockedOrAdded) {
    const purchasing::PODetailOpener previous = purchasing::setPODetailOpener({});
    TfrmPOBrowse list(nullptr);
    list.btnEdit->click();
    list.btnAdd->click();
    EXPECT_EQ((*dm)->tblPurch->state(), TDataSetState::dsBrowse);
    EXPECT_EQ(dir.orderCount(), 5);
    purchasing::setPODetailOpener(previous);
}

TEST_F(POBrowse, DeleteTakesTheOrderWithItsLinesOrLeavesItUnlocked) {
    TfrmPOBrowse list(nullptr);
    list.rbAll->click();
    (*dm)->tblPurch->last();   // order 91
    (*dm)->tblPurch->prior();  // order 90, with a line
    OtherUser other(dir.path());
    {
        ScriptedMessages messages;
        messages.expect("Delete record?", ui::mbCancel);
        list.btnDelete->click();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(dir.orderCount(), 5);
    EXPECT_EQ((*dm)->tblPurch->state(), TDataSetState::dsBrowse);
    ASSERT_TRUE(other.lock("90"));  // the declined delete let go of the lock
    {
        ScriptedMessages messages;
        messages.expect("Record is currently in use");
        list.btnDelete->click();
    }
    other.release();
    EXPECT_EQ(dir.orderCount(), 5);
    {
        ScriptedMessages messages;
        messages.expect("Delete record?", ui::mbOK);
        list.btnDelete->click();
    }
    EXPECT_EQ(dir.orderCount(), 4);
    EXPECT_EQ(dir.lineCount("90"), 0);
    EXPECT_EQ(dir.lineCount("101"), 1);
    EXPECT_TRUE(other.lock("91"));
}

TEST_F(POBrowse, FindOpensTheOrderFound) {
    OpenerSpy opener;
    TfrmPOBrowse list(nullptr);
    ModalDriver driver;
    driver.next<QInputDialog>([](QInputDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Purchase Order Find");
        EXPECT_EQ(d.labelText(), "Purchase Order to find:");
        d.setTextValue("10");
        d.accept();
    });
    ScriptedMessages messages;
    messages.expect("PO Number 10 not found");
    list.btnFind->click();
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(opener.numbers.isEmpty());
    EXPECT_EQ((*dm)->tblPurch->fieldByName("PONUM")->asString(), "102");  // where the list stood
    EXPECT_EQ((*dm)->tblPurch->indexName(), "PODATE");

    driver.next<QInputDialog>([](QInputDialog& d) {
        d.setTextValue("101");
        d.accept();
    });
    list.btnFind->click();
    EXPECT_EQ(opener.numbers, QStringList{"101"});
    EXPECT_EQ(opener.states, std::vector<TDataSetState>{TDataSetState::dsEdit});
    EXPECT_EQ((*dm)->tblPurch->indexName(), "PODATE");

    driver.next<QInputDialog>([](QInputDialog& d) { d.reject(); });
    list.btnFind->click();
    EXPECT_EQ(opener.numbers.size(), 1);
}

TEST_F(POBrowse, OverdueReminderOncePerLogin) {
    dir.setConfig("PO_OVERDUE", true);
    (*dm)->tblConfig->refresh();
    auto access = login();
    ScriptedMessages messages;
    {
        TfrmPOBrowse first(access.get());
        EXPECT_TRUE(first.Timer1->isActive());
        EXPECT_EQ(first.Timer1->interval(), 500);
        messages.expect("There are 2 Purchase Orders overdue.");  // 101 and 102; 90 is received
        first.Timer1Timer();
        EXPECT_FALSE(first.Timer1->isActive());
        EXPECT_TRUE(messages.allAnswered());
    }
    TfrmPOBrowse again(access.get());
    again.Timer1Timer();  // nothing more in this login

    auto nextLogin = login();
    dir.setConfig("PO_OVERDUE", false);
    TfrmPOBrowse off(nextLogin.get());
    off.Timer1Timer();
}

TEST_F(POBrowse, ReadOnlyRightLeavesEditOnly) {
    auto access = login(core::alReadOnly);
    TfrmPOBrowse list(access.get());
    list.show();
    EXPECT_FALSE(list.btnAdd->isEnabled());
    EXPECT_FALSE(list.btnDelete->isEnabled());
    EXPECT_TRUE(list.btnEdit->isEnabled());
    list.hide();
}

TEST(PurchasingModuleCommand, FindsTheListByItsClassName) {
    const core::ModuleCommand command = purchasing::purchasingModuleCommand();
    EXPECT_EQ(command.browseClass, "TfrmPOBrowse");
    EXPECT_EQ(command.detailClass, "TfrmPODetail");
    EXPECT_TRUE(command.ensureDataModule && command.createBrowse && command.refreshBrowsingTables);
    command.refreshBrowsingTables();  // no module yet: nothing to do
}

TEST(PurchasingModuleCommand, MainWindowOpensOneListOnTheDataDirectory) {
    pofixture::PurchasingDirectory dir;
    dir.addOrders({{"7", QDate(2026, 1, 5), {}, {}, "Acme", 1, ""}});
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));  // the program runs in its data directory
    {
        core::MainFormCommands commands;
        commands.modules[core::miPurchasing] = purchasing::purchasingModuleCommand();
        TfrmMainForm form(std::move(commands), [](TfrmMainForm*) { return login(); });
        form.FormActivate();
        form.sbtnPOClick();
        ASSERT_NE(purchasing::dmPO, nullptr);
        auto* list = qobject_cast<TfrmPOBrowse*>(form.findChildOfClass("TfrmPOBrowse"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->windowTitle(), "Open Purchase Orders");
        EXPECT_EQ(purchasing::dmPO->tblPurch->recordCount(), 1);
        form.sbtnPOClick();  // brought forward, not made again
        EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);

        dir.addOrders({{"8", QDate(2026, 1, 6), {}, {}, "Acme", 1, ""}});
        form.show();
        form.Timer1Timer();  // the ten-second refresh of a visible list
        EXPECT_EQ(purchasing::dmPO->tblPurch->recordCount(), 2);
        form.mdiArea()->closeAllSubWindows();
    }
    purchasing::freePurchasingDataModule();
    EXPECT_EQ(purchasing::dmPO, nullptr);
    QDir::setCurrent(before);
}
