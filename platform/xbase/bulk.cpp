#include "platform/xbase/bulk.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/code_page.h"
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

// How values move from one table's records to another's.
struct Transfer {
    uint8_t fromPage = 0;  // code-page marks of the two tables
    uint8_t toPage = 0;
    // A non-blank value of another type, or a number that would lose decimals, is refused instead of
    // being left blank or rounded.
    bool strict = false;
    uint32_t unconvertible = 0;  // characters the target's code page could not hold, stored as '?'

    void convert(char* text, size_t size) {
        unconvertible += uint32_t(convertText(text, size, fromPage, toPage));
    }
};

bool blank(std::string_view raw) {
    return raw.find_first_not_of(' ') == std::string_view::npos;
}

// Copies one field's value between records of possibly different layouts. Memos are re-stored in the
// target's memo file and text moves into the target's code page. A text or number too wide for the
// target field throws ValueError rather than being cut; fields of different types are left blank in
// the target (refused when strict).
void copyField(const FieldDescriptor& sf, const char* src, const MemoFile* srcMemo,
               const std::string& srcName, uint32_t srcRecno, const FieldDescriptor& df, char* dst,
               MemoFile* dstMemo, const std::string& dstName, Transfer& transfer) {
    char* out = dst + df.offset;
    const char* in = src + sf.offset;
    const auto refuse = [&](const std::string& what) {
        throw ValueError(dstName + ": " + what + " of record " + std::to_string(srcRecno) + " of " + srcName +
                         " does not fit field " + df.name);
    };
    if (sf.type != df.type) {
        if (transfer.strict && sf.type != 'M' && !blank(std::string_view(in, size_t(sf.width))))
            refuse("the value");
        return;
    }
    switch (df.type) {
        case 'M': {
            uint32_t block = readMemoPointer(sf, src, srcName, srcRecno);
            std::string text = block && srcMemo ? srcMemo->read(block) : std::string();
            uint32_t newBlock = 0;
            if (!text.empty()) {
                if (!dstMemo)
                    throw FormatError(dstName, "the table has no memo file");
                transfer.convert(text.data(), text.size());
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
            if (blank(raw))
                return;  // blank stays blank
            const double value = parseNumber(raw);
            if (!formatNumber(value, df.width, df.decimals, out))
                refuse("the number " + std::string(raw));
            if (transfer.strict && parseNumber(std::string_view(out, size_t(df.width))) != value)
                refuse("the number " + std::string(raw));
            return;
        }
        default: {
            size_t n = std::min(sf.width, df.width);
            if (sf.width > df.width && !blank(std::string_view(in + n, size_t(sf.width - df.width))))
                refuse("the text");
            std::memcpy(out, in, n);
            if (df.type == 'C')
                transfer.convert(out, n);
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

// A table written anew beside itself ("<file>.packing", memo file included) and put in place as one
// commit (pack_files.h). Until commit() the table is untouched; an uncommitted rewrite removes its
// files when destroyed, so a failure or a cancel at any point leaves the table as it was.
class Rewrite {
public:
    Rewrite(Table& table, MarkedOperation op)
        : table_(table), op_(op), header_(table.header()), tmpDbf_(packingName(table.path())) {
        if (table.readOnly())
            throw IoError(table.path().string(), "rewrite (opened read-only)", EBADF);
        if (!table.exclusive())
            throw LockError(table.path().string() + ": the table must be opened exclusively");
        table.flush();
        try {
            fd_ = io::createFile(tmpDbf_.string(), true);
            if (!io::tryLock(fd_, io::kOpenLockByte, 1, io::LockKind::Exclusive, tmpDbf_.string()))
                throw LockError(tmpDbf_.string() + ": cannot lock the new file");
            if (MemoFile* old = table.memoFile()) {
                tmpMemo_ = packingName(old->path());
                removeQuietly(tmpMemo_);
                memo_ = std::make_unique<MemoFile>(MemoFile::create(tmpMemo_, old->blockSize()));
            }
            header_.recordCount = 0;
            writeHeader();
            writeAt_ = header_.headerLength;
        } catch (...) {
            discard();
            throw;
        }
    }
    ~Rewrite() {
        if (!committed_)
            discard();
    }
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

    MemoFile* memo() const { return memo_.get(); }
    uint32_t records() const { return count_; }

    // A new record of blanks at the end, valid until the next add().
    char* add() {
        if (batch_.size() >= kBatchBytes) {
            io::writeAt(fd_, writeAt_, batch_, tmpDbf_.string());
            writeAt_ += batch_.size();
            batch_.clear();
        }
        const size_t at = batch_.size();
        batch_.resize(at + header_.recordLength, ' ');
        ++count_;
        return batch_.data() + at;
    }

    // Makes the new files the table's and reopens them; the index set is told to rebuild. Throws as
    // pack does: before the commit point the table is as it was, after it the cursor is closed and the
    // next open finishes putting the files in place.
    void commit(const BulkControl& control) {
        batch_.push_back(0x1A);
        io::writeAt(fd_, writeAt_, batch_, tmpDbf_.string());
        header_.recordCount = count_;
        writeHeader();
        io::syncFile(fd_, tmpDbf_.string());
        if (memo_)
            memo_->sync();
        memo_.reset();
        commitRewrite(tmpDbf_, table_.path(), op_);
        committed_ = true;
        try {
            // Until the index is rebuilt it describes the old records. Should this fail, the next open
            // finds the commit and writes the mark itself.
            if (table_.indexSet())
                writeMark(table_.path(), op_);
            TableInternals::replaceFiles(table_, fd_);
            fd_ = -1;
        } catch (...) {
            // The new files are complete and the next open puts them in place; this cursor must write
            // nothing more to the old ones.
            if (fd_ >= 0)
                io::closeFile(fd_);
            fd_ = -1;
            try {
                table_.close();
            } catch (...) {
            }
            throw;
        }
        // The records are renumbered now: an index that stopped rebuilding halfway would point at the
        // wrong records, so from here on the cancel flag no longer applies.
        BulkControl rebuild = control;
        rebuild.cancel = nullptr;
        rebuild.stage = nullptr;
        TableInternals::notifyPacked(table_, rebuild);
        if (table_.indexSet())
            clearReindexMark(table_.path());
    }

private:
    void writeHeader() {
        std::vector<uint8_t> head = header_.encode();
        io::writeAt(fd_, 0, std::span<const char>(reinterpret_cast<const char*>(head.data()), head.size()),
                    tmpDbf_.string());
    }
    void discard() {
        if (fd_ >= 0)
            io::closeFile(fd_);
        fd_ = -1;
        memo_.reset();
        removeQuietly(tmpDbf_);
        removeQuietly(tmpMemo_);
    }

    Table& table_;
    MarkedOperation op_;
    DbfHeader header_;
    fs::path tmpDbf_;
    fs::path tmpMemo_;
    std::unique_ptr<MemoFile> memo_;
    int fd_ = -1;
    std::vector<char> batch_;
    uint64_t writeAt_ = 0;
    uint32_t count_ = 0;
    bool committed_ = false;
};

// Copies a record of the table being rewritten into the new files, its memos re-stored.
char* copyOwnRecord(const DbfHeader& h, std::span<const char> bytes, uint32_t recno, const MemoFile* oldMemo,
                    Rewrite& rewrite, const std::string& name) {
    char* out = rewrite.add();
    std::memcpy(out, bytes.data(), bytes.size());
    Transfer same{h.codePage, h.codePage};
    for (const auto& f : h.fields)
        if (f.type == 'M')
            copyField(f, bytes.data(), oldMemo, oldMemo ? oldMemo->path().string() : name, recno, f, out,
                      rewrite.memo(), name, same);
    return out;
}

}  // namespace

void zap(Table& table, const BulkControl& control) {
    table.flush();
    TableInternals::zap(table);
    if (control.progress)
        control.progress(100);
}

uint32_t uncountedRecords(Table& table) {
    return TableInternals::uncountedRecords(table);
}

uint32_t countUncountedRecords(Table& table) {
    return TableInternals::countUncountedRecords(table);
}

BulkResult pack(Table& table, const BulkControl& control) {
    if (!table.readOnly() && !table.exclusive())
        throw LockError(table.path().string() + ": pack needs the table opened exclusively");
    if (const uint32_t lost = uncountedRecords(table))
        throw FormatError(table.path().string(),
                          std::to_string(lost) + " whole records follow the header's count of " +
                              std::to_string(table.physicalCount()) +
                              "; a pack would drop them, so nothing was packed (a reindex with vkdb counts "
                              "them again)");
    Rewrite rewrite(table, MarkedOperation::Pack);
    const std::string name = table.path().string();
    const DbfHeader h = table.header();
    const uint32_t total = table.physicalCount();
    MemoFile* oldMemo = table.memoFile();
    ProgressReporter progress(control, total);
    BulkResult result;
    bool completed = TableInternals::scan(table, 1, total, [&](uint32_t r, std::span<const char> bytes) {
        if ((r & 1023) == 1) {
            if (control.cancelled())
                return false;
            progress.step(r);
        }
        if (bytes[0] != '*')
            copyOwnRecord(h, bytes, r, oldMemo, rewrite, name);
        return true;
    });
    if (!completed) {
        result.cancelled = true;
        return result;
    }
    result.records = rewrite.records();
    rewrite.commit(control);
    progress.finish();
    return result;
}

BulkResult importFrom(Table& target, std::string_view sourcePath, std::string_view condition,
                      const ImportOptions& options, const BulkControl& control) {
    auto source = Table::open(sourcePath, OpenOptions{.readOnly = true});
    const std::unique_ptr<Expression> cond = TableInternals::condition(*source, condition);
    const DbfHeader& sh = source->header();
    const DbfHeader th = target.header();
    FieldMap map = mapByName(sh, th);
    if (map.pairs.empty())
        throw ValueError(source->path().string() + ": no field has a name of a field of " +
                         target.path().string());
    Rewrite rewrite(target, MarkedOperation::Import);
    const std::string srcName = source->path().string();
    const std::string dstName = target.path().string();
    const uint32_t kept = target.physicalCount();
    const uint32_t total = source->physicalCount();
    ProgressReporter progress(control, uint64_t(kept) + total);
    MemoFile* oldMemo = target.memoFile();
    bool completed = TableInternals::scan(target, 1, kept, [&](uint32_t r, std::span<const char> bytes) {
        if ((r & 1023) == 1) {
            if (control.cancelled())
                return false;
            progress.step(r);
        }
        char* out = copyOwnRecord(th, bytes, r, oldMemo, rewrite, dstName);
        if (options.emptyFirst)  // marked deleted, as emptying one by one would: gone at the next pack
            out[0] = '*';
        return true;
    });
    BulkResult result;
    if (!completed) {
        result.cancelled = true;
        return result;
    }
    const bool deletedOn = settings().deleted;
    Transfer transfer{sh.codePage, th.codePage, /*strict*/ true};
    completed = TableInternals::scan(*source, 1, total, [&](uint32_t r, std::span<const char> bytes) {
        if ((r & 255) == 1) {
            if (control.cancelled())
                return false;
            progress.step(uint64_t(kept) + r);
        }
        if (deletedOn && bytes[0] == '*')
            return true;
        if (cond && !cond->isTrue(RecordView{bytes, r}))
            return true;
        char* out = rewrite.add();
        out[0] = bytes[0];
        for (auto [s, t] : map.pairs)
            copyField(sh.fields[size_t(s)], bytes.data(), source->memoFile(), srcName, r,
                      th.fields[size_t(t)], out, rewrite.memo(), dstName, transfer);
        if (options.eachRecord)
            options.eachRecord(std::span<char>(out, th.recordLength));
        ++result.records;
        return true;
    });
    if (!completed) {
        result.records = 0;
        result.cancelled = true;
        return result;
    }
    source.reset();
    rewrite.commit(control);
    result.unconvertible = transfer.unconvertible;
    progress.finish();
    return result;
}

BulkResult appendFrom(Table& target, std::string_view sourcePath, std::string_view condition,
                      const BulkControl& control) {
    auto source = Table::open(sourcePath, OpenOptions{.readOnly = true});
    const std::unique_ptr<Expression> cond = TableInternals::condition(*source, condition);
    target.flush();
    // From here until the records, memos and keys are all on disk, a crash leaves the mark: the next
    // open counts the records written and rebuilds the keys from them.
    TableInternals::OperationMark mark(target, MarkedOperation::Append);
    const DbfHeader& sh = source->header();
    const DbfHeader& th = target.header();
    FieldMap map = mapByName(sh, th);
    const uint32_t total = source->physicalCount();
    const bool deletedOn = settings().deleted;
    const std::string srcName = source->path().string();
    const std::string dstName = target.path().string();
    BulkResult result;
    Transfer transfer{sh.codePage, th.codePage};
    ProgressReporter progress(control, total);
    std::vector<char> batch;
    uint32_t batchCount = 0;
    auto flushBatch = [&] {
        if (batchCount == 0)
            return;
        IndexSet* set = target.indexSet();
        // Other users find the records together with their keys (as Table::appendRecord does).
        std::unique_ptr<IndexSet::WriteLock> lock;
        if (set && !target.exclusive())
            lock = set->lockForWrite();
        uint32_t first = TableInternals::appendRecords(target, batch, batchCount);
        reachMarkStep(MarkStep::Appended);
        if (set)
            for (uint32_t i = 0; i < batchCount; ++i)
                set->onAppend(first + i, std::span<const char>(batch.data() + size_t(i) * th.recordLength,
                                                               th.recordLength));
        result.records += batchCount;
        batch.clear();
        batchCount = 0;
    };
    bool completed = false;
    try {
        completed = TableInternals::scan(*source, 1, total, [&](uint32_t r, std::span<const char> bytes) {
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
                          th.fields[size_t(t)], out, target.memoFile(), dstName, transfer);
            if (++batchCount * size_t(th.recordLength) >= kBatchBytes)
                flushBatch();
            return true;
        });
        if (completed)
            flushBatch();
    } catch (...) {
        // The records appended so far stay, with their keys; should writing them out fail too, the mark
        // stays for the next open.
        try {
            mark.done();
        } catch (const Error&) {
        }
        throw;
    }
    mark.done();
    result.cancelled = !completed;
    result.unconvertible = transfer.unconvertible;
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
    Transfer transfer{sh.codePage, th.codePage};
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
                          th.fields[size_t(t)], out, target->memoFile(), dstName, transfer);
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
    result.unconvertible = transfer.unconvertible;
    progress.finish();
    return result;
}

}  // namespace xbase

namespace xbase {

std::vector<uint32_t> liveRecords(Table& table, std::span<const uint32_t> recnos) {
    const uint32_t count = table.physicalCount();
    std::vector<uint32_t> wanted;
    wanted.reserve(recnos.size());
    for (const uint32_t r : recnos)
        if (r >= 1 && r <= count && (wanted.empty() || r > wanted.back()))
            wanted.push_back(r);
    std::vector<uint32_t> live;
    live.reserve(wanted.size());
    TableInternals::scanRecords(table, wanted, [&live](uint32_t r, std::span<const char> bytes) {
        if (bytes[0] != '*')
            live.push_back(r);
        return true;
    });
    return live;
}

bool scanWithMemos(Table& table, std::span<const int> memoFields,
                   const std::function<bool(uint32_t recno, std::span<const char> record,
                                            const std::vector<std::string>& memos)>& fn) {
    std::vector<const FieldDescriptor*> fields;
    for (const int field : memoFields) {
        const FieldDescriptor& f = table.fields().at(size_t(field));
        if (f.type != 'M')
            throw ValueError(table.path().string() + ": field " + f.name + " is not a memo");
        fields.push_back(&f);
    }
    MemoFile* memo = table.memoFile();
    MemoFile::ReadWindow window;
    std::vector<std::string> texts(fields.size());
    const std::string name = table.path().string();
    return TableInternals::scan(
        table, 1, table.physicalCount(), [&](uint32_t recno, std::span<const char> record) {
            for (size_t i = 0; i < fields.size(); ++i) {
                const uint32_t block = readMemoPointer(*fields[i], record.data(), name, recno);
                texts[i] = block && memo ? memo->read(block, window) : std::string();
            }
            return fn(recno, record, texts);
        });
}

}  // namespace xbase
