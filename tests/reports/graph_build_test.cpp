// The graph computations on records held in memory: grouping by key, sums in cents, month buckets
// and date ranges.
#include <gtest/gtest.h>

#include "reports/graph_build.h"

using namespace reports;

namespace {

xbase::Date ymd(int y, int m, int d) {
    return *xbase::Date::fromYmd(y, m, d);
}

GraphDates range(int preset, xbase::Date from, xbase::Date to) {
    return {preset, from, to};
}

std::vector<std::pair<std::string, double>> singles(const GraphTables& t) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& r : t.single)
        out.emplace_back(r.title, r.value);
    return out;
}

GraphDataSet workOrders(std::vector<WorkOrderGraphRecord> records) {
    GraphDataSet d;
    for (auto& r : records)
        d.PrimaryRecords.emplace_back(std::move(r));
    return d;
}

TEST(GraphBuild, CountsByKeyInFirstSeenOrderWithBlankAsUnknown) {
    GraphDataSet d;
    for (const char* bus : {"ISA     ", "PCI", "isa", "        "})
        d.PrimaryRecords.emplace_back(WorkstationGraphRecord{bus, "", "", "", "", "", {}});
    const auto t = computeGraph(13, d, range(dpYearToDate, ymd(2026, 1, 1), ymd(2026, 3, 15)));
    EXPECT_TRUE(t.resetToAll);
    EXPECT_FALSE(t.monthlySource);
    const std::vector<std::pair<std::string, double>> expected{{"ISA     ", 2}, {"PCI", 1}, {"UNKNOWN", 1}};
    EXPECT_EQ(singles(t), expected);
}

TEST(GraphBuild, PurchasePricesAreSummedInWholeCents) {
    struct Case {
        std::vector<double> prices;
        double total;
    };
    for (const Case& c :
         std::vector<Case>{{{10.25, 5.50}, 15.75}, {{0.29, 0.29, 0.29}, 0.87}, {{1.999}, 1.99}}) {
        GraphDataSet d;
        for (double p : c.prices)
            d.ItemRecords.push_back({"ACCT", "", "", "PC", p});
        const auto t = computeGraph(3, d, range(dpAll, {}, {}));
        ASSERT_EQ(t.single.size(), 1u);
        EXPECT_NEAR(t.single[0].value, c.total, 1e-9) << c.prices.size();
    }
}

TEST(GraphBuild, DatedSingleSeriesByPreset) {
    const auto today = ymd(2026, 3, 15);
    auto d = workOrders({{ymd(2026, 3, 15), "HIGH", "SMITH", "PC", 10.25},
                         {ymd(2026, 1, 2), "LOW", "SMITH", "PC", 2.5},
                         {{}, "LOW", "JONES", "PC", 7}});  // open: no completion date
    struct Case {
        int graph;
        GraphDates dates;
        std::vector<std::pair<std::string, double>> expected;
    };
    std::vector<std::pair<std::string, double>> months{{"Jan", 1}, {"Feb", 0}, {"Mar", 1}};
    for (const char* m : {"Apr", "May", "June", "July", "Aug", "Sept", "Oct", "Nov", "Dec"})
        months.emplace_back(m, 0);
    const std::vector<Case> cases{
        {33, range(dpToday, today, today), {{"CALLS", 1}}},
        {33, range(dpAll, {}, {}), {{"CALLS", 3}}},
        {33, range(dpMonthToDate, ymd(2026, 3, 1), today), {{"CALLS", 1}}},
        {33, range(dpYearToDate, ymd(2026, 1, 1), today), months},
        {10, range(dpToday, today, today), {{"CALLS", 10.25}}},
        {33, range(dpToday, today, ymd(2026, 3, 14)), {{"CALLS", 0}}},  // To before From
        {11, range(dpToday, today, today), {}},
    };
    for (const auto& c : cases) {
        const auto t = computeGraph(c.graph, d, c.dates);
        EXPECT_FALSE(t.monthlySource);
        EXPECT_EQ(singles(t), c.expected) << c.graph << " preset " << c.dates.preset;
    }
}

TEST(GraphBuild, PurchaseAmountsByMonthUnderYearToDate) {
    GraphDataSet d;
    d.PrimaryRecords.emplace_back(PurchaseGraphRecord{ymd(2026, 2, 10), 100.10});
    d.PrimaryRecords.emplace_back(PurchaseGraphRecord{ymd(2026, 2, 11), 0.20});
    d.PrimaryRecords.emplace_back(PurchaseGraphRecord{ymd(2025, 2, 11), 50});
    const auto t = computeGraph(6, d, range(dpYearToDate, ymd(2026, 1, 1), ymd(2026, 3, 15)));
    ASSERT_EQ(t.single.size(), 12u);
    EXPECT_EQ(t.single[1].title, "Feb");
    EXPECT_NEAR(t.single[1].value, 100.30, 1e-9);
    for (std::size_t m = 3; m < 12; ++m)
        EXPECT_EQ(t.single[m].value, 0);
}

TEST(GraphBuild, KeyAndMonthGivesOneMonthlyRowPerKeyAndItsTotal) {
    auto d = workOrders({{ymd(2025, 1, 5), "", "SMITH", "", 0},
                         {ymd(2025, 3, 5), "", "JONES", "", 0},
                         {ymd(2025, 3, 6), "", "smith", "", 0},
                         {ymd(2025, 12, 31), "", "", "", 0},
                         {ymd(2026, 1, 1), "", "SMITH", "", 0}});
    const auto t = computeGraph(7, d, range(dpPreviousYear, ymd(2025, 1, 1), ymd(2025, 12, 31)));
    ASSERT_TRUE(t.monthlySource);
    ASSERT_EQ(t.monthly.size(), 3u);
    EXPECT_EQ(t.monthly[0].title, "SMITH");
    EXPECT_EQ(t.monthly[0].months[0], 1.0);
    EXPECT_EQ(t.monthly[0].months[2], 1.0);
    EXPECT_FALSE(t.monthly[0].months[1].has_value());
    EXPECT_EQ(t.monthly[1].title, "JONES");
    EXPECT_EQ(t.monthly[2].title, "UNKNOWN");
    EXPECT_EQ(t.monthly[2].months[11], 1.0);
    const std::vector<std::pair<std::string, double>> totals{{"SMITH", 2}, {"JONES", 1}, {"UNKNOWN", 1}};
    EXPECT_EQ(singles(t), totals);
}

TEST(GraphBuild, EditedYearRangeStartsAtItsFirstMonth) {
    GraphDataSet d;
    d.PrimaryRecords.emplace_back(TrainingGraphRecord{ymd(2026, 3, 5), "EXCEL", "ACCT", "LEE", 75.50});
    d.PrimaryRecords.emplace_back(TrainingGraphRecord{ymd(2026, 3, 4), "EXCEL", "ACCT", "LEE", 20});
    const auto t = computeGraph(29, d, range(dpYearToDate, ymd(2026, 3, 5), ymd(2026, 6, 1)));
    ASSERT_EQ(t.monthly.size(), 1u);
    EXPECT_FALSE(t.monthly[0].months[0].has_value());
    EXPECT_FALSE(t.monthly[0].months[1].has_value());
    EXPECT_NEAR(*t.monthly[0].months[2], 75.50, 1e-9);
    EXPECT_NEAR(t.single[0].value, 75.50, 1e-9);
    // The same graph under a single-day range is a single-value graph of the course.
    const auto day = computeGraph(29, d, range(dpToday, ymd(2026, 3, 5), ymd(2026, 3, 5)));
    EXPECT_EQ(singles(day), (std::vector<std::pair<std::string, double>>{{"EXCEL", 75.50}}));
}

TEST(GraphBuild, AuditsCountedByAuditDate) {
    GraphDataSet d;
    d.PrimaryRecords.emplace_back(WorkstationGraphRecord{"", "", "", "", "", "", ymd(2026, 3, 15)});
    d.PrimaryRecords.emplace_back(WorkstationGraphRecord{"", "", "", "", "", "", {}});
    const auto t = computeGraph(30, d, range(dpToday, ymd(2026, 3, 15), ymd(2026, 3, 15)));
    EXPECT_EQ(singles(t), (std::vector<std::pair<std::string, double>>{{"AUDITS", 1}}));
    EXPECT_FALSE(t.resetToAll);
}

// Work orders held as tallies per key and day draw every Help Desk graph exactly as the orders one by
// one would: the same rows in the same order, the same counts and sums, under every kind of range.
TEST(GraphBuild, WorkOrderTalliesDrawWhatTheOrdersWould) {
    std::vector<WorkOrderGraphRecord> orders;
    const char* const people[] = {"SMITH", "JONES", "", "LEE", "UNKNOWN", "PAT JONES"};
    const char* const types[] = {"PC", "PRINTER", "", "NETWORK   "};
    const char* const priorities[] = {"HIGH", "LOW", "", "URGENT"};
    for (int i = 0; i < 400; ++i) {
        const xbase::Date done = i % 9 == 0 ? xbase::Date() : ymd(2025 + i % 2, 1 + (i * 7) % 12, 1 + (i * 5) % 28);
        orders.push_back({done, priorities[(i / 3) % 4], people[(i * 5 + i / 7) % 6], types[(i / 2) % 4],
                          double((i * 37) % 1000) / 8.0});
    }
    const GraphDataSet records = workOrders(orders);
    GraphDataSet tallies;
    for (const auto& o : orders)
        tallies.WorkOrders.add({o.PRIORITY, o.RESPONS, o.TYPE}, o.COMPLETED, o.CHARGE);
    EXPECT_LT(tallies.retainedRecords(), 3 * orders.size());

    const std::vector<GraphDates> ranges{range(dpAll, {}, {}),
                                         range(dpToday, ymd(2025, 8, 6), ymd(2025, 8, 6)),
                                         range(dpMonthToDate, ymd(2026, 3, 1), ymd(2026, 3, 20)),
                                         range(dpYearToDate, ymd(2026, 1, 1), ymd(2026, 9, 30)),
                                         range(dpPreviousYear, ymd(2025, 1, 1), ymd(2025, 12, 31)),
                                         range(dpYearToDate, ymd(2025, 5, 10), ymd(2026, 4, 2))};
    for (int graph : {5, 7, 8, 9, 10, 28, 31, 32, 33, 34})
        for (const GraphDates& dates : ranges) {
            SCOPED_TRACE(::testing::Message() << "graph " << graph << " preset " << dates.preset);
            const GraphTables a = computeGraph(graph, records, dates), b = computeGraph(graph, tallies, dates);
            EXPECT_EQ(a.monthlySource, b.monthlySource);
            ASSERT_EQ(singles(a), singles(b));
            ASSERT_EQ(a.monthly.size(), b.monthly.size());
            for (std::size_t r = 0; r < a.monthly.size(); ++r) {
                EXPECT_EQ(a.monthly[r].title, b.monthly[r].title);
                EXPECT_EQ(a.monthly[r].months, b.monthly[r].months);
            }
        }
}

}  // namespace
