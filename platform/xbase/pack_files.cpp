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

std::function<void(MarkStep)>& markHook() {
    static std::function<void(MarkStep)> hook;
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

fs::path withSuffix(const fs::path& file, const char* suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

const char* markText(MarkedOperation op) {
    switch (op) {
        case MarkedOperation::Pack:
            return "pack";
        case MarkedOperation::Import:
            return "import";
        case MarkedOperation::Append:
            return "append";
        case MarkedOperation::Zap:
            return "zap";
    }
    return "pack";
}

// The commit a crash left, if any: its name and the operation it belongs to.
std::optional<std::pair<fs::path, MarkedOperation>> committedRewrite(const fs::path& table) {
    for (MarkedOperation op : {MarkedOperation::Pack, MarkedOperation::Import}) {
        fs::path p = committedName(table, op);
        if (present(p))
            return std::make_pair(p, op);
    }
    return std::nullopt;
}

}  // namespace

std::string describe(MarkedOperation op) {
    switch (op) {
        case MarkedOperation::Pack:
            return "a pack";
        case MarkedOperation::Import:
            return "an import";
        case MarkedOperation::Append:
            return "an append from another table";
        case MarkedOperation::Zap:
            return "a zap";
    }
    return "a pack";
}

fs::path packingName(const fs::path& file) {
    return withSuffix(file, ".packing");
}

fs::path packedName(const fs::path& table) {
    return withSuffix(table, ".packed");
}

fs::path committedName(const fs::path& table, MarkedOperation op) {
    return op == MarkedOperation::Import ? withSuffix(table, ".imported") : packedName(table);
}

fs::path reindexMarkName(const fs::path& table) {
    return withSuffix(table, ".reindex");
}

bool indexNeedsRebuild(const fs::path& table) {
    return present(reindexMarkName(table));
}

std::optional<MarkedOperation> readMark(const fs::path& table) {
    const std::string mark = reindexMarkName(table).string();
    // Every open looks for the mark, and nearly every table has none: no error is made of that.
    const int fd = io::openFileIfPresent(mark, true);
    if (fd < 0)
        return std::nullopt;
    char text[16] = {};
    size_t got = 0;
    try {
        got = io::readAt(fd, 0, std::span<char>(text, sizeof text - 1), mark);
    } catch (...) {
        io::closeFile(fd);
        throw;
    }
    io::closeFile(fd);
    const std::string_view word(text, got);
    for (MarkedOperation op :
         {MarkedOperation::Import, MarkedOperation::Append, MarkedOperation::Zap, MarkedOperation::Pack})
        if (word.starts_with(markText(op)))
            return op;
    return MarkedOperation::Pack;  // an empty mark, as older versions wrote it
}

void writeMark(const fs::path& table, MarkedOperation op) {
    const std::string mark = reindexMarkName(table).string();
    int fd = io::createFile(mark, true);
    try {
        io::truncateFile(fd, 0, mark);
        const std::string_view text = markText(op);
        io::writeAt(fd, 0, std::span<const char>(text.data(), text.size()), mark);
        io::syncFile(fd, mark);
    } catch (...) {
        io::closeFile(fd);
        throw;
    }
    io::closeFile(fd);
    syncDirectoryOf(table);
}

void clearReindexMark(const fs::path& table) {
    std::error_code ec;
    fs::remove(reindexMarkName(table), ec);
    if (ec)
        throw IoError(reindexMarkName(table).string(), "remove", ec.value());
}

void commitRewrite(const fs::path& newTable, const fs::path& table, MarkedOperation op) {
    reachPackStep(PackStep::Written);
    renameOver(newTable, committedName(table, op));
    syncDirectoryOf(table);  // the commit is on disk before the memo file is replaced
    reachPackStep(PackStep::Committed);
}

void finishPack(const fs::path& table) {
    const auto committed = committedRewrite(table);
    if (!committed)
        throw IoError(packedName(table).string(), "find the new table", ENOENT);
    fs::path newMemo = packingName(companionFile(table, "FPT"));
    if (present(newMemo)) {
        renameOver(newMemo, companionFile(table, "FPT"));
        reachPackStep(PackStep::MemoReplaced);
    }
    renameOver(committed->first, table);
    syncDirectoryOf(table);
    reachPackStep(PackStep::TableReplaced);
}

void finishInterruptedPack(const fs::path& table) {
    if (!committedRewrite(table))
        return;
    // A rewrite that is still running keeps the old table open exclusively until its renames are done
    int fd = io::openFile(table.string(), false);
    try {
        if (!io::lockWithRetry(fd, io::kOpenLockByte, 1, io::LockKind::Exclusive, table.string()))
            throw LockError(table.string() + ": the table is in use by another user");
        if (const auto committed = committedRewrite(table)) {  // else another user finished it meanwhile
            // The records are renumbered: the index describes the old ones until it is rebuilt.
            if (present(companionFile(table, "CDX")) && !indexNeedsRebuild(table))
                writeMark(table, committed->second);
            finishPack(table);
        }
    } catch (...) {
        io::closeFile(fd);
        throw;
    }
    io::closeFile(fd);
}

void removeStrayRewrite(const fs::path& table) {
    if (committedRewrite(table))
        return;
    std::error_code ec;
    fs::remove(packingName(table), ec);
    fs::remove(packingName(companionFile(table, "FPT")), ec);
}

void setPackStepHook(std::function<void(PackStep)> hook) {
    stepHook() = std::move(hook);
}

void setMarkStepHook(std::function<void(MarkStep)> hook) {
    markHook() = std::move(hook);
}

void reachMarkStep(MarkStep step) {
    if (const auto& hook = markHook())
        hook(step);
}

}  // namespace xbase
