#include "agent/hardware_collection.h"

#include "agent/hardware_common.h"

namespace agent {

void collectHardware(Variant variant, const CollectionInput& input, HardwareRecord& record) {
    if (variant == Variant::Roamscan) {
        collectHardware95(input, record);
    } else {
        collectHardwareNT(input, record);
        collectNetCardsNT(input, record);
    }
}

}  // namespace agent
