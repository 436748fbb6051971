// The line editor, receiving lines into the unassigned equipment, and order numbering.

#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/ui/lookup_combo.h"

#include "core/access_control.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_item_editor.h"
#include "purchasing/po_match.h"
#include "purchasing/po_numbering.h"
#include "purchasing/po_receive.h"
#include "tests/purchasing/po_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

using pofixture::ModuleOnDirectory;
using pofixture::PurchasingDirectory;
using purchasing::TfrmPOItemEditor;

namespace {

data::TField* field(data::TTable* t, const char* name) {
    return t->fieldByName(QString::fromLatin1(name));
}

// Replaces the product catalogue's picker for a test.
class FakePicker {
public:
    explicit FakePicker(QString answer) {
        previous_ =
            purchasing::setProductPicker([this, answer](QWidget*, QString& name, const QString& vendor) {
                vendors.append(vendor);
                name = answer;
                return !answer.isEmpty();
            });
    }
    ~FakePicker() { purchasing::setProductPicker(previous_); }
    QStringList vendors;

private:
    purchasing::ProductPicker previous_;
};

int countAt999999(const PurchasingDirectory& dir, const QString& ponum) {
    int n = 0;
    for (const pofixture::StoredItem& item : dir.items())
        n += item.wsNum == 999999 && item.poNum == ponum ? 1 : 0;
    return n;
}

}  // namespace

class POItemEditor : public ::testing::Test {
protected:
    void SetUp() override {
        dir.addOrders({{"500", QDate(2026, 5, 1), {}, {}, "Acme", 0, ""}});
        dir.addProducts(
            {{"Monitor 19", "Monitor", "Viewco", "V-19", 149.5}, {"Keyboard", "Input", "Keyco", "K-1", 20}});
        dir.addCountedLines({{"500", "Monitor 19", 5, 149.5, "Monitor", 0, 0}});
        dm = std::make_unique<ModuleOnDirectory>(dir);
        (*dm)->tblPurch->first();
        (*dm)->apPOItem->query(purchasing::wholeValueMatch("PONUM", "500"));
        (*dm)->tblPOItem->first();
    }
    data::TTable* line() const { return (*dm)->tblPOItem; }

    PurchasingDirectory dir;
    std::unique_ptr<ModuleOnDirectory> dm;
};

TEST_F(POItemEditor, ReceivingOffersTheNewlyReceivedUnits) {
    struct Case {
        const char* name;
        QString type;
        int startRecd, startCreated;  // the line as stored
        int recd;                     // typed into Received
        int offered;                  // 0: no question
        ui::MsgButton answer;
        int items, created;
    } cases[] = {
        {"two received, yes", "Monitor", 0, 0, 2, 2, ui::mbYes, 2, 2},
        {"two received, no", "Monitor", 0, 0, 2, 2, ui::mbNo, 0, 0},
        {"later five after two made", "Monitor", 2, 2, 5, 3, ui::mbYes, 3, 5},
        {"declined before: all offered again", "Monitor", 2, 0, 3, 3, ui::mbYes, 3, 3},
        {"supplies never", "supplies", 0, 0, 4, 0, ui::mbNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurchasingDirectory d;
        d.addOrders({{"7", QDate(2026, 5, 1), {}, {}, "Acme", 0, ""}});
        d.addCountedLines({{"7", "Monitor 19", 5, 10, c.type, c.startRecd, c.startCreated}});
        const int before = countAt999999(d, "7");
        ModuleOnDirectory m(d);
        m->tblPurch->first();
        m->apPOItem->query(purchasing::wholeValueMatch("PONUM", "7"));
        m->tblPOItem->first();
        ScriptedMessages messages;
        if (c.offered > 0) {
            messages.expect(
                QStringLiteral("Do you want to create %1 Items in Unassigned Equipment").arg(c.offered),
                c.answer);
            if (c.answer == ui::mbYes)
                messages.expect(
                    QStringLiteral("%1 Items have been received to unassigned equipment").arg(c.items));
        }
        TfrmPOItemEditor editor(nullptr, m.get());
        m->tblPOItem->edit();
        field(m->tblPOItem, "RECD")->setAsInteger(c.recd);
        editor.btnOKClick();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(m->tblPOItem->state(), data::TDataSetState::dsBrowse);
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(countAt999999(d, "7") - before, c.items);
        EXPECT_EQ(field(m->tblPOItem, "CREATED")->asInteger(), c.created);
        EXPECT_EQ(field(m->tblPOItem, "RECD")->asInteger(), c.recd);
    }
}

TEST_F(POItemEditor, CreatedItemsCarryTheOrderAndLine) {
    ScriptedMessages messages;
    messages.expect("Do you want to create 2", ui::mbYes).expect("2 Items have been received");
    TfrmPOItemEditor editor(nullptr, dm->get());
    line()->edit();
    field(line(), "RECD")->setAsInteger(2);
    editor.btnOKClick();
    int found = 0;
    for (const pofixture::StoredItem& item : dir.items()) {
        if (item.poNum != "500")
            continue;
        ++found;
        EXPECT_EQ(item.product, "Monitor 19");
        EXPECT_EQ(item.wsNum, 999999);
        EXPECT_EQ(item.vendor, "Acme");
        EXPECT_DOUBLE_EQ(item.price, 149.5);
    }
    EXPECT_EQ(found, 2);
}

TEST_F(POItemEditor, CountRulesRestoreTheFieldAndKeepTheEditorOpen) {
    struct Case {
        const char* name;
        int recd, created;  // stored
        const char* change;
        int value;
        const char* message;
        const char* restored;
        int restoredValue;
        int recdTyped;          // -1: Received not typed
        const char* alsoShown;  // the later rule the restored value still breaks, if any
    } cases[] = {
        {"received above quantity", 0, 0, "RECD", 6, "Received cannot be greater than Quantity", "RECD", 0,
         -1, nullptr},
        // Below CREATED with Received at most Quantity: Received is below CREATED as well.
        {"quantity below created", 2, 2, "QTY", 1, "Quantity cannot not be lower", "QTY", 5, 1,
         "Received cannot not be lower"},
        {"received below created", 3, 3, "RECD", 1, "Received cannot not be lower", "RECD", 3, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line()->edit();
        field(line(), "RECD")->setAsInteger(c.recd);
        field(line(), "CREATED")->setAsInteger(c.created);
        line()->post();
        const int itemsBefore = int(dir.items().size());
        TfrmPOItemEditor editor(nullptr, dm->get());
        ScriptedMessages messages;
        messages.expect(c.message);
        if (c.alsoShown)
            messages.expect(c.alsoShown);
        line()->edit();
        field(line(), c.change)->setAsInteger(c.value);
        if (c.recdTyped >= 0)
            field(line(), "RECD")->setAsInteger(c.recdTyped);
        editor.btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_NE(editor.result(), QDialog::Accepted);
        EXPECT_EQ(line()->state(), data::TDataSetState::dsEdit);
        EXPECT_EQ(field(line(), c.restored)->asInteger(), c.restoredValue);
        EXPECT_EQ(int(dir.items().size()), itemsBefore);
        editor.reject();  // the close box: the changes and the lock go
        EXPECT_EQ(line()->state(), data::TDataSetState::dsBrowse);
    }
}

TEST_F(POItemEditor, EveryFailingCountRuleRestoresItsFieldInTurn) {
    line()->edit();
    field(line(), "RECD")->setAsInteger(3);
    field(line(), "CREATED")->setAsInteger(3);
    line()->post();
    struct Case {
        const char* name;
        int qty, recd;  // typed
        std::vector<const char*> messages;
    } cases[] = {
        {"received above quantity, quantity below created",
         2,
         4,
         {"Received cannot be greater than Quantity", "Quantity cannot not be lower"}},
        {"quantity and received below created",
         2,
         1,
         {"Quantity cannot not be lower", "Received cannot not be lower"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmPOItemEditor editor(nullptr, dm->get());
        line()->edit();
        field(line(), "QTY")->setAsInteger(c.qty);
        field(line(), "RECD")->setAsInteger(c.recd);
        ScriptedMessages messages;
        for (const char* m : c.messages)
            messages.expect(m);
        editor.btnOKClick();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(field(line(), "QTY")->asInteger(), 5);
        EXPECT_EQ(field(line(), "RECD")->asInteger(), 3);
        EXPECT_EQ(line()->state(), data::TDataSetState::dsEdit);  // nothing stored, the editor stays
        editor.reject();
    }
}

TEST_F(POItemEditor, AnotherProductResetsCountsAndMeetsTheCreatedRule) {
    line()->edit();
    field(line(), "RECD")->setAsInteger(2);
    field(line(), "CREATED")->setAsInteger(2);
    line()->post();
    TfrmPOItemEditor editor(nullptr, dm->get());
    editor.dcboPRODUCT->setText("Keyboard");
    editor.dcboPRODUCTChange();
    editor.dcboPRODUCTExit();
    EXPECT_EQ(field(line(), "QTY")->asInteger(), 1);
    EXPECT_EQ(field(line(), "RECD")->asInteger(), 0);
    EXPECT_EQ(field(line(), "PART_NUM")->asString(), "K-1");
    EXPECT_DOUBLE_EQ(field(line(), "PRICE")->asFloat(), 20);
    ScriptedMessages messages;
    messages.expect("Quantity cannot not be lower than number already created in inventory");
    messages.expect("Received cannot not be lower than number already created in inventory");
    editor.btnOKClick();
    EXPECT_EQ(field(line(), "QTY")->asInteger(), 5);
    EXPECT_EQ(field(line(), "RECD")->asInteger(), 2);
    editor.btnCancelClick();
    EXPECT_EQ(field(line(), "PRODUCT")->asString(), "Monitor 19");
}

TEST_F(POItemEditor, ProductNotInCatalogueLeavesTheOtherFields) {
    TfrmPOItemEditor editor(nullptr, dm->get());
    editor.dcboPRODUCT->setText("Nothing like it");
    editor.dcboPRODUCTChange();
    editor.dcboPRODUCTExit();
    EXPECT_EQ(field(line(), "QTY")->asInteger(), 5);
    EXPECT_EQ(field(line(), "PART_NUM")->asString(), "");
    editor.btnCancelClick();
}

TEST_F(POItemEditor, AddPicksTheProductFirst) {
    {
        FakePicker picker("");  // nothing picked
        EXPECT_FALSE(purchasing::AddPOItem(nullptr, "500", "Acme"));
        EXPECT_EQ(picker.vendors, QStringList{"Acme"});
        EXPECT_EQ(dir.lineCount("500"), 1);
    }
    FakePicker picker("Keyboard");
    ModalDriver driver;
    driver.next<TfrmPOItemEditor>([](TfrmPOItemEditor& e) {
        EXPECT_EQ(field(purchasing::dmPO->tblPOItem, "QTY")->asInteger(), 1);
        EXPECT_EQ(field(purchasing::dmPO->tblPOItem, "RECD")->asInteger(), 0);
        EXPECT_DOUBLE_EQ(field(purchasing::dmPO->tblPOItem, "PRICE")->asFloat(), 20);
        EXPECT_EQ(field(purchasing::dmPO->tblPOItem, "TYPE")->asString(), "Input");
        e.btnOK->click();
    });
    EXPECT_TRUE(purchasing::AddPOItem(nullptr, "500", "Acme"));
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(dir.lineCount("500"), 2);

    driver.next<TfrmPOItemEditor>([](TfrmPOItemEditor& e) { e.btnCancel->click(); });
    EXPECT_FALSE(purchasing::AddPOItem(nullptr, "500", "Acme"));
    EXPECT_EQ(dir.lineCount("500"), 2);
}

TEST_F(POItemEditor, ReadOnlyUserCanOnlyCancel) {
    TAccessControl::Rights rights;
    rights.fill(core::alFullAccess);
    rights[core::miPurchasing] = core::alReadOnly;
    TAccessControl access("BOB", "Bob", rights);
    TfrmPOItemEditor editor(nullptr, dm->get(), &access);
    editor.show();
    EXPECT_FALSE(editor.btnOK->isEnabled());
    EXPECT_FALSE(editor.pnlFields->isEnabled());
    EXPECT_TRUE(editor.btnCancel->isEnabled());
    editor.reject();
}

TEST(POReceiving, EachLineBecomesItsMissingUnits) {
    PurchasingDirectory dir;
    dir.addOrders({{"900", QDate(2026, 4, 2), {}, {}, "Zenith", 0, ""}});
    dir.addCountedLines({{"900", "Monitor", 2, 100, "Monitor", 0, 0},
                         {"900", "Paper", 5, 3, "Supplies", 0, 0},
                         {"900", "Disk", 3, 50, "Disk", 1, 1},
                         {"9000", "Other order", 4, 1, "Disk", 0, 0}});
    ModuleOnDirectory dm(dir);
    dm->tblPurch->first();
    dm->apPOItem->query(purchasing::wholeValueMatch("PONUM", "900"));
    const purchasing::ReceiveOutcome outcome = purchasing::receiveOrderLines(*dm.get());
    EXPECT_EQ(outcome.created, 4);
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(countAt999999(dir, "900"), 4);
    EXPECT_EQ(countAt999999(dir, "9000"), 0);
    for (dm->tblPOItem->first(); !dm->tblPOItem->eof(); dm->tblPOItem->next()) {
        const QString product = field(dm->tblPOItem, "PRODUCT")->asString();
        const bool supplies = product == "Paper";
        EXPECT_EQ(field(dm->tblPOItem, "CREATED")->asInteger(),
                  supplies ? 0 : field(dm->tblPOItem, "QTY")->asInteger())
            << product.toStdString();
        EXPECT_EQ(field(dm->tblPOItem, "RECD")->asInteger(),
                  supplies ? 0 : field(dm->tblPOItem, "QTY")->asInteger())
            << product.toStdString();
    }
    // Again: nothing is missing any more.
    EXPECT_EQ(purchasing::receiveOrderLines(*dm.get()).created, 0);
    EXPECT_EQ(countAt999999(dir, "900"), 4);
}

TEST(POReceiving, LockedLineStopsBeforeAnyItemIsWritten) {
    PurchasingDirectory dir;
    dir.addOrders({{"901", QDate(2026, 4, 2), {}, {}, "Zenith", 0, ""}});
    dir.addCountedLines({{"901", "Monitor", 2, 100, "Monitor", 0, 0}});
    ModuleOnDirectory dm(dir);
    dm->tblPurch->first();
    dm->apPOItem->query(purchasing::wholeValueMatch("PONUM", "901"));
    data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
    data::TTable other;
    other.setDatabaseName(dir.path());
    other.setTableName("POITEM.DBF");
    other.open();
    other.first();
    ASSERT_TRUE(other.tryEdit());
    const purchasing::ReceiveOutcome outcome = purchasing::receiveOrderLines(*dm.get());
    EXPECT_EQ(outcome.created, 0);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(countAt999999(dir, "901"), 0);
    other.cancel();
    EXPECT_EQ(purchasing::receiveOrderLines(*dm.get()).created, 2);
}

TEST(PONumbering, NextFreeNumberSkipsTakenNumbersAndStoresIt) {
    PurchasingDirectory dir;
    dir.setLastPO(1000);
    dir.addOrders(
        {{"1001", QDate(2026, 1, 1), {}, {}, "", 0, ""}, {"1003", QDate(2026, 1, 1), {}, {}, "", 0, ""}});
    ModuleOnDirectory dm(dir);
    EXPECT_EQ(purchasing::NextFreePONumber(*dm.get()), 1002);
    EXPECT_EQ(dir.lastPO(), 1002);
    EXPECT_EQ(purchasing::NextFreePONumber(*dm.get()), 1004);
    EXPECT_EQ(dir.lastPO(), 1004);
}

TEST(PONumbering, LockedCounterGivesZeroAndKeepsItsValue) {
    PurchasingDirectory dir;
    dir.setLastPO(41);
    ModuleOnDirectory dm(dir);
    data::TApolloEnv env{data::TApolloEnv::Settings{true, true, false}};
    data::TTable other;
    other.setDatabaseName(dir.path());
    other.setTableName("LASTPO.DBF");
    other.open();
    other.first();
    ASSERT_TRUE(other.tryEdit());
    {
        ScriptedMessages messages;
        // The box comes only after this window let go of the record.
        messages.expect("LastPO.DBF is currently in use, try later...");
        EXPECT_EQ(purchasing::NextFreePONumber(*dm.get()), 0);
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_NE(dm->tblLastPO->state(), data::TDataSetState::dsEdit);
    other.cancel();
    EXPECT_EQ(dir.lastPO(), 41);
    EXPECT_EQ(purchasing::NextFreePONumber(*dm.get()), 42);
}

TEST(PONumbering, TypedNumberIsFreeUnlessAnotherOrderHasItInAnyCase) {
    PurchasingDirectory dir;
    dir.addOrders(
        {{"123", QDate(2026, 1, 1), {}, {}, "", 0, ""}, {"ab7", QDate(2026, 1, 2), {}, {}, "", 0, ""}});
    ModuleOnDirectory dm(dir);
    dm->tblPurch->setIndexName("PONUM");
    dm->tblPurch->first();  // order 123
    ASSERT_EQ(field(dm->tblPurch, "PONUM")->asString(), "123");
    struct Case {
        const char* number;
        bool free;
    } cases[] = {{"12", true}, {"1234", true}, {"123", true} /* its own */, {"AB7", false}, {"ab7", false}};
    for (const Case& c : cases)
        EXPECT_EQ(purchasing::PONumberAvailable(*dm.get(), c.number), c.free) << c.number;
    dm->tblPurch->append();  // a new order: every stored number is another order's
    EXPECT_FALSE(purchasing::PONumberAvailable(*dm.get(), "123"));
    dm->tblPurch->cancel();
}
