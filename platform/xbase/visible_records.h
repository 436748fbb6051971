#pragma once
// Every record a cursor can see, read in record order for counts and sums that look at a field or two
// of many records: no index order is walked and the cursor does not move.

#include <cstdint>
#include <functional>
#include <span>

namespace xbase {

class Table;

// Calls fn(recno, bytes) for each record visible under the Deleted setting, the query and the filter,
// in record order; fn returns false to stop. A query holding few records has just those read, one by
// one; otherwise the file is read in large chunks. Returns false when fn stopped it. Throws what reading
// throws (FormatError for a file cut short).
bool forEachVisible(Table& table, const std::function<bool(uint32_t, std::span<const char>)>& fn);

}  // namespace xbase
