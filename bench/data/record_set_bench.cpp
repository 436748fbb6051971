// A search's hits shown through a query by record number: 50,000 hits on a work-order table of
// 1,000,000 records, marked in the query, counted, and walked in WO_NUM tag order as the result grid
// does when it loads, with its first page of rows read. Compare with the same walk over the whole table.
// VK_BENCH_RECORDS and VK_BENCH_HITS change the sizes.
// Run: build/bin/bench_record_set

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QVector>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;

namespace {

uint32_t fromEnv(const char* name, uint32_t fallback) {
    const char* env = std::getenv(name);
    return env ? uint32_t(std::strtoul(env, nullptr, 10)) : fallback;
}
const uint32_t kRecords = fromEnv("VK_BENCH_RECORDS", 1000000);
const uint32_t kHits = fromEnv("VK_BENCH_HITS", 50000);
constexpr int kFirstPage = 40;

struct BenchDir {
    fs::path path = fs::temp_directory_path() / ("vk_record_set_bench_" + std::to_string(::getpid()));
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// TASKS: WO_NUM N(8), TASK C(50), REQDATE D, RESPONS C(15), written once per run with its WO_NUM tag.
const fs::path& tasksDir() {
    static BenchDir dir;
    static const bool made = [] {
        xbase::CdxIndexSet::registerFactory();
        xbase::setDeleted(true);
        xbase::TableSpec spec{
            "TASKS.DBF",
            {{"WO_NUM", 'N', 8, 0}, {"TASK", 'C', 50, 0}, {"REQDATE", 'D', 8, 0}, {"RESPONS", 'C', 15, 0}},
            {}};
        auto t = xbase::Table::create((dir.path / "TASKS.DBF").string(), spec,
                                      xbase::OpenOptions{.exclusive = true});
        std::mt19937 rng(7);
        std::vector<char> rec(t->header().recordLength, ' ');
        for (uint32_t i = 1; i <= kRecords; ++i) {
            std::fill(rec.begin(), rec.end(), ' ');
            char buf[64];
            // Work-order numbers mostly rise with the record number, with some out of step.
            std::snprintf(buf, sizeof buf, "%8u", unsigned(i % 97 == 0 ? rng() % kRecords : i));
            std::memcpy(rec.data() + 1, buf, 8);
            std::snprintf(buf, sizeof buf, "Printer %u does not answer", unsigned(rng() % 100000));
            std::memcpy(rec.data() + 9, buf, std::strlen(buf));
            std::memcpy(rec.data() + 59, "20260315", 8);
            std::memcpy(rec.data() + 67, "SMITH", 5);
            t->appendRecord(rec);
        }
        xbase::CdxIndexSet::createIndex(*t, {{"WO_NUM", "WO_NUM", "", true, false}});
        return true;
    }();
    (void)made;
    return dir.path;
}

QVector<quint32> hits() {
    std::mt19937 rng(11);
    QVector<quint32> out;
    out.reserve(kHits);
    for (uint32_t i = 0; i < kHits; ++i)
        out.push_back(1 + rng() % kRecords);
    return out;
}

void openTasks(data::TTable& t) {
    t.setDatabaseName(QString::fromStdString(tasksDir().string()));
    t.setTableName(QStringLiteral("TASKS.DBF"));
    t.setIndexName(QStringLiteral("WO_NUM"));
    t.setReadOnly(true);
    t.open();
}

// What the grid does on loading, through its model: the first page of rows in order, then the painted
// rows' values.
void showInGrid(data::TTable& t, benchmark::State& state) {
    data::TDataSource source(&t, nullptr);
    ui::TableModel model;
    model.setDataSource(&source);
    for (int row = 0; row < std::min(kFirstPage, model.rowCount()); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            benchmark::DoNotOptimize(model.data(model.index(row, column)));
    state.counters["rows read"] = double(model.rowCount());
}

// Marking the hits, counting them and showing them in tag order.
void BM_ShowHitsThroughTheRecordSet(benchmark::State& state) {
    const QVector<quint32> found = hits();
    data::TTable t;
    openTasks(t);
    data::TApollo ap(&t);
    for (auto _ : state) {
        ap.queryRecords(found);
        t.first();
        state.counters["count"] = ap.queryCount();
        showInGrid(t, state);
    }
}

// The marking alone, on the engine.
void BM_MarkHits(benchmark::State& state) {
    const QVector<quint32> found = hits();
    const std::vector<uint32_t> numbers(found.begin(), found.end());
    auto t = xbase::Table::open((tasksDir() / "TASKS.DBF").string(), xbase::OpenOptions{.readOnly = true});
    for (auto _ : state) {
        t->setQueryRecords(numbers);
        benchmark::DoNotOptimize(t->queryCount());
    }
}

// For comparison: the whole table shown in the same order, and every record number of it listed (as
// the grid did before it read its rows a page at a time).
void BM_WholeTableInTagOrder(benchmark::State& state) {
    data::TTable t;
    openTasks(t);
    for (auto _ : state)
        showInGrid(t, state);
}

void BM_WholeTableListed(benchmark::State& state) {
    data::TTable t;
    openTasks(t);
    for (auto _ : state)
        state.counters["rows"] = double(t.recordNumbers().size());
}

}  // namespace

BENCHMARK(BM_MarkHits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShowHitsThroughTheRecordSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeTableInTagOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeTableListed)->Unit(benchmark::kMillisecond)->Iterations(1);
