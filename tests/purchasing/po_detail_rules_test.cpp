// The purchase-order window's rules on real tables, without the window: renumbering with the lines,
// what a line command's lock test stores, what Cancel puts back, and storing under the numbering lock.

#include <gtest/gtest.h>

#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_detail_rules.h"
#include "tests/purchasing/po_fixture.h"
#include "tests/support/scripted_messages.h"

using pofixture::ModuleOnDirectory;
using pofixture::PurchasingDirectory;
using purchasing::PODetailRules;

namespace {

class PODetailRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.addOrders({{"1001", QDate(2026, 1, 1), {}, {}, "Acme", 0, ""},
                       {"1003", QDate(2026, 1, 2), {}, {}, "Acme", 0, ""}});
        dir.addLines({{"1001", "Monitor", 2, 100}, {"1001", "Paper", 5, 3}, {"1003", "Cable", 1, 5}});
        dm = std::make_unique<ModuleOnDirectory>(dir);
    }
    // The order located and locked, as the list's Edit leaves it, and the rules opened on it.
    std::unique_ptr<PODetailRules> editOrder(const QString& number, bool readOnly = false) {
        data::TTable* purch = (*dm)->tblPurch;
        purch->setIndexName("PONUM");
        EXPECT_TRUE(purch->findKey({number}));
        purch->edit();
        auto rules = std::make_unique<PODetailRules>(*dm->get(), readOnly, nullptr);
        rules->open();
        return rules;
    }

    PurchasingDirectory dir;
    std::unique_ptr<ModuleOnDirectory> dm;
};

TEST_F(PODetailRulesTest, ALineCommandAfterRenumberingIsUndoneToOneConsistentOrder) {
    auto rules = editOrder("1001");
    EXPECT_EQ(rules->NumberAtOpen, "1001");
    ASSERT_EQ(rules->changeNumber("1500"), PODetailRules::NumberChange::Changed);
    EXPECT_EQ(dir.lineCount("1500"), 2);
    ASSERT_TRUE(rules->lockForLines());  // stores the header: the order is "1500" on disk now
    EXPECT_EQ(dir.orders().front().ponum, "1500");
    data::TTable* lines = (*dm)->tblPOItem;
    lines->first();
    lines->deleteRecord();
    rules->LinesChanged = true;
    rules->cancel();
    ASSERT_EQ(dir.orders().size(), 2u);
    const pofixture::StoredOrder order = dir.orders().front();
    EXPECT_EQ(order.ponum, "1001");
    EXPECT_EQ(dir.lineCount("1001"), 1);
    EXPECT_EQ(dir.lineCount("1500"), 0);
    EXPECT_NEAR(order.subtotal, dir.lineAmount("1001"), 0.005);
    EXPECT_NEAR(order.total, order.subtotal, 0.005);
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsBrowse);
}

TEST_F(PODetailRulesTest, ANumberTakenSinceIsRefusedWhenStored) {
    auto rules = editOrder("1003");
    ASSERT_EQ(rules->changeNumber("2000"), PODetailRules::NumberChange::Changed);
    dir.addOrders({{"2000", QDate(2026, 2, 1), {}, {}, "Other", 0, ""}});
    {
        ScriptedMessages messages;
        messages.expect("That PO Number is already in use").expect("That PO Number is already in use");
        EXPECT_FALSE(rules->store());
        EXPECT_FALSE(rules->lockForLines());
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsEdit);  // nothing stored, still held
    rules->cancel();
    EXPECT_EQ(dir.lineCount("1003"), 1);
    EXPECT_EQ(dir.orders()[1].ponum, "1003");
}

TEST_F(PODetailRulesTest, ReadOnlyRulesWriteNothing) {
    auto rules = editOrder("1001", true);
    EXPECT_TRUE(rules->lockForLines());
    EXPECT_TRUE(rules->store());
    rules->LinesChanged = true;
    rules->cancel();
    EXPECT_EQ((*dm)->tblPurch->state(), data::TDataSetState::dsBrowse);
    EXPECT_DOUBLE_EQ(dir.orders().front().subtotal, 0);  // not totalled again
}

}  // namespace
