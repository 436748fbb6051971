#include "platform/xbase/visible_records.h"

#include <vector>

#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"

namespace xbase {
namespace {

// Below this share of the file only a query's records are read (alone, or in pieces where they lie
// close together); above it one pass over the whole file.
constexpr uint32_t kFewShare = 8;

}  // namespace

bool forEachVisible(Table& table, const std::function<bool(uint32_t, std::span<const char>)>& fn) {
    table.flush();
    const uint32_t count = table.physicalCount();
    std::vector<uint32_t> records;
    if (table.hasQuery()) {
        // Counted here rather than by queryCount(), which may read every record's deleted mark first.
        for (uint32_t r = 1; r <= count; ++r)
            if (table.inQuery(r))
                records.push_back(r);
    }
    if (table.hasQuery() && uint64_t(records.size()) * kFewShare <= count) {
        return TableInternals::scanRecords(table, records, [&](uint32_t r, std::span<const char> bytes) {
            return !table.isVisible(r, bytes) || fn(r, bytes);
        });
    }
    return TableInternals::scan(table, 1, count, [&](uint32_t r, std::span<const char> bytes) {
        return !table.isVisible(r, bytes) || fn(r, bytes);
    });
}

}  // namespace xbase
