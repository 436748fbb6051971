// Engine throughput on a work-order table of 1,000,000 records, each against a baseline on the same
// bytes: appends against a plain write, the filtered scan against a plain sequential read, and pack.
// Run: build/bin/xbase_bench [--benchmark_filter=...]; VK_BENCH_RECORDS changes the table size and
// VK_BENCH_DIR where the files go (default: the system's temporary directory).
//
// Each benchmark runs one iteration over the whole table; compare the "records_per_second" counters.
// "rss_growth_kb" is how much the peak resident memory grew during the scan.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/xbase/bulk.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;
using namespace xbase;

namespace {

uint32_t recordTotal() {
    const char* env = std::getenv("VK_BENCH_RECORDS");
    return env ? uint32_t(std::strtoul(env, nullptr, 10)) : 1000000u;
}

fs::path benchDir() {
    static fs::path dir = [] {
        const char* env = std::getenv("VK_BENCH_DIR");
        fs::path d = fs::path(env ? env : fs::temp_directory_path().string()) / "vk-xbase-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The work-order table's fields.
TableSpec tasksSpec() {
    TableSpec s;
    s.fileName = "TASKS.DBF";
    s.fields = {
        {"COMPLETED", 'D', 8, 0}, {"WO_NUM", 'N', 8, 0},      {"REQDATE", 'D', 8, 0},
        {"REQTIME", 'C', 6, 0},   {"TASK", 'C', 50, 0},       {"REQUEST", 'C', 30, 0},
        {"RESPONS", 'C', 30, 0},  {"TYPE", 'C', 30, 0},       {"OPENBY", 'C', 15, 0},
        {"OPENDATE", 'D', 8, 0},  {"OPENTIME", 'C', 6, 0},    {"MODIBY", 'C', 15, 0},
        {"MODIDATE", 'D', 8, 0},  {"MODITIME", 'C', 6, 0},    {"CLSDDATE", 'D', 8, 0},
        {"CLSDTIME", 'C', 6, 0},  {"ELAPSETIME", 'C', 20, 0}, {"PRIORITY", 'C', 30, 0},
        {"DUEDATE", 'D', 8, 0},   {"ASSNDATE", 'D', 8, 0},    {"RATE", 'N', 10, 2},
        {"CHARGE", 'N', 10, 2},   {"WS_NUM", 'N', 6, 0},      {"DEPT_NUM", 'C', 8, 0},
        {"DEPT", 'C', 30, 0},     {"PHONE", 'C', 30, 0},      {"PHONE_EXT", 'C', 8, 0},
        {"LOCATION", 'C', 30, 0}, {"DESCRIPT", 'M', 10, 0},   {"WO_TEXT3", 'C', 40, 0},
        {"WO_TEXT4", 'C', 40, 0}, {"WO_TEXT5", 'C', 40, 0},   {"WO_TEXT6", 'C', 40, 0},
        {"WO_DATE1", 'D', 8, 0},  {"WO_DATE2", 'D', 8, 0},    {"WO_NUM1", 'N', 12, 2},
        {"WO_INT1", 'N', 8, 0},   {"NOTE", 'M', 10, 0},       {"FT", 'L', 1, 0},
        {"CLSDBY", 'C', 15, 0},   {"HOURS", 'N', 10, 3},      {"WO_TEXT1", 'C', 40, 0},
        {"WO_TEXT2", 'C', 40, 0}, {"ELAPSEMIN", 'N', 8, 0},
    };
    return s;
}

const char* kDepts[] = {"HELP", "help", "ACCT", "IT", "Help", "SALES", "HR", "OPS"};

// Fills the current record of `t` as work order i.
void fillRecord(Table& t, uint32_t i) {
    Date base = *Date::fromYmd(1998, 1, 1);
    t.putDate(0, i % 3 == 0 ? Date() : Date::fromDayNumber(base.dayNumber() + int32_t(i % 4000)));
    t.putNumber(1, i);
    t.putDate(2, Date::fromDayNumber(base.dayNumber() + int32_t(i % 3900)));
    t.putString(3, "9:15a");
    t.putString(4, "Printer on the third floor does not print");
    t.putString(5, "ANN COLE");
    t.putString(6, "BOB SMITH");
    t.putString(7, "HARDWARE");
    t.putString(8, "ADMIN");
    t.putString(17, "HIGH");
    t.putNumber(20, 45.5);
    t.putNumber(22, i % 999999);
    t.putString(23, kDepts[i % 8]);
    t.putString(24, "Help desk");
    t.putString(27, "Building 2");
    t.putLogical(38, i % 2);
    t.putNumber(40, 1.25);
}

fs::path tablePath() {
    return benchDir() / "TASKS.DBF";
}

// The record bytes of the table, written once and reused by the baselines and the scans.
void ensureTable() {
    static bool made = false;
    if (made)
        return;
    auto t = Table::create(tablePath().string(), tasksSpec(), {.exclusive = true}, {.overwrite = true});
    for (uint32_t i = 1, n = recordTotal(); i <= n; ++i) {
        t->appendBlank();
        fillRecord(*t, i);
    }
    t->close();
    made = true;
}

long peakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// --- appends ---

void BM_PlainWrite(benchmark::State& state) {
    ensureTable();
    const uint32_t n = recordTotal();
    auto src = Table::open(tablePath().string(), {.readOnly = true});
    const size_t len = src->header().recordLength;
    std::vector<char> record(src->recordBytes().begin(), src->recordBytes().end());
    src->close();
    fs::path out = benchDir() / "plain.bin";
    for (auto _ : state) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> chunk;
        for (uint32_t i = 0; i < n; ++i) {
            chunk.insert(chunk.end(), record.begin(), record.end());
            if (chunk.size() >= 1024 * 1024) {
                benchmark::DoNotOptimize(::write(fd, chunk.data(), chunk.size()));
                chunk.clear();
            }
        }
        benchmark::DoNotOptimize(::write(fd, chunk.data(), chunk.size()));
        ::close(fd);
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(n) * double(len) / 1e6;
    fs::remove(out);
}

// Appends of ready records (as append-from and copy do), table opened exclusively.
void BM_AppendRecords(benchmark::State& state) {
    ensureTable();
    const uint32_t n = recordTotal();
    auto src = Table::open(tablePath().string(), {.readOnly = true});
    std::vector<char> record(src->recordBytes().begin(), src->recordBytes().end());
    src->close();
    for (auto _ : state) {
        auto t = Table::create((benchDir() / "APPEND.DBF").string(), tasksSpec(), {.exclusive = true},
                               {.overwrite = true});
        for (uint32_t i = 0; i < n; ++i)
            t->appendRecord(record);
        t->close();
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// appendBlank and a replace of 17 fields per record, table opened exclusively.
void BM_AppendBlankAndReplace(benchmark::State& state) {
    const uint32_t n = recordTotal();
    for (auto _ : state) {
        auto t = Table::create((benchDir() / "APPEND.DBF").string(), tasksSpec(), {.exclusive = true},
                               {.overwrite = true});
        for (uint32_t i = 1; i <= n; ++i) {
            t->appendBlank();
            fillRecord(*t, i);
        }
        t->close();
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Shared open: every append takes the header lock and is written at once (a tenth of the records).
void BM_AppendShared(benchmark::State& state) {
    const uint32_t n = recordTotal() / 10;
    for (auto _ : state) {
        auto t = Table::create((benchDir() / "APPEND.DBF").string(), tasksSpec(), {}, {.overwrite = true});
        for (uint32_t i = 1; i <= n; ++i) {
            t->appendBlank();
            fillRecord(*t, i);
        }
        t->close();
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    fs::remove(benchDir() / "APPEND.DBF");
    fs::remove(benchDir() / "APPEND.FPT");
}

// --- scans ---

void BM_PlainRead(benchmark::State& state) {
    ensureTable();
    const uint32_t n = recordTotal();
    for (auto _ : state) {
        int fd = ::open(tablePath().c_str(), O_RDONLY);
        std::vector<char> buf(64 * 1024);
        ssize_t got;
        long sum = 0;
        while ((got = ::read(fd, buf.data(), buf.size())) > 0)
            sum += buf[size_t(got) - 1];
        benchmark::DoNotOptimize(sum);
        ::close(fd);
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FilteredScan(benchmark::State& state) {
    ensureTable();
    setSettings({.deleted = true, .exact = true, .century = false});
    const uint32_t n = recordTotal();
    uint32_t found = 0;
    long growth = 0;
    for (auto _ : state) {
        auto t = Table::open(tablePath().string());
        t->setFilter("UPPER(DEPT_NUM) = \"HELP\" .AND. COMPLETED = CTOD(\"\")");
        resetPeakRss();
        long before = peakRssKb();
        found = 0;
        for (t->top(); !t->eof(); t->skip())
            ++found;
        growth = peakRssKb() - before;
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] = found;
    state.counters["rss_growth_kb"] = double(growth);
}

// --- pack ---

void BM_Pack(benchmark::State& state) {
    ensureTable();
    setSettings({.deleted = true, .exact = true, .century = false});
    const uint32_t n = recordTotal();
    uint32_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(tablePath(), benchDir() / "PACK.DBF", fs::copy_options::overwrite_existing);
        fs::copy_file(benchDir() / "TASKS.FPT", benchDir() / "PACK.FPT",
                      fs::copy_options::overwrite_existing);
        {
            auto t = Table::open((benchDir() / "PACK.DBF").string());
            for (uint32_t r = 1; r <= n; r += 10) {  // a tenth deleted
                t->goTo(r);
                t->remove();
            }
        }
        auto t = Table::open((benchDir() / "PACK.DBF").string(), {.exclusive = true});
        state.ResumeTiming();
        kept = pack(*t).records;
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["kept"] = kept;
    fs::remove(benchDir() / "PACK.DBF");
    fs::remove(benchDir() / "PACK.FPT");
}

BENCHMARK(BM_PlainWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendRecords)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendBlankAndReplace)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendShared)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
