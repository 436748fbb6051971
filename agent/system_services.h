#pragma once
// The machine's own clock, message boxes and memory status for the agent programs.

#include <cstdint>

#include "agent/agent_setup.h"

namespace agent {

class SystemClock : public Clock {
public:
    LocalTime now() override;
};

// A run without a display (a scheduled one, say): each message goes to standard error as
// "title: text". On a desktop the agent's window shows its messages in boxes instead.
class StderrMessageSink : public MessageSink {
public:
    void show(const Message& message) override;
};

// True when DISPLAY or WAYLAND_DISPLAY names a display: the agent runs with its window.
bool hasDisplay();

// Total physical memory from sysinfo().
bool systemMemoryStatus(std::uint64_t& totalBytes);

}  // namespace agent
