#pragma once
// The .FPT memo file: a 512-byte header (next free block, big-endian, at 0; block size, big-endian, at 6)
// followed by blocks. A memo starts at a block with an 8-byte block header (type 1 = text, length, both
// big-endian) and runs over as many blocks as it needs. New files use 64-byte blocks; any size is read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace xbase {

class MemoFile {
public:
    static constexpr uint32_t kDefaultBlockSize = 64;

    // Opens an existing memo file. Throws IoError or FormatError.
    static MemoFile open(const std::filesystem::path& path, bool readOnly);
    // Creates an empty memo file (overwriting none: throws IoError when it exists).
    static MemoFile create(const std::filesystem::path& path, uint32_t blockSize = kDefaultBlockSize);

    MemoFile(MemoFile&&) noexcept;
    MemoFile& operator=(MemoFile&&) noexcept;
    ~MemoFile();

    const std::filesystem::path& path() const { return path_; }
    uint32_t blockSize() const { return blockSize_; }

    // The text of the memo at `block`; 0 is the empty memo. A block or length outside the file throws
    // FormatError naming the file.
    std::string read(uint32_t block) const;

    // A piece of the file read ahead, for a pass over many memos.
    struct ReadWindow {
        uint64_t offset = 0;
        std::string bytes;
    };
    static constexpr size_t kReadWindowBytes = size_t(1) << 20;
    // As read(block), served from `window` when the memo lies within it; otherwise the window is read
    // anew from the memo's start, kReadWindowBytes (or the whole memo) in one call. Memos met in file
    // order (a pass over records written one after the other) so cost one read per window, not three
    // calls each. The window holds what the file held when it was read: for a pass under a lock only.
    std::string read(uint32_t block, ReadWindow& window) const;
    // Stores `text` and returns its block (0 for empty text). When the new text fits in the blocks of
    // `oldBlock` it is rewritten in place, otherwise it goes to the end of the file.
    uint32_t write(std::string_view text, uint32_t oldBlock = 0);
    // Drops every memo (zap): only the header remains.
    void clear();
    void sync();

private:
    MemoFile() = default;
    // Makes `window` hold the file from `offset` on, at least `length` bytes where the file has them.
    void fill(ReadWindow& window, uint64_t offset, uint64_t length) const;
    std::filesystem::path path_;
    int fd_ = -1;
    bool readOnly_ = true;
    uint32_t blockSize_ = kDefaultBlockSize;
};

}  // namespace xbase
