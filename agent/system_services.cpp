#include "agent/system_services.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace agent {

LocalTime SystemClock::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

void StderrMessageSink::show(const Message& message) {
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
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
