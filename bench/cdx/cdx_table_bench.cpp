// The index set on a table of 1,000,000 records: building a tag against computing the same keys through
// the expression and sorting them in memory, appending with three tags kept against none, and seeks on
// the table opened shared.
// VK_BENCH_RECORDS changes the table size (for profiling on a smaller table).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

const uint32_t kRecords = [] {
    const char* env = std::getenv("VK_BENCH_RECORDS");
    return env ? uint32_t(std::strtoul(env, nullptr, 10)) : 1000000u;
}();

const fs::path& benchDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vk_cdx_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Read and write system calls this process has made so far (Linux counts them per process).
struct IoCalls {
    uint64_t reads = 0, writes = 0;
};
IoCalls ioCalls() {
    IoCalls c;
    std::ifstream in("/proc/self/io");
    std::string name;
    uint64_t value;
    while (in >> name >> value) {
        if (name == "syscr:")
            c.reads = value;
        else if (name == "syscw:")
            c.writes = value;
    }
    return c;
}

// ITEMS: LOGIN C(10), WS_NUM N(6), NAME C(30), written once per run.
fs::path bigTable() {
    static fs::path path = [] {
        CdxIndexSet::registerFactory();
        setDeleted(true);
        setExact(true);
        fs::path p = benchDir() / "ITEMS.DBF";
        TableSpec spec{"ITEMS.DBF", {{"LOGIN", 'C', 10, 0}, {"WS_NUM", 'N', 6, 0}, {"NAME", 'C', 30, 0}}, {}};
        auto t = Table::create(p.string(), spec);
        std::mt19937 rng(5);
        const char* names[] = {"smith", "jones", "ann", "mary", "bob", "o'brien", "lee", "garcia"};
        std::vector<char> rec(t->header().recordLength, ' ');
        for (uint32_t i = 0; i < kRecords; ++i) {
            std::fill(rec.begin(), rec.end(), ' ');
            char buf[64];
            std::snprintf(buf, sizeof buf, "u%07u", unsigned(rng() % 5000000));
            std::copy_n(buf, std::strlen(buf), rec.begin() + 1);
            std::snprintf(buf, sizeof buf, "%6u", unsigned(rng() % 999999));
            std::copy_n(buf, 6, rec.begin() + 11);
            std::snprintf(buf, sizeof buf, "%s %u", names[rng() % 8], unsigned(rng() % 100000));
            std::copy_n(buf, std::strlen(buf), rec.begin() + 17);
            t->appendRecord(rec);
        }
        return p;
    }();
    return path;
}

// Reading the records, evaluating UPPER(NAME) and sorting the keys: what any build must do at least.
void BM_KeysThroughExpressionAndSort(benchmark::State& state) {
    auto t = Table::open(bigTable().string(), OpenOptions{.readOnly = true});
    for (auto _ : state) {
        Expression key = t->compile("UPPER(NAME)");
        std::vector<cdx::Entry> keys;
        keys.reserve(kRecords);
        std::vector<char> rec(t->header().recordLength);
        for (uint32_t r = 1; r <= kRecords; ++r) {
            t->readRecord(r, rec);
            keys.push_back(cdx::Entry{cdx::encodeCharacter(key.evaluate({rec, r}).text, 30), r, 0});
        }
        std::sort(keys.begin(), keys.end(), [](const cdx::Entry& a, const cdx::Entry& b) {
            return cdx::compareEntry(a.key, a.rec, b.key, b.rec) < 0;
        });
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_BuildTagFromTable(benchmark::State& state) {
    auto t = Table::open(bigTable().string(), OpenOptions{.exclusive = true});
    for (auto _ : state)
        CdxIndexSet::createIndex(*t, {{"NAME", "UPPER(NAME)", "", false, false}});
    CdxIndexSet::createIndex(*t, {});
}

// Appends to the 1,000,000-record table: no tags, or three tags (character, number, character); the
// table opened shared (every append written through under the index lock) or exclusively; keys random
// (each append touches pages anywhere in the trees) or rising (as record numbers and dates of new
// records do: the same few pages every time).
void BM_Append(benchmark::State& state) {
    const bool tags = state.range(0) != 0;
    const bool exclusive = state.range(1) != 0;
    const bool rising = state.range(2) != 0;
    fs::path copy = benchDir() / (tags ? "APPEND3.DBF" : "APPEND0.DBF");
    fs::copy_file(bigTable(), copy, fs::copy_options::overwrite_existing);
    auto t = Table::open(copy.string(), OpenOptions{.exclusive = exclusive});
    if (tags)
        CdxIndexSet::createIndex(*t, {{"LOGIN", "UPPER(LOGIN)", "", false, false},
                                      {"WS_NUM", "WS_NUM", "", false, false},
                                      {"NAME", "UPPER(NAME)", "", false, false}});
    std::mt19937 rng(11);
    uint32_t serial = 0;
    char login[16], name[32];
    const IoCalls before = ioCalls();
    for (auto _ : state) {
        ++serial;
        if (rising) {
            std::snprintf(login, sizeof login, "v%07u", serial);
            std::snprintf(name, sizeof name, "~new %07u", serial);
        } else {
            std::snprintf(login, sizeof login, "n%u", unsigned(rng() % 5000000));
            std::snprintf(name, sizeof name, "new %u", unsigned(rng() % 100000));
        }
        t->appendBlank();
        t->putString(0, login);
        t->putNumber(1, rising ? 999999 - 20000 + serial : double(rng() % 999999));
        t->putString(2, name);
        t->flush();
    }
    t->close();  // an exclusive user writes what it held back here: part of the cost
    const IoCalls after = ioCalls();
    state.SetItemsProcessed(int64_t(state.iterations()));
    const double n = double(state.iterations());
    state.counters["reads_per_append"] = double(after.reads - before.reads) / n;
    state.counters["writes_per_append"] = double(after.writes - before.writes) / n;
    t.reset();
    fs::remove(copy);
    fs::remove(benchDir() / (tags ? "APPEND3.CDX" : "APPEND0.CDX"));
}

// The same comparison with both tables open shared side by side and each iteration appending one
// record to each, in turn: both rates are taken under the same load of the machine at the same moment,
// so the ratio (the rate with three tags as a share of the rate without) does not move with whatever
// else the machine runs between two separate benchmarks.
void BM_AppendSideBySide(benchmark::State& state) {
    const bool rising = state.range(0) != 0;
    const fs::path plainPath = benchDir() / "SIDE0.DBF", taggedPath = benchDir() / "SIDE3.DBF";
    fs::copy_file(bigTable(), plainPath, fs::copy_options::overwrite_existing);
    fs::copy_file(bigTable(), taggedPath, fs::copy_options::overwrite_existing);
    auto plain = Table::open(plainPath.string());
    auto tagged = Table::open(taggedPath.string());
    CdxIndexSet::createIndex(*tagged, {{"LOGIN", "UPPER(LOGIN)", "", false, false},
                                       {"WS_NUM", "WS_NUM", "", false, false},
                                       {"NAME", "UPPER(NAME)", "", false, false}});
    std::mt19937 rng(11);
    uint32_t serial = 0;
    char login[16], name[32];
    using Clock = std::chrono::steady_clock;
    Clock::duration plainTime{}, taggedTime{};
    for (auto _ : state) {
        ++serial;
        if (rising) {
            std::snprintf(login, sizeof login, "v%07u", serial);
            std::snprintf(name, sizeof name, "~new %07u", serial);
        } else {
            std::snprintf(login, sizeof login, "n%u", unsigned(rng() % 5000000));
            std::snprintf(name, sizeof name, "new %u", unsigned(rng() % 100000));
        }
        const double number = rising ? 999999 - 20000 + serial : double(rng() % 999999);
        // Alternate which table goes first, so neither always finds the other's work in the caches.
        for (int k = 0; k < 2; ++k) {
            const bool withTags = (k == 0) == (serial % 2 == 0);
            Table& t = withTags ? *tagged : *plain;
            const auto start = Clock::now();
            t.appendBlank();
            t.putString(0, login);
            t.putNumber(1, number);
            t.putString(2, name);
            t.flush();
            (withTags ? taggedTime : plainTime) += Clock::now() - start;
        }
    }
    const double n = double(state.iterations());
    const double plainUs = std::chrono::duration<double, std::micro>(plainTime).count() / n;
    const double taggedUs = std::chrono::duration<double, std::micro>(taggedTime).count() / n;
    state.counters["us_no_tags"] = plainUs;
    state.counters["us_three_tags"] = taggedUs;
    state.counters["rate_share_pct"] = 100.0 * plainUs / taggedUs;
    plain.reset();
    tagged.reset();
    fs::remove(plainPath);
    fs::remove(taggedPath);
    fs::remove(benchDir() / "SIDE3.CDX");
}

// Seeks of random names on the NAME tag of the table opened shared, as a user's look-ups go: each seek
// must see what other users changed since the one before, which costs the index lock, or a look at the
// file's length and change counter where the pages held still answer. With the index lock taken per
// seek and the read calls made (the record of each key found is read for its deleted mark).
void BM_SharedSeeks(benchmark::State& state) {
    const fs::path path = benchDir() / "SEEKS.DBF";
    fs::copy_file(bigTable(), path, fs::copy_options::overwrite_existing);
    {
        auto t = Table::open(path.string(), OpenOptions{.exclusive = true});
        CdxIndexSet::createIndex(*t, {{"NAME", "UPPER(NAME)", "", false, false}});
    }
    auto t = Table::open(path.string());
    auto& set = dynamic_cast<CdxIndexSet&>(*t->indexSet());
    const char* names[] = {"smith", "jones", "ann", "mary", "bob", "o'brien", "lee", "garcia"};
    std::mt19937 rng(7);
    char name[32];
    uint64_t found = 0;
    const uint64_t locks = set.index().file().locksTaken;
    const IoCalls before = ioCalls();
    for (auto _ : state) {
        std::snprintf(name, sizeof name, "%s %u", names[rng() % 8], unsigned(rng() % 100000));
        found += set.seek("NAME", Value::string(name)) != 0;
    }
    const IoCalls after = ioCalls();
    const double n = double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["found_pct"] = 100.0 * double(found) / n;
    state.counters["locks_per_seek"] = double(set.index().file().locksTaken - locks) / n;
    state.counters["reads_per_seek"] = double(after.reads - before.reads) / n;
    t.reset();
    fs::remove(path);
    fs::remove(benchDir() / "SEEKS.CDX");
}

}  // namespace

BENCHMARK(BM_KeysThroughExpressionAndSort)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BuildTagFromTable)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Append)
    ->ArgNames({"tags", "exclusive", "rising"})
    ->Args({0, 0, 0})
    ->Args({3, 0, 0})
    ->Args({3, 0, 1})
    ->Args({0, 1, 0})
    ->Args({3, 1, 0})
    ->Args({3, 1, 1})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendSideBySide)
    ->ArgNames({"rising"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SharedSeeks)->Iterations(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchDir());
    return 0;
}
