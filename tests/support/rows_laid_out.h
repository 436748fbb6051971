#pragma once
// Counters for the layout hook of a printout or a report: every row laid out, and those laid out on
// the window's thread, where a long report must lay out none. The slow form gives a test time to
// press Escape in the middle, as a long report on a slow machine would.
//
//   report::layoutRowHook = &rows_laid_out::count;

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

namespace rows_laid_out {

inline std::atomic<int> all{0};
inline std::atomic<int> onWindowThread{0};

inline void reset() {
    all = 0;
    onWindowThread = 0;
}

inline void count() {
    ++all;
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++onWindowThread;
}

inline void countSlowly() {
    count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace rows_laid_out
