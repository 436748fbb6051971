/*
 * Generates the large-site benches' test data and reads their memory use. Made-up words come from
 * number digits, tasks from one of four texts, and bulk tables from `fill`. Memory peaks come from
 * Linux's /proc files; `resetPeak` starts a new window for `peakMegabytes`.
 */
#include "bench/site/site_fixture.h"

#include <cstdlib>
#include <fstream>

#include "core/new_data_directory.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"

namespace benchsite {

uint32_t fromEnv(const char* name, uint32_t fallback) {
    const char* env = std::getenv(name);
    return env ? uint32_t(std::strtoul(env, nullptr, 10)) : fallback;
}

std::string num(uint32_t n) {
    return std::to_string(n);
}

std::string word(uint32_t n) {
    static const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "zi", "pe", "su"};
    std::string w;
    // k runs over 100..799, and each decimal digit picks a syllable, lowest digit first, giving
    // 700 words. For example, n=5 gives k=105, which reads "ta", "ka", "lo" and makes "takalo".
    for (uint32_t k = n % 700 + 100; k > 0; k /= 10)
        w += syllables[k % 10];
    return w;
}

std::string words(uint32_t seed, int count) {
    std::string out;
    // The same seed always gives the same words.
    uint32_t x = seed * 2654435761u + 12345u;
    for (int i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        if (!out.empty())
            out += ' ';
        out += word(x >> 8);
    }
    return out;
}

std::string taskOf(uint32_t i, uint32_t workstations) {
    switch (i % 4) {
        case 0:
            return "Printer on floor " + num(i % 40) + " does not answer";
        case 1:
            return "Monitor flickers at desk " + num(i % workstations);
        case 2:
            return "Cannot log in to mail since " + num(i % 28 + 1) + " December";
        default:
            return "Scanner jams on page " + num(i % 9 + 1);
    }
}

void fill(const std::filesystem::path& dir, const char* table, uint32_t count,
          const std::function<Values(uint32_t)>& make) {
    auto t = xbase::Table::open((dir / table).string(), xbase::OpenOptions{.exclusive = true});
    // The index set is held apart while records are appended, so no tag is updated per record;
    // dropping it here lets one reindex rebuild the tags.
    auto set = t->detachIndexSet();
    for (uint32_t i = 1; i <= count; ++i)
        core::appendRecord(*t, make(i));
    set.reset();
    xbase::CdxIndexSet::reindex(*t);
}

long peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

void resetPeak() {
    // Writing "5" to clear_refs resets the kernel's peak resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace benchsite
