/*
 * Carries out the file steps handed to ResultFileSteps on one worker thread, started in the
 * constructor. add() queues a run under lock_, and work() takes runs from the front of waiting_
 * one at a time. While perform() does each step through doStep(), work() drops the lock, then
 * records the run's failure, if any, in failures_. finish() waits on changed_ until the queue is
 * empty and nothing is busy; the destructor sets quit_ and joins once the queue is drained. The
 * test hooks live in file-level statics under their own mutex, so their step count spans every
 * instance.
 */
#include "inventory/result_file_steps.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/whole_file_copy.h"

namespace inventory {

namespace {

// Guards the three hook statics below apart from any instance's lock_, which lets setTestHooks be
// static.
std::mutex hookLock;
std::function<void(int)> beforeStep;
std::function<void()> finishing;
// Steps begun since the hooks were last set, counted over all instances.
int stepsDone = 0;

// Last component of the path, e.g. "a/b/c.dbf" gives "c.dbf"; with no slash lastIndexOf gives -1,
// so mid(0) keeps the whole name.
QString nameOf(const QByteArray& path) {
    const QString whole = QFile::decodeName(path);
    return whole.mid(whole.lastIndexOf(QLatin1Char('/')) + 1);
}

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0, or the system error number; a failed write leaves no file behind.
int writeNew(const ResultFileSteps::Step& step) {
    // Whatever entry is under the name is unlinked first; ENOENT means nothing was there and is
    // not an error.
    const char* path = step.path.constData();
    if (::unlink(path) != 0 && errno != ENOENT)
        return errno;
    // O_EXCL: whatever appears under the name meanwhile is refused rather than written through.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(step.mode));
    if (fd < 0)
        return errno;
    int error = core::writeAll(fd, step.content.constData(), size_t(step.content.size()));
    // A close error is kept only when the write succeeded, so the first error is the one reported.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        ::unlink(path);
    return error;
}

// Why `step` failed; empty when it was done.
QString doStep(const ResultFileSteps::Step& step) {
    using Kind = ResultFileSteps::Step::Kind;
    switch (step.kind) {
    case Kind::WriteNew:
        if (const int error = writeNew(step))
            return QStringLiteral("Cannot write %1: %2").arg(nameOf(step.path), reasonOf(error));
        return {};
    case Kind::Rename:
        if (std::rename(step.path.constData(), step.target.constData()) != 0)
            return QStringLiteral("Cannot put %1 in place: %2").arg(nameOf(step.target), reasonOf(errno));
        return {};
    case Kind::Remove:
        if (::unlink(step.path.constData()) != 0 && errno != ENOENT)
            return QStringLiteral("Cannot delete %1: %2").arg(nameOf(step.path), reasonOf(errno));
        return {};
    }
    // Reached only for a value outside the three kinds, which then counts as done.
    return {};
}

// Does the steps of `run` in order; nothing when all were done.
std::optional<ResultFileSteps::Failure> perform(const ResultFileSteps::Run& run) {
    // The hook is copied under hookLock and called outside it, so a slow hook never holds the lock
    // against setTestHooks.
    for (auto step = run.begin(); step != run.end(); ++step) {
        std::function<void(int)> hook;
        int done = 0;
        {
            std::lock_guard<std::mutex> guard(hookLock);
            hook = beforeStep;
            done = stepsDone++;
        }
        if (hook)
            hook(done);
        QString why = doStep(*step);
        if (why.isEmpty())
            continue;
        ResultFileSteps::Failure failure{step->about, std::move(why), {}};
        // Kept lists the results that later Remove steps would have deleted, without the failing
        // step's own result and without repeats; e.g. Rename for A fails before Remove B, Remove
        // C, Remove B, giving kept = [B, C].
        for (auto undone = step + 1; undone != run.end(); ++undone)
            if (undone->kind == ResultFileSteps::Step::Kind::Remove && undone->about != step->about &&
                !failure.kept.contains(undone->about))
                failure.kept << undone->about;
        return failure;
    }
    return std::nullopt;
}

}  // namespace

// thread_ is the last member declared, so every other member is built before work() starts using
// them.
ResultFileSteps::ResultFileSteps() : thread_([this] { work(); }) {}

ResultFileSteps::~ResultFileSteps() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ResultFileSteps::add(Run run) {
    // An empty run is dropped before it reaches the queue, so it never wakes the worker.
    if (run.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_.push_back(std::move(run));
    }
    changed_.notify_all();
}

std::vector<ResultFileSteps::Failure> ResultFileSteps::finish() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = finishing;
    }
    if (hook)
        hook();
    std::unique_lock<std::mutex> guard(lock_);
    // Both conditions are needed: a run already popped from waiting_ is still running while busy_
    // is set.
    changed_.wait(guard, [this] { return waiting_.empty() && !busy_; });
    // Leaves failures_ empty, so the next finish() reports only failures that came after this
    // call.
    return std::exchange(failures_, {});
}

void ResultFileSteps::setTestHooks(std::function<void(int)> step, std::function<void()> waiting) {
    std::lock_guard<std::mutex> guard(hookLock);
    beforeStep = std::move(step);
    finishing = std::move(waiting);
    stepsDone = 0;
}

void ResultFileSteps::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // Runs handed over before the end are all done, also when the merge ended on an error.
        changed_.wait(guard, [this] { return quit_ || !waiting_.empty(); });
        // After the wait, an empty queue means quit_ was set with nothing left, so the thread ends
        // only once every queued run is done.
        if (waiting_.empty())
            return;
        Run run = std::move(waiting_.front());
        waiting_.pop_front();
        busy_ = true;
        // The lock is released during the disk work so that add() and finish() can proceed
        // meanwhile.
        guard.unlock();
        std::optional<Failure> failed = perform(run);
        guard.lock();
        busy_ = false;
        if (failed)
            failures_.push_back(std::move(*failed));
        // Wakes finish() and the destructor's side after each run.
        changed_.notify_all();
    }
}

}  // namespace inventory
