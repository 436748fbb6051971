#pragma once
// What sysfs tells about block devices: which disk a device number belongs to and what kind of disk
// it is. The sysfs root is a parameter so tests can lay out a small tree of their own.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/drives.h"

namespace win {

struct BlockDevice {
    std::string node;  // kernel name of the device itself ("sda1", "sr0")
    std::string disk;  // kernel name of the whole disk ("sda", "sr0")
    DriveType type = DriveType::Fixed;
};

class SysBlock {
public:
    explicit SysBlock(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}

    std::optional<BlockDevice> byNumber(unsigned major, unsigned minor) const;
    // Whole disks of one kind, in natural name order (sr2 before sr10).
    std::vector<BlockDevice> disksOfType(DriveType type) const;
    DriveType diskType(const std::string& disk) const;

private:
    std::string sysRoot_;
};

// Natural order of kernel names: shorter names first, then by text.
bool kernelNameLess(const std::string& a, const std::string& b);

}  // namespace win
