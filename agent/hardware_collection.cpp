#include "agent/hardware_collection.h"

namespace agent {

void collectHardware(Variant, const CollectionInput&, HardwareRecord&) {}

}  // namespace agent
