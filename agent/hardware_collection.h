#pragma once
// The platform's hardware facts of the record: what the workstation system's registry, the probe
// library and the memory status tell.

#include <cstdint>

#include "agent/agent_setup.h"
#include "agent/devprobe_calls.h"
#include "agent/hardware_record.h"

namespace win {
class Registry;
}

namespace agent {

struct CollectionInput {
    std::uint32_t loopTime = 0;  // milliseconds; 0 when it could not be measured
    bool cdromSeen = false;
    DevprobeCalls* devprobe = nullptr;
    const win::Registry* registry = nullptr;
    MemoryStatus memoryStatus;
};

// CollectHardware95 for roamscan; CollectHardwareNT and then CollectNetCardsNT for nodescan.
void collectHardware(Variant variant, const CollectionInput& input, HardwareRecord& record);

}  // namespace agent
