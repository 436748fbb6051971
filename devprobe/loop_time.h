#pragma once
// The fixed busy loop whose run time the agents turn into a processor speed.

#include <cstdint>

#include "platform/win/priority.h"

namespace devprobe {

// The agents' speed tables were measured on exactly this many passes of a counter kept in memory.
inline constexpr std::int32_t loopIterations = 10000000;

void busyLoop();

// Runs the loop at raised priority and gives its time in milliseconds. Every priority that was
// raised is put back before this returns; one that could not be read is not raised at all.
std::uint32_t measureLoop(win::PriorityControl& priority, win::TickSource& ticks);

}  // namespace devprobe
