#include "devprobe/drive_lists.h"

namespace devprobe {

std::uint32_t DriveLists::add(std::vector<std::string> roots) {
    std::lock_guard lock(mutex_);
    // 0 is never a handle; after four thousand million lists the numbers would come round again,
    // so skip any still in use.
    do {
        ++lastHandle_;
    } while (lastHandle_ == 0 || lists_.count(lastHandle_) != 0);
    lists_.emplace(lastHandle_, std::move(roots));
    return lastHandle_;
}

bool DriveLists::contains(std::uint32_t handle) const {
    std::lock_guard lock(mutex_);
    return lists_.count(handle) != 0;
}

std::optional<std::string> DriveLists::root(std::uint32_t handle, std::uint32_t position) const {
    std::lock_guard lock(mutex_);
    const auto it = lists_.find(handle);
    if (it == lists_.end() || position >= it->second.size()) {
        return std::nullopt;
    }
    return it->second[position];
}

bool DriveLists::remove(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    return lists_.erase(handle) != 0;
}

DriveLists& driveLists() {
    static DriveLists lists;
    return lists;
}

}  // namespace devprobe
