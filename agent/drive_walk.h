#pragma once
// What the audit learns from the probe library's drive list.

#include <cstdint>
#include <string>

#include "agent/agent_setup.h"
#include "agent/devprobe_calls.h"

namespace agent {

struct DriveFacts {
    int fixedDrives = 0;
    // Total and free megabytes of the fixed drives C, D and E (index 0 .. 2); 0 when unknown.
    std::uint64_t totalMb[3] = {0, 0, 0};
    std::uint64_t freeMb[3] = {0, 0, 0};
    std::string driveA;  // "5.25 Floppy", "3.5 Floppy" or empty
    std::string driveB;
    bool cdromSeen = false;
};

// False when the list cannot be asked for at all (the library or its export is missing); a list
// that the library refuses gives all zeros.
bool walkDrives(Variant variant, DevprobeCalls& devprobe, DriveFacts& facts);

}  // namespace agent
