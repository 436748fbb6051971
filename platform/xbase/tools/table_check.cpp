#include "platform/xbase/tools/table_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/xbase/bulk.h"
#include "platform/xbase/error.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/memo_pointer.h"
#include "platform/xbase/table_internals.h"

namespace xbase::vkdb {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMemoHeaderSize = 512;
constexpr size_t kMemoProblemsShown = 20;
constexpr size_t kClaimsNamed = 8;         // records named per claimed block
constexpr uint64_t kMemoWindow = 1 << 20;  // bytes of the memo file read at a time

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint64_t kNoBlock = UINT64_MAX;

// The first set bit at or after `from`.
uint64_t nextBit(const std::vector<uint64_t>& bits, uint64_t from) {
    uint64_t w = from / 64;
    if (w >= bits.size())
        return kNoBlock;
    uint64_t word = bits[w] & (~uint64_t(0) << (from % 64));
    while (word == 0) {
        if (++w >= bits.size())
            return kNoBlock;
        word = bits[w];
    }
    return w * 64 + uint64_t(__builtin_ctzll(word));
}

void checkMemoHeader(Table& t, std::vector<std::string>& problems) {
    const fs::path path = t.memoPath();
    const std::string name = path.filename().string();
    unsigned char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
        problems.push_back(name + ": the memo file is too short for its header");
        return;
    }
    const uint32_t nextFree = be32(head);
    const uint32_t blockSize = uint32_t(head[6]) << 8 | head[7];
    const uint64_t size = fs::file_size(path);
    if (blockSize == 0) {
        problems.push_back(name + ": the memo block size is 0");
        return;
    }
    const uint64_t freeAt = uint64_t(nextFree) * blockSize;
    if (freeAt < kMemoHeaderSize)
        problems.push_back(name + ": the next free block " + std::to_string(nextFree) + " of " +
                           std::to_string(blockSize) +
                           " bytes lies inside the header (a new memo would overwrite it)");
    else if (freeAt + blockSize < size)
        problems.push_back(name + ": the next free block " + std::to_string(nextFree) + " of " +
                           std::to_string(blockSize) +
                           " bytes lies before the end of the file (a new memo would overwrite others)");
}

}  // namespace

TableFileCheck::TableFileCheck(Table& table) : table_(table) {
    const DbfHeader& h = table.header();
    if (const uint32_t past = uncountedRecords(table))
        problems_.push_back("the file holds " + std::to_string(past) + " records past the count of " +
                            std::to_string(table.physicalCount()) + " (a reindex counts them again)");
    for (size_t i = 0; i < h.fields.size(); ++i)
        if (h.fields[i].type == 'M')
            memoFields_.push_back(int(i));
    if (MemoFile* memo = table.memoFile()) {
        checkMemoHeader(table, problems_);
        blockSize_ = memo->blockSize();
        memoSize_ = fs::file_size(table.memoPath());
        firstBlock_ = (kMemoHeaderSize + blockSize_ - 1) / blockSize_;
        starts_.assign(size_t((memoSize_ / blockSize_ + 1) / 64 + 1), 0);
    }
}

void TableFileCheck::problem(std::string text) {
    if (++memoProblems_ <= kMemoProblemsShown)
        problems_.push_back(std::move(text));
}

std::string TableFileCheck::claimName(const Claim& c) const {
    return "record " + std::to_string(c.recno) + ", field " + table_.header().fields[size_t(c.field)].name;
}

void TableFileCheck::record(uint32_t recno, std::span<const char> bytes) {
    const DbfHeader& h = table_.header();
    for (int f : memoFields_) {
        const FieldDescriptor& field = h.fields[size_t(f)];
        uint32_t block = 0;
        try {
            block = readMemoPointer(field, bytes.data(), table_.path().filename().string(), recno);
        } catch (const FormatError& e) {
            problem(e.problem());
            continue;
        }
        if (block == 0)
            continue;
        const std::string where = claimName({recno, f}) + ": memo block " + std::to_string(block);
        if (starts_.empty()) {
            problem(where + " is given, but the table has no memo file");
            continue;
        }
        const uint64_t offset = uint64_t(block) * blockSize_;
        if (offset < kMemoHeaderSize) {
            problem(where + " lies inside the memo file's header");
            continue;
        }
        if (offset + 8 > memoSize_) {
            problem(where + " lies past the end of " + table_.memoPath().filename().string());
            continue;
        }
        uint64_t& word = starts_[block / 64];
        const uint64_t bit = uint64_t(1) << (block % 64);
        if (word & bit)
            claimedTwice_.emplace(block, block);
        word |= bit;
    }
}

// The memos the records point at, in the order they lie in the file: each one's length from its head,
// and whether it runs into the next one or past the end of the file.
void TableFileCheck::walkMemos() {
    const int fd = io::openFile(table_.memoPath().string(), true);
    struct Close {
        int fd;
        ~Close() { io::closeFile(fd); }
    } close{fd};
    const std::string name = table_.memoPath().string();
    std::vector<char> window;
    uint64_t coverEnd = 0;  // the block after the farthest memo seen so far, and where that one starts
    uint32_t coverStart = 0;
    for (uint64_t b = nextBit(starts_, firstBlock_); b != kNoBlock;) {
        // The heads that lie within one window of the first are read in one piece.
        const uint64_t from = b * blockSize_;
        uint64_t last = b;
        for (uint64_t c = nextBit(starts_, b + 1); c != kNoBlock && c * blockSize_ + 8 - from <= kMemoWindow;
             c = nextBit(starts_, c + 1))
            last = c;
        window.resize(size_t(last * blockSize_ + 8 - from));
        const size_t got = io::readAt(fd, from, window, name);
        for (uint64_t s = b; s != kNoBlock && s <= last; s = nextBit(starts_, s + 1)) {
            const uint64_t at = s * blockSize_ - from;
            if (at + 8 > got)
                break;  // the file was cut short meanwhile
            if (s < coverEnd) {
                // Inside another memo: what stands here is that memo's text, not a head.
                claimedTwice_[uint32_t(s)] = coverStart;
                continue;
            }
            const uint64_t length = be32(reinterpret_cast<const unsigned char*>(window.data() + at + 4));
            if (s * blockSize_ + 8 + length > memoSize_) {
                runPastEnd_.insert(uint32_t(s));
                continue;  // its length is damaged: it says nothing of the memos after it
            }
            const uint64_t end = s + (8 + length + blockSize_ - 1) / blockSize_;
            if (end > coverEnd) {
                coverEnd = end;
                coverStart = uint32_t(s);
            }
        }
        b = nextBit(starts_, last + 1);
    }
}

// A second reading, for damaged memo files only: which records claim the blocks found wrong.
void TableFileCheck::nameClaimants() {
    std::map<uint32_t, std::vector<Claim>> claims;
    for (const auto& [block, cover] : claimedTwice_) {
        claims[block];
        claims[cover];
    }
    for (uint32_t block : runPastEnd_)
        claims[block];
    const DbfHeader& h = table_.header();
    const std::string name = table_.path().filename().string();
    TableInternals::scan(table_, 1, table_.physicalCount(), [&](uint32_t recno, std::span<const char> bytes) {
        for (int f : memoFields_) {
            uint32_t block = 0;
            try {
                block = readMemoPointer(h.fields[size_t(f)], bytes.data(), name, recno);
            } catch (const FormatError&) {
                continue;  // reported on the first reading
            }
            auto it = claims.find(block);
            if (it != claims.end() && it->second.size() < kClaimsNamed)
                it->second.push_back({recno, f});
        }
        return true;
    });
    auto names = [&](const std::vector<Claim>& list) {
        std::string out;
        for (size_t i = 0; i < list.size(); ++i)
            out += (i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + claimName(list[i]);
        return out;
    };
    const std::string memoName = table_.memoPath().filename().string();
    for (const auto& [block, cover] : claimedTwice_) {
        std::string text = "memo block " + std::to_string(block) + " of " + memoName + " is claimed by " +
                           names(claims[block]);
        if (cover != block)
            text += " and by the memo of " + names(claims[cover]) + ", which starts at block " +
                    std::to_string(cover) + " and runs over it";
        problem(text + " (an edit of one overwrites the other)");
    }
    for (uint32_t block : runPastEnd_)
        for (const Claim& c : claims[block])
            problem(claimName(c) + ": the memo at block " + std::to_string(block) + " runs past the end of " +
                    memoName);
}

std::vector<std::string> TableFileCheck::finish() {
    if (!starts_.empty()) {
        walkMemos();
        if (!claimedTwice_.empty() || !runPastEnd_.empty())
            nameClaimants();
    }
    if (memoProblems_ > kMemoProblemsShown)
        problems_.push_back("and " + std::to_string(memoProblems_ - kMemoProblemsShown) +
                            " more memo problems");
    return std::move(problems_);
}

void TableFileCheck::readRecords() {
    TableInternals::scan(table_, 1, table_.physicalCount(), [&](uint32_t recno, std::span<const char> bytes) {
        record(recno, bytes);
        return true;
    });
}

}  // namespace xbase::vkdb
