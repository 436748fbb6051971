#include "platform/xbase/pack_files.h"

#include <cerrno>
#include <utility>

#include "platform/xbase/error.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/file_names.h"

namespace fs = std::filesystem;

namespace xbase {
namespace {

std::function<void(PackStep)>& stepHook() {
    static std::function<void(PackStep)> hook;
    return hook;
}

void renameOver(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        throw IoError(to.string(), "replace with " + from.filename().string(), ec.value());
}

void reachPackStep(PackStep step) {
    if (const auto& hook = stepHook())
        hook(step);
}

void syncDirectoryOf(const fs::path& file) {
    io::syncDirectory(file.has_parent_path() ? file.parent_path().string() : std::string("."));
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

fs::path packingName(const fs::path& file) {
    fs::path p = file;
    p += ".packing";
    return p;
}

fs::path packedName(const fs::path& table) {
    fs::path p = table;
    p += ".packed";
    return p;
}

fs::path reindexMarkName(const fs::path& table) {
    fs::path p = table;
    p += ".reindex";
    return p;
}

bool indexNeedsRebuild(const fs::path& table) {
    return present(reindexMarkName(table));
}

void clearReindexMark(const fs::path& table) {
    std::error_code ec;
    fs::remove(reindexMarkName(table), ec);
    if (ec)
        throw IoError(reindexMarkName(table).string(), "remove", ec.value());
}

void markPacked(const fs::path& newTable, const fs::path& table, bool indexed) {
    reachPackStep(PackStep::Written);
    if (indexed) {
        // On disk before the commit: a crash right after it must find the mark.
        const std::string mark = reindexMarkName(table).string();
        int fd = io::createFile(mark, true);
        try {
            io::syncFile(fd, mark);
        } catch (...) {
            io::closeFile(fd);
            throw;
        }
        io::closeFile(fd);
        syncDirectoryOf(table);
    }
    renameOver(newTable, packedName(table));
    syncDirectoryOf(table);  // the commit is on disk before the memo file is replaced
    reachPackStep(PackStep::Committed);
}

void finishPack(const fs::path& table) {
    fs::path newMemo = packingName(companionFile(table, "FPT"));
    if (present(newMemo)) {
        renameOver(newMemo, companionFile(table, "FPT"));
        reachPackStep(PackStep::MemoReplaced);
    }
    renameOver(packedName(table), table);
    syncDirectoryOf(table);
    reachPackStep(PackStep::TableReplaced);
}

void finishInterruptedPack(const fs::path& table) {
    if (!present(packedName(table)))
        return;
    // A pack that is still running keeps the old table open exclusively until its renames are done
    int fd = io::openFile(table.string(), false);
    try {
        if (!io::lockWithRetry(fd, io::kOpenLockByte, 1, io::LockKind::Exclusive, table.string()))
            throw LockError(table.string() + ": the table is in use by another user");
        if (present(packedName(table)))  // else another user finished it meanwhile
            finishPack(table);
    } catch (...) {
        io::closeFile(fd);
        throw;
    }
    io::closeFile(fd);
}

void setPackStepHook(std::function<void(PackStep)> hook) {
    stepHook() = std::move(hook);
}

}  // namespace xbase
