#pragma once
// Progress reports and cancelling for long operations.

#include <atomic>
#include <cstdint>
#include <functional>

namespace xbase {

struct BulkControl {
    std::function<void(int percent)> progress = nullptr;  // 0..100, called when the percentage changes
    const std::atomic<bool>* cancel = nullptr;            // polled; set it to stop the operation
    // Operations made of several stages (an index build: one stage per tag) say which one starts,
    // counting from 1; the percentage still covers the whole operation.
    std::function<void(int stage, int stages)> stage = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// Reports progress as `done` of `total` steps, calling the callback only when the percentage changes.
class ProgressReporter {
public:
    ProgressReporter(const BulkControl& control, uint64_t total) : control_(control), total_(total) {}
    void step(uint64_t done) {
        if (!control_.progress)
            return;
        int pct = total_ == 0 ? 100 : int(done * 100 / total_);
        if (pct != last_) {
            last_ = pct;
            control_.progress(pct);
        }
    }
    void finish() { step(total_); }

private:
    const BulkControl& control_;
    uint64_t total_;
    int last_ = -1;
};

struct BulkResult {
    uint32_t records = 0;    // records written (appended, copied, kept)
    bool cancelled = false;  // stopped by the cancel flag (each operation says what remains)
    // Characters of text the target's code page cannot hold, stored as "?" (appends and copies
    // between tables of different code pages).
    uint32_t unconvertible = 0;
};

}  // namespace xbase
