#pragma once
// The machine's real drives: letters from the mount table and sysfs (or from VK_DRIVES), space from
// statvfs, media types from sysfs and, for diskette drives, from the drive itself.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/drive_map.h"
#include "platform/win/drives.h"

namespace win {

struct SystemPaths {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
};

class LinuxDrives : public Drives {
public:
    // Without a pinned map the VK_DRIVES environment variable is read at each listing; an empty map
    // (or variable) leaves the machine's own letters.
    explicit LinuxDrives(SystemPaths paths = {}, std::optional<std::string> pinnedMap = std::nullopt);

    bool rootNames(std::vector<std::string>& roots, std::uint32_t& error) override;
    DriveType driveType(const std::string& root) override;
    bool space(const std::string& root, DriveSpace& space, std::uint32_t& error) override;
    std::unique_ptr<DriveDevice> openDevice(const std::string& root, std::uint32_t& error) override;

    // The current map; false with an errno code when the mount table cannot be read.
    bool currentMap(std::vector<MappedDrive>& drives, std::uint32_t& error) const;

private:
    std::optional<MappedDrive> find(const std::string& root) const;

    SystemPaths paths_;
    std::optional<std::string> pinnedMap_;
};

// "C:\" to 'C'; 0 for anything that is not a drive root.
char letterOfRoot(const std::string& root);

// Media types of a diskette drive from the kernel's drive-type name ("H1440"); empty when unknown.
std::vector<std::uint32_t> disketteMediaTypes(const std::string& driveTypeName);

}  // namespace win
