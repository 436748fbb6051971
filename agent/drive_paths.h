#pragma once
// Drive-letter paths of the workstation ("C:\AUTOEXEC.BAT") and the directories the letters stand for.

#include <filesystem>
#include <optional>
#include <string_view>

#include "agent/agent_setup.h"

namespace agent {

// The machine's drive map (VK_DRIVES where set), read at each call.
DriveDirectory machineDriveDirectory();

// "X:\DIR\FILE" (or with "/") to the file under the directory of drive X, each part found without
// regard to case. "." parts are dropped and ".." never climbs above the drive's root, as on the
// workstation. nullopt for any other form of path and for a letter the machine does not have.
std::optional<std::filesystem::path> translateDrivePath(std::string_view path, const DriveDirectory& drives);

}  // namespace agent
