#pragma once
// The tables written by an independent engine, and the answers that engine gave about them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The fixture directory (VK_FOREIGN_FIXTURES, else the shared folder next to the checkout); empty when
// it cannot be found.
std::filesystem::path foreignFixtureDir();
// "tag NAME r1 r2 ..." lines: record numbers in each tag's order.
std::map<std::string, std::vector<uint32_t>> readExpectedTagOrders(const std::filesystem::path& expect);
// The deleted mark of each record, read straight from the table file.
std::vector<bool> readDeletedMarks(const std::filesystem::path& dbf);
