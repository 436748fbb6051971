#pragma once
// Sample rows for a demonstration data directory: code values, a few staff members, workstations with
// items, products and work orders, so that every list shows something.

#include <filesystem>

namespace core {

// Adds the sample rows to the tables of a new data directory (which holds only its initial records).
void addDemoRecords(const std::filesystem::path& directory);

}  // namespace core
