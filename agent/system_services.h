#pragma once
// The machine's own clock, message boxes and memory status for the agent programs.

#include <cstdint>

#include "agent/agent_setup.h"

namespace agent {

class SystemClock : public Clock {
public:
    LocalTime now() override;
};

// Each message goes to standard error; on a desktop it is also shown in a box by zenity or xmessage,
// when one of them is installed, and the agent waits until the box is closed.
class DesktopMessageSink : public MessageSink {
public:
    void show(const Message& message) override;
};

// Total physical memory from sysinfo().
bool systemMemoryStatus(std::uint64_t& totalBytes);

}  // namespace agent
