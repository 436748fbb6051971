#pragma once
// Scheduling priority of the calling process and thread, raised around short timing runs.

#include <cstdint>
#include <memory>

namespace win {

struct ThreadPriority {
    int policy = 0;
    int priority = 0;
};

class PriorityControl {
public:
    virtual ~PriorityControl() = default;
    // Each getter gives false when the current value cannot be read; such a value must not be raised,
    // because it could not be put back.
    virtual bool processPriority(int& nice) = 0;
    virtual bool setProcessPriority(int nice) = 0;
    virtual bool threadPriority(ThreadPriority& priority) = 0;
    virtual bool setThreadPriority(const ThreadPriority& priority) = 0;
    virtual int highestProcessPriority() = 0;
    virtual ThreadPriority highestThreadPriority() = 0;
};

// Nice value of the process and real-time policy of the calling thread. Raising needs privileges;
// without them the set calls simply fail.
class LinuxPriority : public PriorityControl {
public:
    bool processPriority(int& nice) override;
    bool setProcessPriority(int nice) override;
    bool threadPriority(ThreadPriority& priority) override;
    bool setThreadPriority(const ThreadPriority& priority) override;
    int highestProcessPriority() override;
    ThreadPriority highestThreadPriority() override;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like any 32-bit tick count.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t tickCount() = 0;
};

class MonotonicTicks : public TickSource {
public:
    std::uint32_t tickCount() override;
};

}  // namespace win
