// Start-up of an agent: command line and environment, the once-a-day rule, the schedule, then the
// audit. Every path ends the run; the programs end the process with the status given back.

#include <exception>
#include <string>

#include "agent/agent_setup.h"
#include "agent/audit_run.h"
#include "agent/command_line.h"
#include "agent/devprobe_calls.h"
#include "agent/result_files.h"
#include "agent/schedule.h"
#include "agent/sx_calls.h"

namespace agent {

namespace {

constexpr int kEnded = 0;
constexpr int kEndedWithMessage = 1;

int userError(const AgentSetup& setup, const char* text) {
    setup.messages->show({text, "User Error", MessageIcon::Stop});
    return kEndedWithMessage;
}

}  // namespace

int runAgent(const AgentSetup& setup) {
    CommandLine line;
    switch (parseCommandLine(setup.commandLine, setup.environment, line)) {
        case CommandLineError::ServerDrives:
            return userError(setup, "You must specify drive letter(s) after 'server='");
        case CommandLineError::WorkstationNumber:
            return userError(setup, "You must specify workstation number after 'vka='");
        case CommandLineError::None:
            break;
    }
    const LocalTime today = setup.clock->now();
    SxCalls sx(setup.agentDirectory);
    DevprobeCalls devprobe(setup.agentDirectory);

    if (!line.raw) {
        if (!line.blank && line.hasNumber) {
            const auto data = entryPath(setup.agentDirectory, "DATA");
            if (writtenOn(entryPath(data, "HW" + line.workstation + ".dbf"), today)) {
                return kEnded;
            }
        }
        const auto schedule = entryPath(setup.agentDirectory, "Nodescan.dbf");
        switch (readSchedule(sx, schedule, today)) {
            case ScheduleAnswer::CannotOpen:
                setup.messages->show(
                    {"Unable to open: '" + schedule.string() + "'", "I/O Error", MessageIcon::Stop});
                return kEndedWithMessage;
            case ScheduleAnswer::NotDue:
                return kEnded;
            case ScheduleAnswer::Due:
                break;
        }
    }
    // Started with QUIET or from the window's first timer tick: without a window both run it now.
    int status = kEndedWithMessage;
    try {
        status = runAudit(setup, line, devprobe, sx);
    } catch (const std::exception& e) {
        // The audit has already taken back its unfinished hardware table on the way out.
        sx.closeAll();
        setup.messages->show({std::string("The audit stopped: ") + e.what(), "I/O Error", MessageIcon::Stop});
        return kEndedWithMessage;
    }
    sx.closeAll();
    return status;
}

}  // namespace agent
