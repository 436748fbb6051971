#pragma once
// Gives the machine's drives their letters. C: is the root file system; A: and B: are diskette
// drives, where the machine has them; the other local mounts (ordered by mount point), the optical
// drives (by device name, with or without a disc) and network mounts (by mount point) follow from D:.
// A pinned map (VK_DRIVES, "C=/,D=/media/cdrom") replaces the whole of this.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/block_devices.h"
#include "platform/win/drives.h"
#include "platform/win/mount_table.h"

namespace win {

struct MappedDrive {
    char letter = 0;
    std::string path;  // the directory the root stands for; empty when the drive holds no medium
    DriveType type = DriveType::Unknown;
    std::string device;  // kernel name of its block device; empty when it has none
};

struct PinnedDrive {
    char letter = 0;
    std::string path;
};

// Entries are "letter=absolute path" separated by commas; a malformed entry or a letter given a
// second time is left out.
// `refused`, when given, receives each entry left out, as written.
std::vector<PinnedDrive> parsePinnedDrives(std::string_view text,
                                           std::vector<std::string>* refused = nullptr);

std::vector<MappedDrive> mapMachineDrives(const std::vector<MountEntry>& mounts, const SysBlock& sys);

// Each pinned path takes its type from the mount that holds it; a path that is not a directory is a
// drive without a root directory.
std::vector<MappedDrive> mapPinnedDrives(const std::vector<PinnedDrive>& pins,
                                         const std::vector<MountEntry>& mounts, const SysBlock& sys);

}  // namespace win
