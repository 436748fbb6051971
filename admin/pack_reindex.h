#pragma once
// The work of the pack and reindex, one table or the full-text index at a time, without a window: the
// caller is told what happens through callbacks and can stop the work through a cancel flag.
//
// Nothing is left half-written. A table is opened exclusively and kept so for its whole step; the pack
// writes the packed files beside the old ones and swaps them in when complete (rebuilding the index it
// opened with, so table and index stay in step); the new index, with every tag of the step, is then
// written beside the old one and replaces it only when complete. The full-text index is built under
// a scratch name and replaces tasks.ia only when every entry is in. A cancel or a failure therefore
// leaves each file as it was before its own operation, or as the operation made it.

#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>

#include "admin/reindex_steps.h"

namespace core {
class TFts;
}

namespace admin {

struct ReindexCallbacks {
    std::function<void(const QString& text)> show;  // the current step, for the user
    std::function<void(int percent)> progress;      // of the current engine operation
    std::function<void()> tagDone;                  // one tag of the step is built
    const std::atomic<bool>* cancel = nullptr;
};

enum class StepResult {
    Done,
    InUse,      // another user has the table open: nothing was changed
    Failed,     // the table could not be opened, packed or indexed; `problem` says why
    Cancelled,  // stopped by the cancel flag between or inside operations
};

struct StepOutcome {
    StepResult result = StepResult::Done;
    QString problem;
    quint32 recordsRemoved = 0;  // by the pack
};

// Packs the table `step.table` + ".dbf" of `directory` and writes its index anew with the step's tags.
// An index file that is missing or cannot be read is no obstacle: it is written anew.
StepOutcome packAndReindexTable(const std::filesystem::path& directory, const ReindexStep& step,
                                const ReindexCallbacks& callbacks);

struct FullTextCallbacks {
    std::function<void(const QString& text)> show;
    std::function<void(int records)> begin;  // before the first record
    std::function<void()> record;            // before each record; the window lets events run here
    std::function<void()> addFailed;         // a record's text could not be added
    const std::atomic<bool>* cancel = nullptr;
};

enum class FullTextResult { Done, Failed, Cancelled };

// The file name the rebuilt index gets when the directory has none yet.
inline const char* const kNewTaskIndexName = "Tasks.IA";

// Rebuilds the work orders' full-text index from TASKS.DBF (opened exclusively): entry k holds the key
// text of record k, an empty text for a record marked deleted, so the numbering follows the records.
// A record whose text cannot be added is reported and gets an empty entry in its place; if even that
// fails, or anything else does, the rebuild stops and tasks.ia stays as it was.
FullTextResult rebuildTaskIndex(const std::filesystem::path& directory, core::TFts& fts,
                                const FullTextCallbacks& callbacks, QString* problem = nullptr);

}  // namespace admin
