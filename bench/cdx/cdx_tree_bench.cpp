// Tag trees on 1,000,000 keys: building a tag against computing and sorting the same keys in memory,
// and the pages a seek reads per tree level.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/xbase/cdx_index.h"
#include "platform/xbase/cdx_key_sorter.h"

using namespace xbase::cdx;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecords = 1000000;

// Raw values standing in for the records: a name field and a number field.
struct Raw {
    std::vector<std::string> names;
    std::vector<double> numbers;
};

const Raw& raw() {
    static Raw r = [] {
        Raw out;
        std::mt19937 rng(42);
        const char* first[] = {"smith", "jones", "ann", "mary", "bob", "o'brien", "lee", "garcia"};
        for (uint32_t i = 0; i < kRecords; ++i) {
            out.names.push_back(std::string(first[rng() % 8]) + " " + std::to_string(rng() % 100000));
            out.numbers.push_back(double(rng() % 999999));
        }
        return out;
    }();
    return r;
}

std::vector<Entry> computeKeys(bool numeric) {
    const Raw& r = raw();
    std::vector<Entry> keys;
    keys.reserve(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) {
        if (numeric) {
            keys.push_back(Entry{encodeNumber(r.numbers[i]), i + 1, 0});
        } else {
            std::string k = encodeCharacter(r.names[i], 30);
            for (char& c : k)
                c = char(std::toupper(uint8_t(c)));
            keys.push_back(Entry{std::move(k), i + 1, 0});
        }
    }
    return keys;
}

void sortKeys(std::vector<Entry>& keys) {
    std::sort(keys.begin(), keys.end(),
              [](const Entry& a, const Entry& b) { return compareEntry(a.key, a.rec, b.key, b.rec) < 0; });
}

fs::path benchFile(const char* name) {
    return fs::temp_directory_path() / name;
}

void BM_ComputeAndSortKeys(benchmark::State& state) {
    raw();
    for (auto _ : state) {
        auto keys = computeKeys(state.range(0));
        sortKeys(keys);
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_BuildTag(benchmark::State& state) {
    raw();
    const fs::path path = benchFile("vk_bench_build.cdx");
    const bool numeric = state.range(0);
    for (auto _ : state) {
        auto keys = computeKeys(numeric);
        sortKeys(keys);
        auto index = CdxIndex::create(path.string());
        CdxFile::Session s(index->file(), true);
        TagInfo info{"T",
                     numeric ? "WS_NUM" : "UPPER(NAME)",
                     "",
                     numeric ? 8 : 30,
                     numeric ? KeyType::Numeric : KeyType::Character,
                     false,
                     false};
        index->addTag(info).build(keys, {});
    }
    fs::remove(path);
}

// The keys of one tag through the bulk build's sorter, within a third of a build's 16 MB (the share of
// one of three tags): sorted in runs on disk and merged as the tag is written. Arg: numeric keys.
void BM_KeySorter(benchmark::State& state) {
    const auto keys = computeKeys(state.range(0));
    const int keyLen = int(keys.front().key.size());
    for (auto _ : state) {
        KeySorter sorter(keyLen, false, (size_t(16) << 20) / 3, fs::temp_directory_path());
        for (const Entry& e : keys)
            sorter.add(e.key, e.rec);
        std::string_view key;
        uint32_t rec = 0;
        uint64_t sum = 0;
        while (sorter.next(key, rec))
            sum += rec;
        benchmark::DoNotOptimize(sum);
        state.counters["runs"] = double(sorter.runs());
    }
}

// A seek from a cold cache reads one page per level; counted, not timed. Once through read calls
// (each counted page is one read from the file), once with the file mapped, where a page is looked at
// in place and the count also takes in the tag header's root pointer, read anew by each seek (a memory
// read there: under read calls it stays cached from the open).
void BM_SeekPagesPerLevel(benchmark::State& state) {
    const bool mapped = state.range(0) != 0;
    CdxFile::setMappingAllowed(mapped);
    const fs::path path = benchFile("vk_bench_seek.cdx");
    auto keys = computeKeys(false);
    sortKeys(keys);
    int levels = 0;
    {
        auto index = CdxIndex::create(path.string());
        CdxFile::Session s(index->file(), true);
        CdxTag& tag = index->addTag({"T", "UPPER(NAME)", "", 30, KeyType::Character, false, false});
        tag.build(keys, {});
        for (uint32_t page = tag.root();; ++levels) {
            auto n = index->file().node(page, 30, ' ', "T");
            if (n->isLeaf()) {
                ++levels;
                break;
            }
            page = n->entries.front().child;
        }
    }
    std::mt19937 rng(9);
    uint64_t seeks = 0, reads = 0, fetches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto index = CdxIndex::open(path.string(), true);  // cold cache
        CdxTag* tag = index->tag("T");
        const Entry& want = keys[rng() % keys.size()];
        CdxFile::Session s(index->file(), false);
        uint64_t r0 = index->file().diskReads, f0 = index->file().nodeFetches;
        state.ResumeTiming();
        Position p;
        tag->seekGE(want.key, 0, p);
        benchmark::DoNotOptimize(p.rec);
        state.PauseTiming();
        // Header page of the file and of the tag come with the session; count tree pages only.
        reads += index->file().diskReads - r0;
        fetches += index->file().nodeFetches - f0;
        ++seeks;
        state.ResumeTiming();
    }
    state.counters["levels"] = levels;
    state.counters["cache_lookups_per_seek"] = double(fetches) / double(seeks);
    state.counters["disk_pages_per_seek"] = double(reads) / double(seeks);
    CdxFile::setMappingAllowed(true);
    fs::remove(path);
}

}  // namespace

BENCHMARK(BM_ComputeAndSortKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildTag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeySorter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SeekPagesPerLevel)
    ->ArgNames({"mapped"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
