// Quick statistics and the overdue count: which due dates count, and the wording for each count.

#include <gtest/gtest.h>

#include <QLabel>

#include "platform/data/apollo.h"
#include "platform/data/table.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_filter.h"
#include "purchasing/po_quick_stat.h"
#include "purchasing/po_stats.h"
#include "tests/purchasing/po_fixture.h"

namespace {

const QDate kToday(2026, 6, 15);

}  // namespace

TEST(POStats, CountsByDueDate) {
    pofixture::PurchasingDirectory dir;
    dir.addOrders({
        {"today", kToday, kToday, {}, "A", 1, ""},
        {"yesterday", kToday, kToday.addDays(-1), {}, "A", 1, ""},
        {"long ago", kToday, QDate(1980, 1, 1), {}, "A", 1, ""},
        {"too old to count", kToday, QDate(1979, 12, 31), {}, "A", 1, ""},
        {"tomorrow", kToday, kToday.addDays(1), {}, "A", 1, ""},
        {"next week", kToday, kToday.addDays(7), {}, "A", 1, ""},
        {"no due date", kToday, {}, {}, "A", 1, ""},
        {"received late", kToday, kToday.addDays(-9), kToday, "A", 1, ""},
    });
    pofixture::ModuleOnDirectory dm(dir);
    dm->apPurch->query(purchasing::openOrdersCondition());
    dm->tblPurch->last();
    const purchasing::POStats stats = purchasing::countPOStats(*dm->tblPurch, kToday);
    EXPECT_EQ(stats.open, 7);
    EXPECT_EQ(stats.overdue, 2);
    EXPECT_EQ(stats.dueToday, 1);
    EXPECT_EQ(stats.dueTomorrow, 1);
    EXPECT_FALSE(dm->tblPurch->bof() && dm->tblPurch->eof());
    EXPECT_EQ(dm->tblPurch->recNo(), dm->tblPurch->recordNumbers().value(0));  // back on the first
    EXPECT_FALSE(dm->tblPurch->controlsDisabled());

    purchasing::TfrmQuickStatPO dialog(nullptr, dm.get(), QDateTime(kToday, QTime(14, 5)));
    EXPECT_EQ(dialog.windowTitle(), "Quick Statistics as of 06/15/26  2:05 PM");
    EXPECT_EQ(dialog.Label1->text(), "There are  7  Purchase Orders open");
    EXPECT_EQ(dialog.Label2->text(), "There are  2  Purchase Orders overdue");
    EXPECT_EQ(dialog.Label3->text(), "There is  1  Purchase Order due today");
    EXPECT_EQ(dialog.Label4->text(), "There is  1  Purchase Order due tomorrow");
}

TEST(POStats, Wording) {
    EXPECT_EQ(purchasing::quickStatLines({}),
              QStringList({"There are  0  Purchase Orders open", "There are  0  Purchase Orders overdue",
                           "There are  0  Purchase Orders due today",
                           "There are  0  Purchase Orders due tomorrow"}));
    EXPECT_EQ(purchasing::overdueReminderText(0), "");
    EXPECT_EQ(purchasing::overdueReminderText(1), "There is 1 Purchase Order overdue.");
    EXPECT_EQ(purchasing::overdueReminderText(12), "There are 12 Purchase Orders overdue.");
}
