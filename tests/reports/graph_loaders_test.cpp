// The loaders over fixture tables: fields kept, conversions, the inventory walk and filters.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "platform/xbase/table.h"
#include "reports/graph_loaders.h"
#include "tests/reports/graph_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/support/scripted_messages.h"

using namespace reports;

namespace {

class GraphLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "1"},
                                 {"DEPT_NUM", "acct"},
                                 {"LOCATION", "Floor 1"},
                                 {"NETWORK", "lan"},
                                 {"BUS", "pci"},
                                 {"CPU", "486"},
                                 {"AUDIT_DATE", "20260315"}});
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "2"}, {"DEPT_NUM", "SALES"}, {"BUS", "ISA"}});  // no items
        fx_.add("WORKSTAT.DBF", {{"WS_NUM", "3"}, {"DEPT_NUM", "HR"}});
        fx_.add("ITEM.DBF", {{"WS_NUM", "3"}, {"TYPE", "Software"}, {"PUR_PRI", "5.50"}});
        fx_.add("ITEM.DBF", {{"WS_NUM", "1"}, {"TYPE", "software"}, {"PUR_PRI", "10.25"}});
        fx_.add("ITEM.DBF", {{"WS_NUM", "1"}, {"TYPE", "Monitor"}});
        fx_.add("ITEM.DBF", {{"WS_NUM", "3"}, {"TYPE", "Printer"}, {"PUR_PRI", "99"}});
    }
    GraphFixture fx_;
    GraphDataSet data_;
};

TEST(GraphConversions, StoredTextDatesAndAmounts) {
    EXPECT_EQ(graphText("Pci  x", 3), "PCI");
    EXPECT_EQ(graphText("   ", 8), "   ");
    struct DateCase {
        const char* stored;
        bool empty;
    };
    for (auto c : {DateCase{"20260315", false}, DateCase{"        ", true}, DateCase{"2026    ", true},
                   DateCase{"20260230", true}, DateCase{"2026ab15", true}, DateCase{"", true}})
        EXPECT_EQ(graphDate(c.stored).empty(), c.empty) << c.stored;
    EXPECT_EQ(graphDate("19991231").year(), 1999);
    EXPECT_EQ(graphDate("20260315").dtos(), "20260315");
    EXPECT_EQ(graphAmount("     12.50"), 12.5);
    EXPECT_EQ(graphAmount("          "), 0);
    EXPECT_EQ(graphAmount("  1x"), 0);
}

TEST(GraphConversions, AmountsReadAPointUnderACommaLocale) {
    test::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.active()) << test::CommaDecimalLocale::missing();
    EXPECT_EQ(graphAmount("   2148.50"), 2148.5);
    EXPECT_EQ(graphAmount("     -0.25"), -0.25);
    EXPECT_EQ(graphAmount("    2148,5"), 0);
}

TEST_F(GraphLoaders, InventoryLabelsEachItemWithItsWorkstation) {
    LoadInventoryData(data_, nullptr);
    EXPECT_EQ(data_.LoadedDataSet, "INVENTORY");
    EXPECT_EQ(data_.LoadedModule, 0);
    ASSERT_EQ(data_.PrimaryRecords.size(), 3u);
    const auto& ws = std::get<WorkstationGraphRecord>(data_.PrimaryRecords[0]);
    EXPECT_EQ(ws.BUS.substr(0, 3), "PCI");
    EXPECT_EQ(ws.AUDIT_DATE.dtos(), "20260315");
    ASSERT_EQ(data_.ItemRecords.size(), 4u);
    // Workstation by workstation: the two of workstation 1, then the two of workstation 3.
    EXPECT_EQ(data_.ItemRecords[0].DEPT_NUM.substr(0, 4), "ACCT");
    EXPECT_EQ(data_.ItemRecords[0].LOCATION.substr(0, 7), "FLOOR 1");
    EXPECT_EQ(data_.ItemRecords[1].DEPT_NUM.substr(0, 4), "ACCT");
    EXPECT_EQ(data_.ItemRecords[1].PUR_PRI, 0);
    EXPECT_EQ(data_.ItemRecords[2].DEPT_NUM.substr(0, 2), "HR");
    EXPECT_EQ(data_.ItemRecords[3].DEPT_NUM.substr(0, 2), "HR");
}

TEST_F(GraphLoaders, InventoryFilterAppliesToItemsOnly) {
    LoadInventoryData(data_, nullptr, QStringLiteral("UPPER(TYPE) = \"SOFTWARE\""));
    EXPECT_EQ(data_.PrimaryRecords.size(), 3u);
    ASSERT_EQ(data_.ItemRecords.size(), 2u);
    EXPECT_EQ(data_.ItemRecords[0].PUR_PRI, 10.25);
    EXPECT_EQ(data_.ItemRecords[1].PUR_PRI, 5.50);
    EXPECT_EQ(data_.ItemRecords[0].TYPE.substr(0, 8), "SOFTWARE");
}

TEST_F(GraphLoaders, WorkstationAndItemSetsLeaveTheOtherFieldsEmpty) {
    LoadWorkstatData(data_, nullptr);
    EXPECT_EQ(data_.LoadedDataSet, "WORKSTAT");
    ASSERT_EQ(data_.PrimaryRecords.size(), 3u);
    EXPECT_TRUE(std::get<WorkstationGraphRecord>(data_.PrimaryRecords[0]).AUDIT_DATE.empty());
    LoadItemData(data_, nullptr);
    EXPECT_EQ(data_.LoadedDataSet, "ITEM");
    ASSERT_EQ(data_.ItemRecords.size(), 4u);
    EXPECT_TRUE(data_.ItemRecords[0].DEPT_NUM.empty());
    EXPECT_EQ(data_.PrimaryRecords.size(), 3u) << "the item loader keeps the workstations";
}

TEST_F(GraphLoaders, ModuleSetsWithBlankDatesAndAmounts) {
    fx_.add("TASKS.DBF", {{"COMPLETED", "20251231"}, {"RESPONS", "smith"}, {"CHARGE", "12.5"}});
    fx_.add("TASKS.DBF", {{"PRIORITY", "High"}});  // open, no charge
    fx_.add("PURCHASE.DBF", {{"PODATE", "19990101"}, {"TOTAL", "100.10"}});
    fx_.add("TRAIHIST.DBF", {{"NAME", "Excel"}, {"COST", "75.50"}, {"INSTRUCTOR", "Lee"}});
    LoadTasksData(data_, nullptr);
    EXPECT_EQ(data_.LoadedModule, 2);
    EXPECT_TRUE(data_.PrimaryRecords.empty()) << "work orders are held as tallies";
    EXPECT_EQ(data_.WorkOrders.orders(), 2u);
    const auto& byTechnician = data_.WorkOrders.tallies(WorkOrderTallies::Respons);
    ASSERT_EQ(byTechnician.size(), 2u);
    const auto& done = byTechnician[0];
    EXPECT_EQ(done.day.dtos(), "20251231");
    EXPECT_EQ(data_.WorkOrders.keys(WorkOrderTallies::Respons)[done.key].substr(0, 5), "SMITH");
    EXPECT_EQ(done.cents, 1250);
    const auto& open = byTechnician[1];
    EXPECT_TRUE(open.day.empty());
    EXPECT_EQ(open.cents, 0);
    LoadPurchaseData(data_, nullptr);
    EXPECT_EQ(data_.WorkOrders.retained(), 0u) << "another data set leaves no work orders behind";
    EXPECT_EQ(std::get<PurchaseGraphRecord>(data_.PrimaryRecords[0]).PODATE.year(), 1999);
    EXPECT_EQ(data_.LoadedDataSet, "PURCHASE");
    LoadTraihistData(data_, nullptr);
    const auto& t = std::get<TrainingGraphRecord>(data_.PrimaryRecords[0]);
    EXPECT_TRUE(t.DATE.empty());
    EXPECT_EQ(t.NAME.substr(0, 5), "EXCEL");
    EXPECT_EQ(t.COST, 75.50);
    EXPECT_EQ(data_.LoadedModule, 3);
}

// The Help Desk set keeps per key and day what the graphs need, not a record per work order: ten
// times the orders over the same technicians, types, priorities and days hold no more.
TEST_F(GraphLoaders, WorkOrdersAreHeldAsTalliesThatDoNotGrowWithTheOrders) {
    const char* const people[] = {"smith", "Jones", ""};
    const char* const days[] = {"20260105", "20260106", "20260210", ""};
    auto addOrders = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            fx_.add("TASKS.DBF", {{"WO_NUM", std::to_string(i + 1)},
                                  {"RESPONS", people[i % 3]},
                                  {"TYPE", i % 2 ? "PC" : "Printer"},
                                  {"PRIORITY", i % 4 ? "Low" : "High"},
                                  {"COMPLETED", days[i % 4]},
                                  {"CHARGE", "1.10"}});
    };
    addOrders(0, 60);
    LoadTasksData(data_, nullptr);
    const std::size_t held = data_.retainedRecords();
    EXPECT_LE(held, (3u + 2u + 2u) * 4u);
    addOrders(60, 600);
    LoadTasksData(data_, nullptr);
    EXPECT_EQ(data_.WorkOrders.orders(), 600u);
    EXPECT_EQ(data_.retainedRecords(), held);
    int64_t orders = 0, cents = 0;
    for (const auto& t : data_.WorkOrders.tallies(WorkOrderTallies::Type)) {
        orders += t.count;
        cents += t.cents;
    }
    EXPECT_EQ(orders, 600);
    EXPECT_EQ(cents, 600 * 110);
}

TEST_F(GraphLoaders, RefusedFilterEmptiesTheListsAndMarksNothingLoaded) {
    LoadWorkstatData(data_, nullptr);
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("No Records were Selected for this Filter"));
        LoadWorkstatData(data_, nullptr, QStringLiteral("BUS = "));
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_TRUE(data_.PrimaryRecords.empty());
    // Empty lists are no workstation set: the next choice of one loads it again.
    EXPECT_EQ(data_.LoadedDataSet, "NONE");
    EXPECT_EQ(data_.LoadedModule, 99);
    // Accepted but matching nothing: no message, empty lists.
    LoadTasksData(data_, nullptr, QStringLiteral("PRIORITY = \"NONE\""));
    EXPECT_TRUE(data_.PrimaryRecords.empty());
    EXPECT_EQ(data_.LoadedDataSet, "TASKS");
}

TEST_F(GraphLoaders, MissingTableIsReportedAndChangesNoMarker) {
    std::filesystem::remove(fx_.path() / "TRAIHIST.DBF");
    LoadWorkstatData(data_, nullptr);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Cannot open Traihist"));
    LoadTraihistData(data_, nullptr);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(data_.LoadedDataSet, "WORKSTAT");
    EXPECT_EQ(data_.PrimaryRecords.size(), 3u) << "the table is opened before the lists are emptied";
    ASSERT_FALSE(data_.PrimaryRecords.empty());
    EXPECT_TRUE(std::holds_alternative<WorkstationGraphRecord>(data_.PrimaryRecords[0]));
}

TEST_F(GraphLoaders, AReadErrorPartWayIsShownAndMarksNothingLoaded) {
    const std::filesystem::path tasks = fx_.path() / "TASKS.DBF";
    {
        auto t = xbase::Table::open(tasks.string());
        for (int i = 0; i < 600; ++i)
            core::appendRecord(*t, {{"PRIORITY", "High"}, {"COMPLETED", "20260105"}});
    }
    for (const QString& loaded : {QStringLiteral("NONE"), QStringLiteral("TASKS")}) {
        SCOPED_TRACE(loaded.toStdString());
        const QByteArray whole = [&] {
            QFile file(QString::fromStdString(tasks.string()));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        data_.LoadedDataSet = loaded;  // whatever was loaded before
        // Another user's damage while the records are read: the file loses all but its first records.
        QTimer::singleShot(0, [&] {
            QFile file(QString::fromStdString(tasks.string()));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const int headerLength = uchar(whole[8]) | uchar(whole[9]) << 8;
            const int recordLength = uchar(whole[10]) | uchar(whole[11]) << 8;
            ASSERT_TRUE(file.resize(headerLength + 10 * qint64(recordLength)));
        });
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Cannot read Tasks"));
        LoadTasksData(data_, nullptr);
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(data_.LoadedDataSet, "NONE");
        EXPECT_EQ(data_.LoadedModule, 99);
        QFile file(QString::fromStdString(tasks.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole);
    }
}

}  // namespace
