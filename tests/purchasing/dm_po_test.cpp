// The purchasing data module: the amounts of an order and the deletion of an order with its lines.

#include <gtest/gtest.h>

#include <QFile>

#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_match.h"
#include "tests/purchasing/po_fixture.h"

using pofixture::ModuleOnDirectory;
using pofixture::PurchasingDirectory;

namespace {

double value(data::TTable* table, const char* field) {
    return table->fieldByName(QString::fromLatin1(field))->asFloat();
}

void restrictLines(purchasing::TdmPO* dm, const QString& ponum) {
    dm->apPOItem->query(purchasing::wholeValueMatch(QStringLiteral("PONUM"), ponum));
}

}  // namespace

TEST(PurchasingAmounts, RoundedAsOrdersAreWritten) {
    struct Case {
        int qty;
        double price;
        double extended;
    } cases[] = {{3, 19.999, 60.00}, {0, 12.5, 0}, {7, 0.333, 2.33}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(purchasing::extendedAmount(c.qty, c.price), c.extended) << c.qty << " x " << c.price;
    EXPECT_DOUBLE_EQ(purchasing::taxAmount(100.0, 8.25), 8.25);
    EXPECT_DOUBLE_EQ(purchasing::taxAmount(19.99, 7.5), 1.50);
    EXPECT_DOUBLE_EQ(purchasing::taxAmount(50, 0), 0);
}

TEST(PurchasingDataModule, TotalFollowsSubtotalRateAndShipping) {
    PurchasingDirectory dir;
    dir.addOrders({{"100", QDate(2026, 1, 5), {}, {}, "ACME", 0, ""}});
    ModuleOnDirectory dm(dir);
    data::TTable* purch = dm->tblPurch;
    purch->first();
    purch->edit();
    purch->fieldByName("SUBTOTAL")->setAsFloat(100);
    purch->fieldByName("PO_TAXRATE")->setAsFloat(8.25);
    purch->fieldByName("SHIPRATE")->setAsFloat(5);
    EXPECT_DOUBLE_EQ(value(purch, "TOTAL"), 113.25);
    purch->post();
    EXPECT_DOUBLE_EQ(value(purch, "TAXAMT"), 8.25);
    EXPECT_DOUBLE_EQ(value(purch, "TOTAL"), 113.25);
}

TEST(PurchasingDataModule, LinesKeepTheSubtotalOfTheirOrder) {
    PurchasingDirectory dir;
    dir.addOrders({{"7", QDate(2026, 1, 5), {}, {}, "ACME", 0, ""}});
    dir.addLines({{"7", "Disk", 3, 19.999}, {"77", "Cable", 10, 1.0}});
    ModuleOnDirectory dm(dir);
    dm->tblPurch->first();
    restrictLines(dm.get(), "7");
    dm->tblPOItem->first();
    EXPECT_DOUBLE_EQ(value(dm->tblPOItem, "EXTENDED"), 60.00);

    dm->tblPOItem->append();
    dm->tblPOItem->fieldByName("PONUM")->setAsString("7");
    dm->tblPOItem->fieldByName("PRODUCT")->setAsString("Mouse");
    dm->tblPOItem->fieldByName("QTY")->setAsInteger(2);
    dm->tblPOItem->fieldByName("PRICE")->setAsFloat(12.50);
    dm->tblPOItem->post();                                          // the other order's line does not count
    EXPECT_EQ(dm->tblPurch->state(), data::TDataSetState::dsEdit);  // the order is locked for its new total
    EXPECT_DOUBLE_EQ(value(dm->tblPurch, "SUBTOTAL"), 85.00);
    EXPECT_DOUBLE_EQ(value(dm->tblPurch, "TOTAL"), 85.00);
    EXPECT_EQ(dm->tblPOItem->fieldByName("PRODUCT")->asString(), "Mouse");  // position kept

    dm->tblPOItem->first();  // "Disk" by the PRODUCT tag
    dm->tblPOItem->deleteRecord();
    EXPECT_DOUBLE_EQ(value(dm->tblPurch, "SUBTOTAL"), 25.00);
    dm->tblPurch->post();
}

TEST(PurchasingDataModule, DeletingAnOrderTakesExactlyItsLines) {
    PurchasingDirectory dir;
    dir.addOrders({{"12", QDate(2026, 1, 5), {}, {}, "A", 0, ""},
                   {"123", QDate(2026, 1, 6), {}, {}, "B", 0, ""},
                   {"ab1", QDate(2026, 1, 7), {}, {}, "C", 0, ""}});
    dir.addLines({{"12", "P1", 1, 1},
                  {"12", "P2", 1, 1},
                  {"123", "P3", 1, 1},
                  {"AB1", "P4", 1, 1},
                  {"Ab1", "P5", 1, 1},
                  {"AB12", "P6", 1, 1}});
    {
        ModuleOnDirectory dm(dir);
        restrictLines(dm.get(), "123");  // what the order window would have set
        data::TTable* purch = dm->tblPurch;
        purch->setIndexName("PONUM");
        ASSERT_TRUE(purch->findKey({"12"}));
        purch->deleteRecord();
        ASSERT_TRUE(purch->findKey({"AB1"}));
        purch->deleteRecord();
        EXPECT_EQ(dm->tblPOItem->query(), purchasing::wholeValueMatch("PONUM", "123"));
        EXPECT_EQ(dm->tblPOItem->recordCount(), 1);
    }
    EXPECT_EQ(dir.orderCount(), 1);
    EXPECT_EQ(dir.lineCount("12"), 0);
    EXPECT_EQ(dir.lineCount("AB1") + dir.lineCount("Ab1"), 0);
    EXPECT_EQ(dir.lineCount("123"), 1);
    EXPECT_EQ(dir.lineCount("AB12"), 1);
}

TEST(PurchasingDataModule, AMissingTableStopsTheCreation) {
    PurchasingDirectory dir;
    ASSERT_TRUE(QFile::remove(dir.file("LASTPO.DBF")));
    EXPECT_THROW(purchasing::TdmPO(nullptr, dir.path()), std::exception);
}
