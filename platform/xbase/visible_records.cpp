#include "platform/xbase/visible_records.h"

#include <vector>

#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"

namespace xbase {
namespace {

// Below this share of the file a query's records are read one by one; above it one pass in large
// chunks reads less per record than a call each.
constexpr uint32_t kFewShare = 8;

}  // namespace

bool forEachVisible(Table& table, const std::function<bool(uint32_t, std::span<const char>)>& fn) {
    table.flush();
    const uint32_t count = table.physicalCount();
    if (table.hasQuery() && uint64_t(table.queryCount()) * kFewShare <= count) {
        std::vector<char> bytes(table.header().recordLength);
        for (uint32_t r = 1; r <= count; ++r) {
            if (!table.inQuery(r))
                continue;
            table.readRecord(r, bytes);
            if (table.isVisible(r, bytes) && !fn(r, bytes))
                return false;
        }
        return true;
    }
    return TableInternals::scan(table, 1, count, [&](uint32_t r, std::span<const char> bytes) {
        return !table.isVisible(r, bytes) || fn(r, bytes);
    });
}

}  // namespace xbase
