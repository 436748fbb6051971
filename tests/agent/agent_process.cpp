/*
 * Runs an agent program as a separate process, as a workstation would. The constructor copies the
 * program into the agent directory and makes the pause directory. start builds a minimal
 * environment, optionally adds the pause library's settings and a file-size limit, then forks and
 * execs the copy. wait polls for up to a minute and collects what the child wrote to standard
 * error. A paused run goes start with pauseAt and a tag, then waitForPause, resume and wait. The
 * tag keeps the files of runs that overlap apart.
 */
#include "tests/agent/agent_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace agent_test {

AgentProgram::AgentProgram(const fs::path& program, const fs::path& agentDirectory)
    : copy_(agentDirectory / program.filename()), control_(agentDirectory / "pause") {
    // A second AgentProgram on the same directory reuses the copy already there.
    if (!fs::exists(copy_)) {
        fs::copy_file(program, copy_);
    }
    fs::create_directories(control_);
}

AgentProcess AgentProgram::start(const std::string& commandLine, const ProcessOptions& options,
                                 const std::string& tag) {
    // The test's own entries come first, then PATH and any HOME and LD_LIBRARY_PATH found in this
    // process.
    std::vector<std::string> environment = options.environment;
    environment.push_back("PATH=/usr/bin:/bin");
    for (const char* kept : {"HOME", "LD_LIBRARY_PATH"}) {
        if (const char* value = std::getenv(kept)) {
            environment.push_back(std::string(kept) + "=" + value);
        }
    }
    // Old reached and go files are removed first; otherwise a leftover from an earlier run with
    // this tag would report the pause, or release it, at once.
    if (options.pauseAt) {
        fs::remove(control_ / ("reached" + tag));
        fs::remove(control_ / ("go" + tag));
        environment.push_back(std::string("LD_PRELOAD=") + PAUSE_SHIM_LIBRARY);
        environment.push_back("VK_TEST_PAUSE_AT=" + options.pauseAt->string());
        environment.push_back("VK_TEST_PAUSE_REACHED=" + (control_ / ("reached" + tag)).string());
        environment.push_back("VK_TEST_PAUSE_UNTIL=" + (control_ / ("go" + tag)).string());
    }
    // The command line is split on whitespace with no quoting; argv[0] is the path of the copy.
    std::vector<std::string> words{copy_.string()};
    std::istringstream split(commandLine);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    // argv and envp point into words and environment, which must stay alive until the child has
    // called execve.
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    AgentProcess process;
    process.errors = control_ / ("errors" + tag + ".txt");
    // In the child, errors is a copy of the parent's path made before fork.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only what may be called between fork and exec.
        const int errors = ::open(process.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // If the file cannot be opened, the child keeps the standard error it inherited.
        if (errors >= 0) {
            ::dup2(errors, STDERR_FILENO);
        }
        // The soft and hard limits are both set to fileBytes, so the child cannot raise its own
        // limit.
        if (options.fileBytes) {
            const rlimit limit{*options.fileBytes, *options.fileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG, as on a full disk
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // A failed fork leaves pid at -1, and wait then returns status -1 at once.
    EXPECT_GT(child, 0);
    process.pid = child;
    return process;
}

Ended AgentProgram::wait(const AgentProcess& process) {
    Ended ended;
    if (process.pid <= 0) {
        return ended;
    }
    int status = 0;
    bool finished = false;
    // 600 polls of 100 ms each give one minute.
    for (int tenths = 0; tenths < 600; ++tenths) {
        const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid) {
            finished = true;
            break;
        }
        ::usleep(100'000);
    }
    // A killed run is still reaped, so no zombie is left; its status stays -1.
    if (!finished) {
        ::kill(process.pid, SIGKILL);
        ::waitpid(process.pid, &status, 0);
        ADD_FAILURE() << "the agent was still running after a minute";
    } else if (WIFEXITED(status)) {
        ended.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // For example, a child killed by SIGKILL (9) reports 137.
        ended.status = 128 + WTERMSIG(status);
    }
    // Standard error is read in every case, including for a run that was killed.
    std::ifstream in(process.errors, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ended.errors = text.str();
    return ended;
}

bool AgentProgram::reachedPause(const std::string& tag) const {
    return fs::exists(control_ / ("reached" + tag));
}

bool AgentProgram::waitForPause(const std::string& tag) const {
    // 6000 polls of 10 ms each give one minute.
    for (int hundredths = 0; hundredths < 6000; ++hundredths) {
        if (reachedPause(tag)) {
            return true;
        }
        ::usleep(10'000);
    }
    return false;
}

void AgentProgram::resume(const std::string& tag) const {
    // Creates the go file named to the pause library in VK_TEST_PAUSE_UNTIL.
    std::ofstream(control_ / ("go" + tag)) << "go";
}

}  // namespace agent_test
