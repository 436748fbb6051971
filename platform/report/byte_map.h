#pragma once
// Byte strings mapped to byte strings, for the keys of a report's rows: every entry is held in one
// block of bytes and found through one table of places, so that a lookup touches two places in
// memory where a map of strings touches a node and the blocks of its key and value. A million rows
// over thousands of keys wait on memory, not on the work of their lookups.
//
// A value found stays valid until the next add.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class ByteMap {
public:
    // The value held for `key`; nullopt when none is.
    std::optional<std::string_view> find(std::string_view key) const;
    // Holds `value` for `key`, which must not be held yet. Throws Error past 4 GB of entries.
    void add(std::string_view key, std::string_view value);

    size_t size() const { return count_; }
    // About the bytes the map takes.
    size_t bytesHeld() const { return bytes_.capacity() + places_.capacity() * sizeof(std::uint64_t); }

private:
    void place(std::uint64_t hash, std::uint32_t offset);

    std::string bytes_;  // each entry: its key's length and its value's (4 bytes each), key, value
    // By hash: the hash's high half, then the entry's offset in bytes_ plus 1; 0 where none is.
    std::vector<std::uint64_t> places_;
    size_t count_ = 0;
};

}  // namespace report
