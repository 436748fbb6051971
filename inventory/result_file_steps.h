#pragma once
// The audit merge's file steps in `data` (a program table written and renamed into place, results
// deleted once their workstation is written), done on a thread of their own: the window's thread goes
// on to the next workstation while the disk deletes and renames, and never waits on it per result.
//
// Order. Steps come in runs, one per workstation's files. Runs are done one after another in the order
// they were handed over, and the steps of a run in the order given; a run handed over after its
// workstation's rows were written is therefore done after them, so a result is still deleted only once
// what it carried is in the inventory. A step that fails leaves the rest of its run undone: its files
// stay as a merge stopped there would leave them, and the next merge takes them again.
//
// Waiting. finish() waits until every run handed over is done and returns the failures; the destructor
// waits as well, so a merge that ends on an error still leaves nothing half done behind it.
//
// Only the steps' own thread touches the files named in a run once it is handed over; the caller keeps
// its picture of the folder itself (AuditFolder changes its names when it hands a step over).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace inventory {

class ResultFileSteps {
public:
    struct Step {
        enum class Kind {
            WriteNew,  // `content` as a new file at `path` (permissions `mode`); whatever entry is there goes first
            Rename,    // `path` to `target`, replacing it in one step
            Remove,    // `path`; one that is already gone counts as done
        };
        Kind kind = Kind::Remove;
        QByteArray path;  // encoded file names
        QByteArray target;
        QByteArray content;
        unsigned mode = 0;
        QString about;  // the result in `data` that the step is part of taking
    };
    // One workstation's steps.
    using Run = std::vector<Step>;
    struct Failure {
        QString about;   // of the step that failed
        QString reason;
        QStringList kept;  // results that steps left undone were to delete
    };

    ResultFileSteps();
    ~ResultFileSteps();
    ResultFileSteps(const ResultFileSteps&) = delete;
    ResultFileSteps& operator=(const ResultFileSteps&) = delete;

    // Hands `run` over; an empty run is passed over.
    void add(Run run);
    // Waits for every run handed over; the failures, in the order they happened (then cleared).
    std::vector<Failure> finish();

    // For tests that act out a merge killed at each file step: `step` is called on the steps' thread
    // before each step, with the count of steps done before it since the hooks were set; `waiting` on
    // the caller's thread as finish() starts to wait. Empty: none.
    static void setTestHooks(std::function<void(int)> step, std::function<void()> waiting);

private:
    void work();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Run> waiting_;
    bool busy_ = false;
    bool quit_ = false;
    std::vector<Failure> failures_;
    std::thread thread_;
};

}  // namespace inventory
