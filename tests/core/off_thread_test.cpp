// A long step run off the window's thread: it runs elsewhere, the window's thread takes its timers
// meanwhile, and what the step throws reaches the caller.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/off_thread.h"

TEST(OffTheWindowsThread, TimersRunMeanwhileAndFailuresReachTheCaller) {
    std::atomic<bool> ticked{false};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticked = true; });
    tick.start(5);
    QThread* ranOn = nullptr;
    // The step ends only once the window's thread has taken a timer event.
    core::runOffTheWindowsThread([&] {
        ranOn = QThread::currentThread();
        while (!ticked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    tick.stop();
    EXPECT_NE(ranOn, QCoreApplication::instance()->thread());

    EXPECT_THROW(core::runOffTheWindowsThread([] { throw std::runtime_error("cannot read"); }),
                 std::runtime_error);
}
