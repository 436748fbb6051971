#pragma once
// The audit: loop time, drive walk, result id, hardware table from the template, captured files,
// program list, the hardware record. Runs once and gives the agent's exit status.

#include "agent/agent_setup.h"
#include "agent/command_line.h"
#include "agent/devprobe_calls.h"
#include "agent/sx_calls.h"

namespace agent {

int runAudit(const AgentSetup& setup, const CommandLine& line, DevprobeCalls& devprobe, SxCalls& sx);

}  // namespace agent
