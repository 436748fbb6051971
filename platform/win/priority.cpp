#include "platform/win/priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace win {

bool LinuxPriority::processPriority(int& nice) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (value == -1 && errno != 0) {
        return false;
    }
    nice = value;
    return true;
}

bool LinuxPriority::setProcessPriority(int nice) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(getpid()), nice) == 0;
}

bool LinuxPriority::threadPriority(ThreadPriority& priority) {
    sched_param param{};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        return false;
    }
    priority.policy = policy;
    priority.priority = param.sched_priority;
    return true;
}

bool LinuxPriority::setThreadPriority(const ThreadPriority& priority) {
    sched_param param{};
    param.sched_priority = priority.priority;
    return pthread_setschedparam(pthread_self(), priority.policy, &param) == 0;
}

int LinuxPriority::highestProcessPriority() {
    return -20;
}

ThreadPriority LinuxPriority::highestThreadPriority() {
    return ThreadPriority{SCHED_FIFO, sched_get_priority_max(SCHED_FIFO)};
}

std::uint32_t MonotonicTicks::tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace win
