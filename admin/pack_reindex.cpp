#include "admin/pack_reindex.h"

#include <memory>
#include <string>

#include "core/fts_wrapper.h"
#include "helpdesk/task_key_text.h"
#include "platform/data/code_page.h"
#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str());
}

// Opens a table exclusively. When its index file cannot be read the table is opened without it; the
// caller writes a new one, which is what such a table needs anyway. A conflict with another user is
// a LockError either way.
std::unique_ptr<xbase::Table> openExclusive(const std::string& path) {
    const xbase::OpenOptions options{.exclusive = true};
    try {
        return xbase::Table::open(path, options);
    } catch (const xbase::LockError&) {
        throw;
    } catch (const xbase::Error&) {
        // Below: the same open without the index. If the table itself is the problem, it fails again.
    }
    xbase::IndexSetFactory saved = xbase::structuralIndexFactory();
    xbase::registerStructuralIndexFactory({});
    try {
        auto table = xbase::Table::open(path, options);
        xbase::registerStructuralIndexFactory(saved);
        return table;
    } catch (...) {
        xbase::registerStructuralIndexFactory(saved);
        throw;
    }
}

void call(const std::function<void(const QString&)>& f, const QString& s) {
    if (f)
        f(s);
}

}  // namespace

StepOutcome packAndReindexTable(const fs::path& directory, const ReindexStep& step,
                                const ReindexCallbacks& callbacks) {
    const QString name = QString::fromStdString(step.table);
    StepOutcome out;
    std::unique_ptr<xbase::Table> tbl;
    try {
        tbl = openExclusive((directory / (step.table + ".dbf")).string());
    } catch (const xbase::LockError& e) {
        out.result = StepResult::InUse;
        out.problem = text(e.what());
        return out;
    } catch (const std::exception& e) {
        out.result = StepResult::Failed;
        out.problem = text(e.what());
        return out;
    }

    try {
        xbase::BulkControl control;
        control.progress = callbacks.progress;
        control.cancel = callbacks.cancel;

        call(callbacks.show, QStringLiteral("Packing ") + name);
        if (callbacks.progress)
            callbacks.progress(0);
        QString packProblem;
        const quint32 before = tbl->physicalCount();
        try {
            const xbase::BulkResult packed = xbase::pack(*tbl, control);
            if (packed.cancelled) {
                out.result = StepResult::Cancelled;
                return out;
            }
            out.recordsRemoved = before - packed.records;
        } catch (const std::exception& e) {
            // The pack may have failed after its new files were put in place; the index is written
            // anew below all the same, and then no longer on the user's cancel, so that it follows
            // the records whatever they are now.
            packProblem = text(e.what());
            control.cancel = nullptr;
        }
        if (callbacks.progress)
            callbacks.progress(0);

        const int tagCount = int(step.tags.size());
        auto showTag = [&](int k) {
            call(callbacks.show,
                 QStringLiteral("Indexing %1 table (%2 of %3)").arg(name).arg(k).arg(tagCount));
        };
        showTag(1);
        control.stage = [&](int stage, int) {
            if (stage > 1) {
                if (callbacks.tagDone)
                    callbacks.tagDone();
                showTag(stage);
            }
        };
        if (!xbase::CdxIndexSet::createIndex(*tbl, step.tags, control)) {
            out.result = StepResult::Cancelled;
            return out;
        }
        if (callbacks.tagDone)
            callbacks.tagDone();
        tbl->unlockAll();
        tbl->close();
        if (!packProblem.isEmpty()) {
            out.result = StepResult::Failed;
            out.problem = packProblem;
        }
    } catch (const std::exception& e) {
        out.result = StepResult::Failed;
        out.problem = text(e.what());
    }
    return out;
}

namespace {

// Removes the scratch index and whatever its database left beside it.
void removeScratch(const fs::path& scratch) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(fs::path(scratch.string() + suffix), ec);
}

}  // namespace

FullTextResult rebuildTaskIndex(const fs::path& directory, core::TFts& fts,
                                const FullTextCallbacks& callbacks, QString* problem) {
    auto fail = [&](const QString& why) {
        if (problem)
            *problem = why;
        return FullTextResult::Failed;
    };
    std::unique_ptr<xbase::Table> tbl;
    try {
        tbl = openExclusive((directory / "TASKS.DBF").string());
    } catch (const std::exception& e) {
        return fail(text(e.what()));
    }

    const fs::path scratch = directory / "tasks.ia.rebuilding";
    removeScratch(scratch);
    if (const int handle = fts.CreateIndex(QString::fromStdString(scratch.string()), 128, 3, 1, 1);
        handle < 0)
        return fail(QStringLiteral("the new full-text index could not be created: error# %1").arg(handle));

    auto abandon = [&] {
        fts.Close();
        removeScratch(scratch);
    };
    try {
        const int task = tbl->requireField("TASK");
        const int note = tbl->requireField("NOTE");
        const int descript = tbl->requireField("DESCRIPT");
        const data::CodePage page = data::codePageFromMark(tbl->header().codePage);
        const quint32 count = tbl->physicalCount();
        call(callbacks.show, QStringLiteral("Building Fast Text Index..."));
        if (callbacks.begin)
            callbacks.begin(int(count));
        // One pass in record order: the records in large chunks and their memos through a window on
        // the memo file, entry n added for record n.
        const auto& taskField = tbl->fields()[size_t(task)];
        const int memoFields[] = {note, descript};
        enum class Stop { None, Cancelled, Failed } stop = Stop::None;
        quint32 failedAt = 0;
        xbase::scanWithMemos(
            *tbl, memoFields,
            [&](uint32_t recno, std::span<const char> record, const std::vector<std::string>& memos) {
                if (callbacks.record)
                    callbacks.record();
                if (callbacks.cancel && callbacks.cancel->load()) {
                    stop = Stop::Cancelled;
                    return false;
                }
                // A deleted record (one a failed pack left behind) keeps its number with
                // an empty entry.
                QString key;
                if (record[0] != '*') {
                    std::string_view text(record.data() + taskField.offset, size_t(taskField.width));
                    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
                        text.remove_suffix(1);
                    key = helpdesk::taskKeyText(data::decodeText(std::string(text), page),
                                                data::decodeText(memos[0], page),
                                                data::decodeText(memos[1], page));
                }
                int added = fts.Add(key);
                if (added < 0) {
                    if (callbacks.addFailed)
                        callbacks.addFailed();
                    added = fts.Add(QString());
                }
                if (added != int(recno)) {
                    stop = Stop::Failed;
                    failedAt = recno;
                    return false;
                }
                return true;
            });
        if (stop == Stop::Cancelled) {
            abandon();
            return FullTextResult::Cancelled;
        }
        if (stop == Stop::Failed) {
            abandon();
            return fail(QStringLiteral("entry %1 could not be added").arg(failedAt));
        }
        if (const int closed = fts.Close(); closed < 0) {
            removeScratch(scratch);
            return fail(
                QStringLiteral("the new full-text index could not be written: error# %1").arg(closed));
        }
        tbl->close();
        // The existing index keeps its spelling; a directory without one gets the usual name.
        fs::path target = xbase::resolvePath((directory / "tasks.ia").string());
        if (!fs::exists(target))
            target = directory / kNewTaskIndexName;
        fs::rename(scratch, target);
    } catch (const std::exception& e) {
        abandon();
        return fail(text(e.what()));
    }
    return FullTextResult::Done;
}

}  // namespace admin
