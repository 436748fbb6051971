#pragma once
// One run of an agent in the two halves its window calls apart: the start-up of the load handler
// (command line, once-a-day rule, schedule) and the audit, started by QUIET in the load handler or by
// the window's first timer tick. Without a window runAgent (agent_setup.h) calls both at once.
// The run keeps the setup by reference; the caller keeps it alive. One thread.

#include <optional>

#include "agent/agent_setup.h"
#include "agent/command_line.h"
#include "agent/devprobe_calls.h"
#include "agent/sx_calls.h"

namespace agent {

class AgentRun {
public:
    explicit AgentRun(const AgentSetup& setup);

    // The start-up. nullopt when the audit is to run; otherwise the run has ended (a command-line
    // error or a missing schedule, with its message; already audited today; not due) and this is
    // its exit status.
    std::optional<int> startUp();
    // After a start-up that gave nullopt: QUIET was given, so the audit runs at once.
    bool quiet() const { return line_.quiet; }
    // The audit (raw mode: the loop time only), with every engine work area closed after it; the
    // exit status. An agent audits once: a second call gives 1 and does nothing.
    int audit();

private:
    const AgentSetup& setup_;
    CommandLine line_;
    SxCalls sx_;
    DevprobeCalls devprobe_;
    bool audited_ = false;
};

}  // namespace agent
