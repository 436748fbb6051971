#pragma once
// An agent program run as a workstation runs it: copied into the agent directory (it finds its files
// beside its own program file), started with a given environment, and waited for or killed. A run can
// be held with a file-size limit (the data folder filling up) or stopped at a directory it opens (the
// pause library: VK_TEST_PAUSE_AT and its two files).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace agent_test {

struct AgentProcess {
    pid_t pid = -1;
    std::filesystem::path errors;  // what it writes on standard error
};

struct Ended {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string errors;
};

struct ProcessOptions {
    std::vector<std::string> environment;          // PATH, HOME and LD_LIBRARY_PATH are added
    std::optional<unsigned long> fileBytes;        // RLIMIT_FSIZE; writes past it fail with EFBIG
    std::optional<std::filesystem::path> pauseAt;  // stopped there until resume()
};

class AgentProgram {
public:
    // `program` is copied into `agentDirectory` once.
    AgentProgram(const std::filesystem::path& program, const std::filesystem::path& agentDirectory);

    AgentProcess start(const std::string& commandLine, const ProcessOptions& options,
                       const std::string& tag = "");
    // Waits until the process ends (killed after a minute: a failure).
    Ended wait(const AgentProcess& process);
    Ended run(const std::string& commandLine, const ProcessOptions& options = {}) {
        return wait(start(commandLine, options));
    }

    // The run started with pauseAt has reached it and waits there.
    bool reachedPause(const std::string& tag = "") const;
    bool waitForPause(const std::string& tag = "") const;
    void resume(const std::string& tag = "") const;

private:
    std::filesystem::path copy_;
    std::filesystem::path control_;  // where the pause files live
};

}  // namespace agent_test
