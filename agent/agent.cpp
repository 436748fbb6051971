// Start-up of an agent: command line and environment, the once-a-day rule, the schedule, then the
// audit. Every path ends the run; the programs end the process with the status given back.

#include <exception>
#include <string>

#include "agent/agent_run.h"
#include "agent/audit_run.h"
#include "agent/result_files.h"
#include "agent/schedule.h"

namespace agent {

namespace {

constexpr int kEnded = 0;
constexpr int kEndedWithMessage = 1;

int userError(const AgentSetup& setup, const std::string& text) {
    setup.messages->show({text, "User Error", MessageIcon::Stop});
    return kEndedWithMessage;
}

// A text given to the agent as it is quoted back: a line of thousands of characters is cut.
std::string echoed(const std::string& text) {
    constexpr std::size_t kShown = 40;
    return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

}  // namespace

AgentRun::AgentRun(const AgentSetup& setup)
    : setup_(setup), sx_(setup.agentDirectory), devprobe_(setup.agentDirectory) {}

std::optional<int> AgentRun::startUp() {
    switch (parseCommandLine(setup_.commandLine, setup_.environment, line_)) {
        case CommandLineError::ServerDrives:
            return userError(setup_, "You must specify drive letter(s) after 'server='");
        case CommandLineError::WorkstationNumber:
            return userError(setup_, "You must specify workstation number after 'vka='");
        case CommandLineError::NumberNotTaken:
            return userError(setup_, "The workstation number '" + echoed(line_.workstation) +
                                         "' is not a number from 1 to " +
                                         std::to_string(kLastWorkstationNumber));
        case CommandLineError::None:
            break;
    }
    if (line_.raw) {
        return std::nullopt;
    }
    const LocalTime today = setup_.clock->now();
    if (!line_.blank && line_.hasNumber) {
        const auto data = entryPath(setup_.agentDirectory, "DATA");
        if (auditedOn(entryPath(data, "HW" + line_.workstation + ".dbf"), today)) {
            return kEnded;
        }
    }
    const auto schedule = entryPath(setup_.agentDirectory, "Nodescan.dbf");
    switch (readSchedule(sx_, schedule, today)) {
        case ScheduleAnswer::CannotOpen:
            if (!sx_.available()) {
                setup_.messages->show({"Unable to load: '" + sx_.path().string() + "': " + sx_.loadError(),
                                       "I/O Error", MessageIcon::Stop});
            } else {
                setup_.messages->show(
                    {"Unable to open: '" + schedule.string() + "': " + sx_.whyNotOpened(schedule),
                     "I/O Error", MessageIcon::Stop});
            }
            return kEndedWithMessage;
        case ScheduleAnswer::NoRecord:
            // Scheduled runs would otherwise end without a word every day.
            setup_.messages->show({"The schedule '" + schedule.string() +
                                       "' holds no record: this workstation is never due for an audit",
                                   "I/O Error", MessageIcon::Stop});
            return kEndedWithMessage;
        case ScheduleAnswer::NotDue:
            return kEnded;
        case ScheduleAnswer::Due:
            break;
    }
    return std::nullopt;
}

int AgentRun::audit() {
    if (audited_) {
        return kEndedWithMessage;
    }
    audited_ = true;
    int status = kEndedWithMessage;
    try {
        status = runAudit(setup_, line_, devprobe_, sx_);
    } catch (const std::exception& e) {
        // The audit's unfinished files went on the way out; the last result stays as it was.
        sx_.closeAll();
        setup_.messages->show(
            {std::string("The audit stopped: ") + e.what(), "I/O Error", MessageIcon::Stop});
        return kEndedWithMessage;
    }
    sx_.closeAll();
    return status;
}

int runAgent(const AgentSetup& setup) {
    AgentRun run(setup);
    if (const auto ended = run.startUp()) {
        return *ended;
    }
    return run.audit();
}

}  // namespace agent
