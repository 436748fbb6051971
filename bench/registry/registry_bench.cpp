// Reading a registry export of a real workstation's size: 1,000,000 keys (some 50 MB of REGEDIT4 text),
// half of them the subkeys of one key, as the agents read the file VK_REGISTRY names. Two orders: as an
// export lists them, and backwards (a file put together by hand). VK_BENCH_KEYS changes the count.
// Counters: keys read per second, name comparisons per key, the file's size and the process's peak
// resident memory.
// Run: build/bin/bench_registry

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/registry.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t keyCount() {
    const char* env = std::getenv("VK_BENCH_KEYS");
    return env ? static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10)) : 1000000;
}

// Half the keys are instances of one device key; the rest spread over a thousand device keys.
fs::path writeExport(std::uint32_t keys, bool backwards) {
    const fs::path path = fs::temp_directory_path() / ("vk_registry_bench_" + std::to_string(::getpid()) +
                                                       (backwards ? "_back.reg" : ".reg"));
    std::ofstream out(path, std::ios::binary);
    out << "REGEDIT4\r\n\r\n";
    char line[256];
    for (std::uint32_t n = 0; n < keys; ++n) {
        // Depth first, as an export lists them: the instances of one device key, then the rest.
        const std::uint32_t i = backwards ? keys - 1 - n : n;
        if (i < keys / 2) {
            std::snprintf(line, sizeof line,
                          "[HKEY_LOCAL_MACHINE\\Enum\\Root\\*PNP0F13\\%07u]\r\n\"Class\"=\"Mouse\"\r\n\r\n",
                          i);
        } else {
            const std::uint32_t j = i - keys / 2;
            std::snprintf(
                line, sizeof line,
                "[HKEY_LOCAL_MACHINE\\Enum\\PCI\\VEN_%04u\\%06u]\r\n\"Bus\"=hex:50,43,49,00\r\n\r\n", j / 500,
                j);
        }
        out << line;
    }
    return path;
}

long peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void readExport(benchmark::State& state, bool backwards) {
    const std::uint32_t keys = keyCount();
    const fs::path path = writeExport(keys, backwards);
    const auto bytes = fs::file_size(path);
    std::uint64_t comparisons = 0;
    for (auto _ : state) {
        const std::uint64_t before = win::registryNameComparisons();
        std::string error;
        auto registry = win::readRegedit4File(path.c_str(), error);
        if (!registry) {
            state.SkipWithError(error.c_str());
            break;
        }
        comparisons = win::registryNameComparisons() - before;
        std::string name;
        benchmark::DoNotOptimize(registry->enumSubkey("Enum\\Root\\*PNP0F13", keys / 2 - 1, name));
    }
    fs::remove(path);
    state.counters["keys"] = keys;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["keys/s"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["comparisons/key"] = static_cast<double>(comparisons) / keys;
    state.counters["peak RSS MB"] = static_cast<double>(peakResidentMegabytes());
}

void BM_ReadExportInOrder(benchmark::State& state) {
    readExport(state, false);
}
void BM_ReadExportBackwards(benchmark::State& state) {
    readExport(state, true);
}

BENCHMARK(BM_ReadExportInOrder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadExportBackwards)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
