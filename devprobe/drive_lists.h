#pragma once
// The drive lists handed out to callers, kept here and named by number. A number is never given out
// twice, so a closed list's handle cannot come to stand for a newer list.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devprobe {

class DriveLists {
public:
    std::uint32_t add(std::vector<std::string> roots);
    bool contains(std::uint32_t handle) const;
    // The root at a position; nullopt when the position is past the list (or the handle unknown).
    std::optional<std::string> root(std::uint32_t handle, std::uint32_t position) const;
    bool remove(std::uint32_t handle);

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::vector<std::string>> lists_;
    std::uint32_t lastHandle_ = 0;
};

DriveLists& driveLists();

}  // namespace devprobe
