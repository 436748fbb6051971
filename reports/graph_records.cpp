#include "reports/graph_records.h"

#include <cctype>
#include <cmath>

namespace reports {

void WorkOrderTallies::add(const std::array<std::string, kFields>& keys, xbase::Date day, double charge) {
    ++orders_;
    const auto cents = static_cast<int64_t>(std::nearbyint(charge * 100.0));
    for (int f = 0; f < kFields; ++f) {
        Grouping& g = fields_[std::size_t(f)];
        // Keys compare as the graphs compare them: trailing blanks and letter case make no key of their
        // own. The key keeps the text it was first read with.
        const std::string& text = keys[std::size_t(f)];
        std::string key = text.substr(0, text.find_last_not_of(' ') + 1);
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        auto [k, newKey] = g.keyIndex.try_emplace(std::move(key), uint32_t(g.keys.size()));
        if (newKey)
            g.keys.push_back(text);
        const uint64_t place = uint64_t(k->second) << 32 | uint32_t(day.dayNumber());
        auto [t, newTally] = g.tallyIndex.try_emplace(place, uint32_t(g.tallies.size()));
        if (newTally)
            g.tallies.push_back({k->second, day, 0, 0});
        Tally& tally = g.tallies[t->second];
        ++tally.count;
        tally.cents += cents;
    }
}

void WorkOrderTallies::clear() {
    // Assigned afresh rather than cleared: a cleared map keeps its buckets.
    fields_ = {};
    orders_ = 0;
}

std::size_t WorkOrderTallies::retained() const {
    std::size_t n = 0;
    for (const Grouping& g : fields_)
        n += g.tallies.size();
    return n;
}

}  // namespace reports
