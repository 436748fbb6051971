#include "agent/system_services.h"

#include <spawn.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace agent {

LocalTime SystemClock::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

namespace {

bool onDesktop() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Runs the program with its arguments as a list (no shell) and waits for it; false when it cannot
// be started or does not end normally.
bool runAndWait(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace

void DesktopMessageSink::show(const Message& message) {
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
    if (!onDesktop()) {
        return;
    }
    const bool stop = message.icon == MessageIcon::Stop;
    if (runAndWait({"zenity", stop ? "--error" : "--info", "--no-markup", "--title", message.title, "--text",
                    message.text})) {
        return;
    }
    runAndWait({"xmessage", "-center", "-title", message.title, message.text});
}

bool systemMemoryStatus(std::uint64_t& totalBytes) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return false;
    }
    totalBytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    return true;
}

}  // namespace agent
