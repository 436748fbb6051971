#pragma once
// Drive-letter paths ("C:\AUTOEXEC.BAT", "K:\KB\RUN.EXE") and the directories the letters stand for,
// as the machine's drive map gives them (VK_DRIVES where set).

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace win {

// The directory a drive letter stands for; nullopt for a letter the machine does not have.
using DriveDirectory = std::function<std::optional<std::filesystem::path>(char letter)>;

// The machine's drive map (VK_DRIVES where set), read at each call.
DriveDirectory machineDriveDirectory();

// "X:\DIR\FILE" (or with "/") to the file under the directory of drive X, each part found without
// regard to case. "." parts are dropped and ".." never climbs above the drive's root, as on the
// workstation. nullopt for any other form of path and for a letter the machine does not have.
std::optional<std::filesystem::path> translateDrivePath(std::string_view path, const DriveDirectory& drives);

}  // namespace win
