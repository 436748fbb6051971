#pragma once
// Drive-letter paths of the workstation ("C:\AUTOEXEC.BAT") and the directories the letters stand for:
// the platform's translation, which the program's own windows share.

#include "agent/agent_setup.h"
#include "platform/win/drive_paths.h"

namespace agent {

using win::machineDriveDirectory;
using win::translateDrivePath;

}  // namespace agent
