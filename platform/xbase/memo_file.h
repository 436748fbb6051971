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
    // Stores `text` and returns its block (0 for empty text). When the new text fits in the blocks of
    // `oldBlock` it is rewritten in place, otherwise it goes to the end of the file.
    uint32_t write(std::string_view text, uint32_t oldBlock = 0);
    // Drops every memo (zap): only the header remains.
    void clear();
    void sync();

private:
    MemoFile() = default;
    std::filesystem::path path_;
    int fd_ = -1;
    bool readOnly_ = true;
    uint32_t blockSize_ = kDefaultBlockSize;
};

}  // namespace xbase
