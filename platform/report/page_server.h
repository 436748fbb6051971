#pragma once
// Lays out the pages of a report on a thread of its own, so that the window showing them never reads
// a record: the window asks for a page (or the count) and gets it back finished, a copy, by a call
// queued to the window's thread.
//
// Sharing: a PageSource is not thread-safe. The server's thread alone touches the pages it serves,
// from the first request to its end, and destroys them. Every member function may be called from any
// thread; the answers arrive on the thread of `receiver`, and never once it is destroyed.
//
// Asking: a page asked for while another waits its turn takes its place (PageDown pressed several
// times lays out the last page asked for only); a page being laid out is finished first. A count is
// worked out after any page asked for.
//
// Stopping: the destructor asks the pass under way to give up at its next row (PageSource::stop, or
// the flag the pages were opened with, raised by their owner) and waits for the thread.

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/report/page_model.h"

class QObject;

namespace report {

class PageServer {
public:
    struct Answer {
        enum class Kind { Page, Count };
        Kind kind = Kind::Page;
        int index = -1;       // the page asked for
        bool exists = false;  // false: the report ends before it, and the count is known
        Page page;
        int count = -1;               // the page count when known by now
        bool countReadsRows = false;  // see PageSource::countReadsRows
        QString error;                // a fault of the tables met on the way; nothing else holds then
    };
    using Answered = std::function<void(const Answer&)>;

    PageServer(std::unique_ptr<PageSource> pages, QObject* receiver, Answered answered);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    void askPage(int index);
    void askCount();
    // Serves `pages` (a twin of the pages served, which agrees with them page for page) from the next
    // request on; the pages served so far are destroyed on the server's thread as soon as no page is
    // under way, so that the rows of both are not held together.
    void takeOver(std::unique_ptr<PageSource> pages);
    // The pages served next. They belong to the server's thread: for looking at them only while no
    // request is under way (tests, benches).
    PageSource& pages();

private:
    void run();
    Answer pageAnswer(PageSource& pages, int index);

    QObject* receiver_;
    Answered answered_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::unique_ptr<PageSource> pages_;     // the server's thread's, once it runs
    std::unique_ptr<PageSource> incoming_;  // to take over once no page is under way
    PageSource* serving_ = nullptr;         // what a pass under way lays out, for stopping it
    std::optional<int> pageAsked_;
    bool countAsked_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace report
