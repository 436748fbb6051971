// What the large-site benches share: their settings from the environment, the made-up texts of their
// work orders, filling a table in bulk, and the process's peak memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace benchsite {

using Values = std::vector<std::pair<std::string, std::string>>;

// The number in environment variable `name`, or `fallback` when it is not set.
uint32_t fromEnv(const char* name, uint32_t fallback);

std::string num(uint32_t n);

// Words of the notes and descriptions: a few hundred, each in a few hundredths of the orders.
std::string word(uint32_t n);
std::string words(uint32_t seed, int count);

// A work order's task, one of four kinds; the printer one holds the common word the searches look for.
std::string taskOf(uint32_t i, uint32_t workstations);

// Appends `count` records made by `make` to a table of `dir`, with its tags rebuilt once at the end (as
// a reindex would) rather than kept up record by record.
void fill(const std::filesystem::path& dir, const char* table, uint32_t count,
          const std::function<Values(uint32_t)>& make);

// The process's peak resident memory since the last reset, in MB (-1 when it cannot be read).
long peakMegabytes();
void resetPeak();

}  // namespace benchsite
