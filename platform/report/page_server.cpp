/*
 * Runs one worker thread that waits on a condition variable for a page request, a count request, a
 * replacement source or quit, then serves one request at a time outside the lock and queues each
 * answer to the receiver's thread. Requests are single slots, and a page asked for is served
 * before a count. serving_ is set only while a pass runs, so the destructor can call stop() on it
 * under the lock.
 */
#include "platform/report/page_server.h"

#include <QObject>
#include <utility>

#include "platform/report/report_runner.h"
#include "platform/report/value.h"

namespace report {

PageServer::PageServer(std::unique_ptr<PageSource> pages, QObject* receiver, Answered answered)
    : receiver_(receiver), answered_(std::move(answered)), pages_(std::move(pages)) {
    thread_ = std::thread([this] { run(); });
}

PageServer::~PageServer() {
    {
        std::lock_guard lock(lock_);
        quit_ = true;
        if (serving_)
            serving_->stop();
    }
    wake_.notify_all();
    thread_.join();
}

void PageServer::askPage(int index) {
    {
        std::lock_guard lock(lock_);
        // Overwrites a page not yet taken: asking for 3, 4 and 5 quickly lays out 5 only, besides
        // any page already under way.
        pageAsked_ = index;
    }
    wake_.notify_all();
}

void PageServer::askCount() {
    {
        std::lock_guard lock(lock_);
        countAsked_ = true;
    }
    wake_.notify_all();
}

void PageServer::takeOver(std::unique_ptr<PageSource> pages) {
    {
        std::lock_guard lock(lock_);
        incoming_ = std::move(pages);
    }
    wake_.notify_all();
}

PageSource& PageServer::pages() {
    std::lock_guard lock(lock_);
    // incoming_ comes first because the next request will be served from it.
    return incoming_ ? *incoming_ : *pages_;
}

PageServer::Answer PageServer::pageAnswer(PageSource& pages, int index) {
    Answer answer;
    answer.kind = Answer::Kind::Page;
    answer.index = index;
    if (pages.hasPage(index)) {
        answer.exists = true;
        // Copied, since a page handed out stays valid only until the next page() call.
        answer.page = pages.page(index);
    }
    // Read after hasPage, which may have laid out enough pages to know the count.
    answer.count = pages.knownPageCount();
    answer.countReadsRows = pages.countReadsRows();
    return answer;
}

void PageServer::run() {
    for (;;) {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [this] { return quit_ || pageAsked_ || countAsked_ || incoming_; });
        if (quit_)
            break;
        // The pages taken over go at once, not at the next request: their rows are not held
        // beside the twin's.
        std::unique_ptr<PageSource> replaced;
        if (incoming_) {
            replaced = std::move(pages_);
            pages_ = std::move(incoming_);
            // With nothing asked, the old source is destroyed outside the lock and the thread
            // waits again.
            if (!pageAsked_ && !countAsked_) {
                lock.unlock();
                replaced.reset();
                continue;
            }
        }
        const std::optional<int> page = std::exchange(pageAsked_, std::nullopt);
        // While a page is asked for, countAsked_ stays set, so the count is served on a later
        // turn.
        const bool count = !page && std::exchange(countAsked_, false);
        serving_ = pages_.get();
        lock.unlock();
        // Destroyed after unlocking, so askPage and takeOver are not held up by it.
        replaced.reset();

        Answer answer;
        answer.kind = page ? Answer::Kind::Page : Answer::Kind::Count;
        answer.index = page.value_or(-1);
        bool cancelled = false;
        try {
            if (page) {
                answer = pageAnswer(*pages_, *page);
            } else if (count) {
                answer.count = pages_->pageCount();
                answer.countReadsRows = pages_->countReadsRows();
            }
        } catch (const Error& e) {
            answer.error = e.message();
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (const std::exception& e) {
            answer.error =
                QStringLiteral("The report could not be laid out: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        lock.lock();
        serving_ = nullptr;
        // Only the window's closing stops a pass.
        if (quit_ || cancelled)
            break;
        lock.unlock();
        // Qt drops a queued call whose receiver is destroyed before it runs.
        QMetaObject::invokeMethod(
            receiver_, [answered = answered_, answer = std::move(answer)] { answered(answer); },
            Qt::QueuedConnection);
    }
    // The pages are destroyed where they were used.
    std::unique_ptr<PageSource> pages, incoming;
    {
        std::lock_guard lock(lock_);
        // Both are moved out under the lock and destroyed when the scope ends, after the lock is
        // released, on this thread.
        pages = std::move(pages_);
        incoming = std::move(incoming_);
    }
}

}  // namespace report
