#pragma once
// Whether the files of a table may have changed since they were last read, told from outside: each
// file's size, modification time and identity, taken before the read. Asking costs a stat call per
// file, so a periodic refresh can ask before it reads anything.
//
// File systems stamp a write with a coarse clock, so a write just after a look can carry the very time
// the look saw. A modification time is therefore trusted only once it lies well before the moment it
// was seen; until then the files count as changed.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace data {

class ChangeWatch {
public:
    explicit ChangeWatch(std::vector<std::filesystem::path> files = {});

    // Notes the files' state now; call it just before reading them.
    void reset();
    // False only when no file differs from what reset() noted and every time noted was settled then.
    bool changed() const;

private:
    struct FileState {
        bool exists = false;
        uint64_t size = 0;
        uint64_t inode = 0;
        int64_t modifiedNs = 0;
        bool operator==(const FileState&) const = default;
    };
    static FileState stateOf(const std::filesystem::path& file);

    std::vector<std::filesystem::path> files_;
    std::vector<FileState> seen_;
    bool settled_ = false;
};

}  // namespace data
