#include "platform/xbase/bulk.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/error.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/memo_pointer.h"
#include "platform/xbase/number_text.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table_internals.h"

namespace fs = std::filesystem;

namespace xbase {
namespace {

constexpr size_t kBatchBytes = 256 * 1024;

// Copies one field's value between records of possibly different layouts. Memos are re-stored in the
// target's memo file. Fields of different types are left blank in the target.
void copyField(const FieldDescriptor& sf, const char* src, const MemoFile* srcMemo,
               const std::string& srcName, uint32_t srcRecno, const FieldDescriptor& df, char* dst,
               MemoFile* dstMemo, const std::string& dstName) {
    char* out = dst + df.offset;
    const char* in = src + sf.offset;
    if (sf.type != df.type)
        return;
    switch (df.type) {
        case 'M': {
            uint32_t block = readMemoPointer(sf, src, srcName, srcRecno);
            std::string text = block && srcMemo ? srcMemo->read(block) : std::string();
            uint32_t newBlock = 0;
            if (!text.empty()) {
                if (!dstMemo)
                    throw FormatError(dstName, "the table has no memo file");
                newBlock = dstMemo->write(text);
            }
            writeMemoPointer(df, dst, newBlock);
            return;
        }
        case 'N': {
            if (sf.width == df.width && sf.decimals == df.decimals) {
                std::memcpy(out, in, size_t(df.width));
                return;
            }
            std::string_view raw(in, size_t(sf.width));
            if (raw.find_first_not_of(' ') == std::string_view::npos)
                return;  // blank stays blank
            if (!formatNumber(parseNumber(raw), df.width, df.decimals, out))
                throw ValueError(dstName + ": the number " + std::string(raw) + " of record " +
                                 std::to_string(srcRecno) + " is too wide for field " + df.name);
            return;
        }
        default: {
            size_t n = std::min(sf.width, df.width);
            std::memcpy(out, in, n);
            return;
        }
    }
}

struct FieldMap {
    std::vector<std::pair<int, int>> pairs;  // source field, target field
};

FieldMap mapByName(const DbfHeader& src, const DbfHeader& dst) {
    FieldMap m;
    for (size_t i = 0; i < dst.fields.size(); ++i) {
        int s = src.fieldIndex(dst.fields[i].name);
        if (s >= 0)
            m.pairs.emplace_back(s, int(i));
    }
    return m;
}

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    if (!p.empty())
        fs::remove(p, ec);
}

}  // namespace

void zap(Table& table, const BulkControl& control) {
    table.flush();
    TableInternals::zap(table);
    if (control.progress)
        control.progress(100);
}

BulkResult pack(Table& table, const BulkControl& control) {
    if (table.readOnly())
        throw IoError(table.path().string(), "pack (opened read-only)", EBADF);
    if (!table.exclusive())
        throw LockError(table.path().string() + ": pack needs the table opened exclusively");
    table.flush();
    const std::string name = table.path().string();
    const DbfHeader& h = table.header();
    const uint32_t total = table.physicalCount();

    const fs::path tmpDbf = packingName(table.path());
    fs::path tmpMemo;
    MemoFile* oldMemo = table.memoFile();
    std::unique_ptr<MemoFile> newMemo;
    int fd = -1;
    bool committed = false;
    BulkResult result;
    try {
        fd = io::createFile(tmpDbf.string(), true);
        if (!io::tryLock(fd, io::kOpenLockByte, 1, io::LockKind::Exclusive, tmpDbf.string()))
            throw LockError(tmpDbf.string() + ": cannot lock the new file");
        if (oldMemo) {
            tmpMemo = packingName(oldMemo->path());
            removeQuietly(tmpMemo);
            newMemo = std::make_unique<MemoFile>(MemoFile::create(tmpMemo, oldMemo->blockSize()));
        }
        DbfHeader nh = h;
        nh.recordCount = 0;
        std::vector<uint8_t> head = nh.encode();
        io::writeAt(fd, 0, std::span<const char>(reinterpret_cast<const char*>(head.data()), head.size()),
                    tmpDbf.string());

        std::vector<char> batch;
        uint64_t writeAt = h.headerLength;
        uint32_t kept = 0;
        ProgressReporter progress(control, total);
        std::vector<int> memoFields;
        for (size_t i = 0; i < h.fields.size(); ++i)
            if (h.fields[i].type == 'M')
                memoFields.push_back(int(i));
        bool completed = TableInternals::scan(table, 1, total, [&](uint32_t r, std::span<const char> bytes) {
            if ((r & 1023) == 1) {
                if (control.cancelled())
                    return false;
                progress.step(r);
            }
            if (bytes[0] == '*')
                return true;
            size_t at = batch.size();
            batch.insert(batch.end(), bytes.begin(), bytes.end());
            for (int fi : memoFields) {
                const auto& f = h.fields[size_t(fi)];
                copyField(f, bytes.data(), oldMemo, oldMemo->path().string(), r, f, batch.data() + at,
                          newMemo.get(), name);
            }
            ++kept;
            if (batch.size() >= kBatchBytes) {
                io::writeAt(fd, writeAt, batch, tmpDbf.string());
                writeAt += batch.size();
                batch.clear();
            }
            return true;
        });
        if (!completed) {
            io::closeFile(fd);
            removeQuietly(tmpDbf);
            newMemo.reset();
            removeQuietly(tmpMemo);
            result.cancelled = true;
            return result;
        }
        batch.push_back(0x1A);
        io::writeAt(fd, writeAt, batch, tmpDbf.string());
        nh.recordCount = kept;
        head = nh.encode();
        io::writeAt(fd, 0, std::span<const char>(reinterpret_cast<const char*>(head.data()), head.size()),
                    tmpDbf.string());
        io::syncFile(fd, tmpDbf.string());
        if (newMemo)
            newMemo->sync();
        newMemo.reset();
        markPacked(tmpDbf, table.path(), table.indexSet() != nullptr);
        committed = true;
        TableInternals::replaceFiles(table, fd);
        fd = -1;
        result.records = kept;
        progress.finish();
    } catch (...) {
        if (fd >= 0)
            io::closeFile(fd);
        newMemo.reset();
        if (!committed) {
            removeQuietly(tmpDbf);
            removeQuietly(tmpMemo);
            throw;
        }
        // The new files are complete and the next open puts them in place; this cursor must write
        // nothing more to the old ones.
        try {
            table.close();
        } catch (...) {
        }
        throw;
    }
    // The records are renumbered now: an index that stopped rebuilding halfway would point at the
    // wrong records, so from here on the cancel flag no longer applies.
    BulkControl rebuild = control;
    rebuild.cancel = nullptr;
    rebuild.stage = nullptr;
    TableInternals::notifyPacked(table, rebuild);
    if (table.indexSet())
        clearReindexMark(table.path());
    return result;
}

BulkResult appendFrom(Table& target, std::string_view sourcePath, std::string_view condition,
                      const BulkControl& control) {
    auto source = Table::open(sourcePath, OpenOptions{.readOnly = true});
    std::unique_ptr<Expression> cond;
    if (condition.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        cond = std::make_unique<Expression>(source->compile(condition));
        if (cond->type() != Type::Logical)
            throw ExpressionError(std::string(condition), "the expression is not a condition");
    }
    target.flush();
    const DbfHeader& sh = source->header();
    const DbfHeader& th = target.header();
    FieldMap map = mapByName(sh, th);
    const uint32_t total = source->physicalCount();
    const bool deletedOn = settings().deleted;
    const std::string srcName = source->path().string();
    const std::string dstName = target.path().string();
    BulkResult result;
    ProgressReporter progress(control, total);
    std::vector<char> batch;
    uint32_t batchCount = 0;
    auto flushBatch = [&] {
        if (batchCount == 0)
            return;
        uint32_t first = TableInternals::appendRecords(target, batch, batchCount);
        if (IndexSet* set = target.indexSet())
            for (uint32_t i = 0; i < batchCount; ++i)
                set->onAppend(first + i, std::span<const char>(batch.data() + size_t(i) * th.recordLength,
                                                               th.recordLength));
        result.records += batchCount;
        batch.clear();
        batchCount = 0;
    };
    bool completed = TableInternals::scan(*source, 1, total, [&](uint32_t r, std::span<const char> bytes) {
        if ((r & 255) == 1) {
            if (control.cancelled())
                return false;
            progress.step(r);
        }
        if (deletedOn && bytes[0] == '*')
            return true;
        if (cond && !cond->isTrue(RecordView{bytes, r}))
            return true;
        size_t at = batch.size();
        batch.resize(at + th.recordLength, ' ');
        char* out = batch.data() + at;
        out[0] = bytes[0];
        for (auto [s, t] : map.pairs)
            copyField(sh.fields[size_t(s)], bytes.data(), source->memoFile(), srcName, r,
                      th.fields[size_t(t)], out, target.memoFile(), dstName);
        if (++batchCount * size_t(th.recordLength) >= kBatchBytes)
            flushBatch();
        return true;
    });
    if (completed)
        flushBatch();
    result.cancelled = !completed;
    if (completed)
        progress.finish();
    target.top();
    return result;
}

BulkResult copyTo(Table& source, std::string_view destPath, const BulkControl& control) {
    source.flush();
    std::string p = normalizeSeparators(destPath);
    if (fs::path(p).extension().empty())
        p += ".DBF";
    fs::path dest = resolvePath(p);
    std::error_code ec;
    if (fs::equivalent(dest, source.path(), ec))
        throw ValueError(source.path().string() + ": cannot copy a table onto itself");
    if (fs::exists(dest, ec)) {  // a table someone has open is not overwritten (LockError)
        try {
            Table::open(dest.string(), {.exclusive = true})->close();
        } catch (const FormatError&) {
            // not a readable table: nothing of value to protect
        }
    }
    const DbfHeader& sh = source.header();
    TableSpec spec = sh.toSpec(dest.filename().string());
    auto target =
        Table::create(dest.string(), spec, OpenOptions{.exclusive = true}, CreateOptions{.overwrite = true});
    const DbfHeader& th = target->header();
    FieldMap map = mapByName(sh, th);
    const uint32_t total = source.physicalCount();
    const std::string srcName = source.path().string();
    const std::string dstName = target->path().string();
    BulkResult result;
    ProgressReporter progress(control, total);
    std::vector<char> batch;
    uint32_t batchCount = 0;
    auto flushBatch = [&] {
        if (batchCount == 0)
            return;
        TableInternals::appendRecords(*target, batch, batchCount);
        result.records += batchCount;
        batch.clear();
        batchCount = 0;
    };
    bool completed;
    try {
        completed = TableInternals::scan(source, 1, total, [&](uint32_t r, std::span<const char> bytes) {
            if ((r & 255) == 1) {
                if (control.cancelled())
                    return false;
                progress.step(r);
            }
            if (!source.isVisible(r, bytes))
                return true;
            size_t at = batch.size();
            batch.resize(at + th.recordLength, ' ');
            char* out = batch.data() + at;
            out[0] = bytes[0];
            for (auto [s, t] : map.pairs)
                copyField(sh.fields[size_t(s)], bytes.data(), source.memoFile(), srcName, r,
                          th.fields[size_t(t)], out, target->memoFile(), dstName);
            if (++batchCount * size_t(th.recordLength) >= kBatchBytes)
                flushBatch();
            return true;
        });
        if (completed)
            flushBatch();
    } catch (...) {
        fs::path memo = target->memoPath();
        target.reset();
        removeQuietly(dest);
        removeQuietly(memo);
        throw;
    }
    if (!completed) {
        fs::path memo = target->memoPath();
        target.reset();
        removeQuietly(dest);
        removeQuietly(memo);
        result.cancelled = true;
        result.records = 0;
        return result;
    }
    target->close();
    progress.finish();
    return result;
}

}  // namespace xbase
