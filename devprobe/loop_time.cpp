#include "devprobe/loop_time.h"

namespace devprobe {

namespace {

class RaisedPriority {
public:
    explicit RaisedPriority(win::PriorityControl& control) : control_(control) {
        if (control_.processPriority(oldProcess_)) {
            processRaised_ = control_.setProcessPriority(control_.highestProcessPriority());
        }
        if (control_.threadPriority(oldThread_)) {
            threadRaised_ = control_.setThreadPriority(control_.highestThreadPriority());
        }
    }
    ~RaisedPriority() {
        if (threadRaised_) {
            control_.setThreadPriority(oldThread_);
        }
        if (processRaised_) {
            control_.setProcessPriority(oldProcess_);
        }
    }
    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;

private:
    win::PriorityControl& control_;
    int oldProcess_ = 0;
    win::ThreadPriority oldThread_;
    bool processRaised_ = false;
    bool threadRaised_ = false;
};

}  // namespace

__attribute__((noinline)) void busyLoop() {
    // volatile keeps the counter in memory: every pass loads, compares and stores it, and the
    // compiler may neither drop nor unroll the loop.
    volatile std::int32_t counter = 0;
    while (counter < loopIterations) {
        counter = counter + 1;
    }
}

std::uint32_t measureLoop(win::PriorityControl& priority, win::TickSource& ticks) {
    const RaisedPriority raised(priority);
    const std::uint32_t start = ticks.tickCount();
    busyLoop();
    const std::uint32_t end = ticks.tickCount();
    return end - start;  // unsigned difference: right across a wrap of the tick count
}

}  // namespace devprobe
