#pragma once
// The kernel's table of mounts (/proc/self/mountinfo), parsed into plain records.

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct MountEntry {
    unsigned major = 0;  // device number as the kernel reports it; 0 for file systems without one
    unsigned minor = 0;
    std::string root;  // the part of the file system that is mounted ("/" for the whole of it)
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// Lines that do not have the mountinfo shape are skipped. Octal escapes (\040 for a blank) are decoded.
std::vector<MountEntry> parseMountInfo(std::string_view text);

}  // namespace win
