#pragma once
// Holding a work-order search on its thread, to look at the window while it runs.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "helpdesk/wo_search_page.h"

namespace searchhold {

// Lets events run until `done` holds or five seconds have passed; returns whether it holds.
inline bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Holds a search on its thread after its first batch of hits, until released or cancelled.
class SearchHold {
public:
    explicit SearchHold(int batchHits) {
        helpdesk::searchPageHooks.batchHits = batchHits;
        helpdesk::searchPageHooks.afterBatch = [this](const std::atomic<bool>& cancel) {
            std::unique_lock lock(mutex_);
            ++batches_;
            if (released_)
                return;
            held_ = true;
            while (!released_ && !cancel.load())
                wake_.wait_for(lock, std::chrono::milliseconds(5));
            held_ = false;
            cancelSeen_ = cancel.load();
        };
    }
    ~SearchHold() {
        release();
        helpdesk::searchPageHooks = {};
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    bool cancelSeen() {
        std::lock_guard lock(mutex_);
        return cancelSeen_;
    }
    int batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool held_ = false, released_ = false, cancelSeen_ = false;
    int batches_ = 0;
};

}  // namespace searchhold
