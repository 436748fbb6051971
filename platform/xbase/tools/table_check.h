#pragma once
// What `vkdb check` finds wrong in a table's own files, beyond what opening the table already refuses:
// whole records past the header's count (another program's append that never counted them, or a count
// cut back), a memo file whose next free block or block size is impossible, memo pointers that reach
// outside the memo file or whose memo runs past its end, and memo blocks that two records claim (a
// pointer copied into another record, or into the middle of another memo): an edit of one memo would
// overwrite the other. A header longer than its fields need is no fault (other programs pad it).
//
// The records are read once, in large pieces, by whoever reads them anyway (the index check): this
// class is shown each record and keeps a bit per memo block. The memo file is then read once in
// ascending order, only the heads of the memos the records point at. Only a damaged memo file is read
// a second time, to name the records that claim one block. Reads only.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/xbase/table.h"

namespace xbase::vkdb {

class TableFileCheck {
public:
    // Checks the header and the memo file's header at once. Throws IoError when a file cannot be read.
    explicit TableFileCheck(Table& table);

    // Each record of the table, in record order, once.
    void record(uint32_t recno, std::span<const char> bytes);
    // Reads the records itself, for a table whose index does not read them.
    void readRecords();
    // The problems found, each a sentence; empty when sound. Reads the memo file.
    std::vector<std::string> finish();

private:
    struct Claim {
        uint32_t recno;
        int field;
    };
    void problem(std::string text);
    void walkMemos();
    void nameClaimants();
    std::string claimName(const Claim& c) const;

    Table& table_;
    std::vector<std::string> problems_;
    size_t memoProblems_ = 0;
    std::vector<int> memoFields_;
    // Blocks of the memo file where a record's memo starts (a bit each); empty without a memo file.
    std::vector<uint64_t> starts_;
    uint64_t memoSize_ = 0;
    uint32_t blockSize_ = 0;
    uint32_t firstBlock_ = 0;  // the first block after the memo file's header
    // Damage found in the memo file: blocks claimed twice (with the start of the memo that covers it, or
    // the block itself when two records point at it), and memos that run past the end of the file.
    std::map<uint32_t, uint32_t> claimedTwice_;
    std::set<uint32_t> runPastEnd_;
};

}  // namespace xbase::vkdb
