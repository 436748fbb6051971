#pragma once
// Processor speed in MHz judged from the probe library's loop time in milliseconds.

#include <cstdint>

namespace agent {

// Both agents, for processors of the Pentium family.
int pentiumMhz(std::uint32_t loopTime);
// roamscan, for other processors.
int roamscanMhz(std::uint32_t loopTime);
// nodescan, for other processors.
int nodescanMhz(std::uint32_t loopTime);

}  // namespace agent
