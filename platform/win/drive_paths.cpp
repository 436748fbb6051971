#include "platform/win/drive_paths.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/win/linux_drives.h"
#include "platform/xbase/file_names.h"

namespace win {

DriveDirectory machineDriveDirectory() {
    return [](char letter) -> std::optional<std::filesystem::path> {
        const LinuxDrives drives;
        std::vector<MappedDrive> map;
        std::uint32_t error = 0;
        if (!drives.currentMap(map, error)) {
            return std::nullopt;
        }
        const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (const auto& drive : map) {
            if (drive.letter == wanted && !drive.path.empty()) {
                return std::filesystem::path(drive.path);
            }
        }
        return std::nullopt;
    };
}

std::optional<std::filesystem::path> translateDrivePath(std::string_view path, const DriveDirectory& drives) {
    if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
        (path[2] != '\\' && path[2] != '/')) {
        return std::nullopt;
    }
    const auto root = drives(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    if (!root) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (std::size_t i = 3; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/') {
            endPart();
        } else {
            part.push_back(path[i]);
        }
    }
    endPart();
    if (parts.empty()) {
        return std::nullopt;  // the drive's root is no file
    }
    std::string joined = root->string();
    for (const auto& p : parts) {
        joined += "/" + p;
    }
    return xbase::resolvePath(joined);
}

}  // namespace win
