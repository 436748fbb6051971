/*
 * Reads and writes memo texts in a file of fixed-size blocks behind a 512-byte header, which holds
 * the next free block and the block size as big-endian numbers. A memo is addressed by its block
 * number, 0 meaning none, and starts with an 8-byte head whose second word is the text's length.
 * open takes the block size from an existing header; create writes a fresh one through clear.
 * write, under an exclusive lock on the header lock byte, rewrites a memo in place when it fits
 * its old blocks and otherwise appends it.
 */
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <vector>

#include "platform/xbase/error.h"
#include "platform/xbase/file_io.h"

namespace xbase {
namespace {

constexpr uint32_t kHeaderSize = 512;

uint32_t be32(const char* p) {
    auto u = [&](int i) { return uint32_t(static_cast<unsigned char>(p[i])); };
    return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}
void putBe32(char* p, uint32_t v) {
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

// Ceiling division: 520 bytes in blocks of 64 take 9 blocks.
uint64_t blocksFor(uint64_t bytes, uint32_t blockSize) {
    return (bytes + blockSize - 1) / blockSize;
}

}  // namespace

MemoFile::MemoFile(MemoFile&& o) noexcept {
    *this = std::move(o);
}

MemoFile& MemoFile::operator=(MemoFile&& o) noexcept {
    if (this != &o) {
        io::closeFile(fd_);
        path_ = std::move(o.path_);
        fd_ = o.fd_;
        readOnly_ = o.readOnly_;
        blockSize_ = o.blockSize_;
        // The source no longer owns the descriptor, so its destructor leaves it open.
        o.fd_ = -1;
    }
    return *this;
}

MemoFile::~MemoFile() {
    io::closeFile(fd_);
}

MemoFile MemoFile::open(const std::filesystem::path& path, bool readOnly) {
    MemoFile m;
    m.path_ = path;
    m.readOnly_ = readOnly;
    m.fd_ = io::openFile(path.string(), readOnly);
    char head[8];
    if (io::readAt(m.fd_, 0, head, path.string()) < 8)
        throw FormatError(path.string(), "file too short for a memo header");
    // The block size is the 16-bit value at bytes 6 and 7; 0 is refused because every offset and
    // block count divides or multiplies by it.
    uint32_t bs = (uint32_t(static_cast<unsigned char>(head[6])) << 8) | static_cast<unsigned char>(head[7]);
    if (bs == 0)
        throw FormatError(path.string(), "memo block size is 0");
    m.blockSize_ = bs;
    return m;
}

MemoFile MemoFile::create(const std::filesystem::path& path, uint32_t blockSize) {
    MemoFile m;
    m.path_ = path;
    m.readOnly_ = false;
    m.blockSize_ = blockSize;
    m.fd_ = io::createFile(path.string(), false);
    m.clear();
    return m;
}

void MemoFile::clear() {
    std::vector<char> head(kHeaderSize, 0);
    // The first data block is the first one past the header: 8 for blocks of 64, 1 for blocks of
    // 512 or more.
    putBe32(head.data(), uint32_t(blocksFor(kHeaderSize, blockSize_)));
    head[6] = char(blockSize_ >> 8);
    head[7] = char(blockSize_);
    // The header first: stopped before the cut, the file still reads as a memo file.
    io::writeAt(fd_, 0, head, path_.string());
    io::truncateFile(fd_, kHeaderSize, path_.string());
}

std::string MemoFile::read(uint32_t block) const {
    if (block == 0)
        return {};
    const std::string name = path_.string();
    uint64_t offset = uint64_t(block) * blockSize_;
    uint64_t size = io::fileSize(fd_, name);
    // Block 8 of a file with 64-byte blocks lies at offset 512, the first byte past the header; a
    // lower offset would read the header as a memo.
    if (offset < kHeaderSize || offset + 8 > size)
        throw FormatError(name, "memo block " + std::to_string(block) + " lies outside the file");
    char head[8];
    io::readAt(fd_, offset, head, name);
    // Only the length at bytes 4 to 7 is used; the first word of the head is not checked.
    uint32_t length = be32(head + 4);
    if (offset + 8 + length > size)
        throw FormatError(name, "memo at block " + std::to_string(block) + " runs past the end of the file");
    std::string text(length, '\0');
    io::readAt(fd_, offset + 8, text, name);
    return text;
}

void MemoFile::fill(ReadWindow& window, uint64_t offset, uint64_t length) const {
    window.offset = offset;
    // At least kReadWindowBytes are read, so following memos may fall in the same window; the
    // buffer then shrinks to what the file held near its end.
    window.bytes.resize(size_t(std::max<uint64_t>(kReadWindowBytes, length)));
    window.bytes.resize(io::readAt(fd_, offset, window.bytes, path_.string()));
}

std::string MemoFile::read(uint32_t block, ReadWindow& window) const {
    if (block == 0)
        return {};
    const std::string name = path_.string();
    const uint64_t offset = uint64_t(block) * blockSize_;
    const auto holds = [&](uint64_t length) {
        return offset >= window.offset && offset + length <= window.offset + window.bytes.size();
    };
    if (offset < kHeaderSize)
        throw FormatError(name, "memo block " + std::to_string(block) + " lies outside the file");
    // The window is refilled from this memo's own offset; if it still lacks the head, the file
    // ends before it.
    if (!holds(8))
        fill(window, offset, 8);
    if (!holds(8))
        throw FormatError(name, "memo block " + std::to_string(block) + " lies outside the file");
    const uint32_t length = be32(window.bytes.data() + (offset - window.offset) + 4);
    if (!holds(8 + uint64_t(length)))
        fill(window, offset, 8 + uint64_t(length));
    if (!holds(8 + uint64_t(length)))
        throw FormatError(name, "memo at block " + std::to_string(block) + " runs past the end of the file");
    return window.bytes.substr(size_t(offset - window.offset + 8), length);
}

uint32_t MemoFile::write(std::string_view text, uint32_t oldBlock) {
    if (readOnly_)
        throw IoError(path_.string(), "write (opened read-only)", EBADF);
    // Empty text stores nothing: the caller gets block 0 and the old memo's blocks are neither
    // reused nor cleared.
    if (text.empty())
        return 0;
    const std::string name = path_.string();
    if (text.size() > 0x7FFFFFF0u)
        throw ValueError("memo text too long");
    const uint32_t needed = uint32_t(blocksFor(8 + uint64_t(text.size()), blockSize_));

    if (!io::lockWithRetry(fd_, io::kHeaderLockByte, 1, io::LockKind::Exclusive, name))
        throw LockError(name + ": the memo file is locked by another user");
    // Releases the header lock byte on every exit, including the throws below.
    struct Unlock {
        int fd;
        ~Unlock() { io::unlock(fd, io::kHeaderLockByte, 1); }
    } unlock{fd_};

    uint64_t size = io::fileSize(fd_, name);
    uint32_t block = 0;
    if (oldBlock != 0) {
        uint64_t offset = uint64_t(oldBlock) * blockSize_;
        if (offset >= kHeaderSize && offset + 8 <= size) {
            char head[8];
            io::readAt(fd_, offset, head, name);
            uint32_t oldLength = be32(head + 4);
            // Reuse needs the old memo wholly inside the file and its blocks big enough: with
            // 64-byte blocks an old length of 100 takes 2 blocks, which hold up to 120 bytes of
            // new text, while 121 needs 3 and goes to the end.
            if (offset + 8 + oldLength <= size && blocksFor(8 + uint64_t(oldLength), blockSize_) >= needed)
                block = oldBlock;
        }
    }
    char head[8];
    io::readAt(fd_, 0, head, name);
    // New memos go to the end of the file. The header's next-free block is kept up to date but not
    // trusted: a damaged one must neither overwrite live memos nor throw the memo far past the end.
    const uint64_t firstData = blocksFor(kHeaderSize, blockSize_);
    // A file size that is not a whole number of blocks rounds up, so a partial last block is never
    // overwritten.
    const uint64_t endBlock = blocksFor(size, blockSize_);
    const uint64_t nextFree64 = std::max<uint64_t>(firstData, endBlock);
    if (nextFree64 > 0xFFFFFFFFull)
        throw IoError(name, "grow the memo file beyond its limit", EFBIG);
    const uint32_t nextFree = uint32_t(nextFree64);
    bool append = block == 0;
    if (append)
        block = nextFree;
    if (uint64_t(block) + needed > 0xFFFFFFFFull)
        throw IoError(name, "grow the memo file beyond its limit", EFBIG);

    // Zero-padded to whole blocks; the head's first word is 1, the second the text's length.
    std::vector<char> data(size_t(needed) * blockSize_, '\0');
    putBe32(data.data(), 1);
    putBe32(data.data() + 4, uint32_t(text.size()));
    std::copy(text.begin(), text.end(), data.begin() + 8);
    io::writeAt(fd_, uint64_t(block) * blockSize_, data, name);
    // Only an append moves the header on, after the data is written; placement reads the file
    // size, so a stale header does no harm.
    if (append) {
        putBe32(head, block + needed);
        io::writeAt(fd_, 0, std::span<const char>(head, 4), name);
    }
    return block;
}

void MemoFile::sync() {
    io::syncFile(fd_, path_.string());
}

}  // namespace xbase
