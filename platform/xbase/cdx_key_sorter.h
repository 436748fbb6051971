#pragma once
// Sorts the keys of one tag for a bulk build within a fixed amount of memory. Keys of one length are
// gathered in any order; while they fit the memory given they are sorted there, and beyond it they are
// sorted in runs that go to an unnamed temporary file beside the index and are merged when read back.
// The file has no name from the start (or loses it at once), so nothing is left behind on any path, a
// crash included.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_tag.h"

namespace xbase::cdx {

class KeySorter : public SortedKeys {
public:
    // `budget` bounds the bytes held for keys, while gathering and while merging alike. A unique tag
    // keeps only the first record of each key.
    KeySorter(int keyLen, bool unique, size_t budget, std::filesystem::path tempDir);
    ~KeySorter() override;
    KeySorter(const KeySorter&) = delete;
    KeySorter& operator=(const KeySorter&) = delete;

    // `key` holds exactly the key length's bytes.
    void add(std::string_view key, uint32_t rec);
    // Room for the key of `rec`, to be filled with exactly the key length's bytes before the next call:
    // a caller that encodes keys itself writes them here without a copy between.
    char* place(uint32_t rec);
    // Ends the gathering: the keys are then read back in order through next().
    void finish();
    bool next(std::string_view& key, uint32_t& rec) override;

    uint64_t count() const { return added_; }
    size_t runs() const { return runs_.size(); }  // sorted runs written out (none while keys fit)

private:
    struct Item {
        uint64_t prefix;  // the first eight bytes, big-endian: most comparisons end here
        uint32_t at;      // record offset in buf_
    };
    struct Run;
    void sortBuffer();
    void spill();
    void writeOut(const char* data, size_t n);
    void flushOut();
    void refill(Run& r);
    bool runBefore(size_t a, size_t b) const;
    bool nextRecord(const char*& rec);

    int keyLen_;
    size_t stride_;  // key bytes and a big-endian record number: bytewise order is (key, record) order
    bool unique_;
    size_t budget_;
    size_t capacity_;  // records held before a run is written
    std::filesystem::path tempDir_;
    std::unique_ptr<char[]> buf_;  // `capacity_` records, filled from the start as keys come
    size_t held_ = 0;              // records in buf_
    std::vector<Item> items_;
    uint64_t added_ = 0;
    bool finished_ = false;
    size_t cursor_ = 0;  // next item to give back when nothing was spilled
    int fd_ = -1;
    uint64_t fileEnd_ = 0;
    std::vector<char> out_;  // writes to the temporary file are gathered here
    std::vector<std::unique_ptr<Run>> runs_;
    static constexpr size_t kNoRun = SIZE_MAX;
    std::vector<size_t> tree_;  // the merge's tournament of runs (see finish)
    bool advance_ = false;      // the winning run's current record was given back: move it on first
    std::string lastKey_;       // the key given back last: a unique tag skips its other records
    bool haveLast_ = false;
};

}  // namespace xbase::cdx
