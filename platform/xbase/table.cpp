#include "platform/xbase/table.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/xbase/candidate_records.h"
#include "platform/xbase/cdx_error.h"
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

constexpr size_t kWindowBytes = 64 * 1024;
constexpr size_t kScanChunkBytes = 256 * 1024;
constexpr char kEofMark = 0x1A;
constexpr size_t kPendingBytes = 1024 * 1024;
// A query reads only its candidates (see TableInternals::scanRecords) when a tag narrowed them to at
// most this share of the file; beyond it one pass over the whole file is as cheap.
constexpr uint32_t kCandidateShare = 8;

std::atomic<uint64_t> recordReads{0};
thread_local uint64_t recordReadsHere = 0;
thread_local uint64_t queryStepsHere = 0;

void countReads(size_t records) {
    recordReads.fetch_add(records, std::memory_order_relaxed);
    recordReadsHere += records;
}

// Clears the bits of records marked deleted, reading the marks of only the records the bits hold (in
// pieces where they lie close together). Bits beyond the file's `count` records are cleared.
void dropDeletedRecords(Table& t, std::vector<uint64_t>& bits, uint32_t count) {
    std::vector<uint32_t> records;
    for (size_t i = 0; i < bits.size(); ++i)
        for (uint64_t word = bits[i]; word != 0; word &= word - 1) {
            const uint32_t r = uint32_t(i * 64) + uint32_t(std::countr_zero(word));
            if (r >= 1 && r <= count)
                records.push_back(r);
            else
                bits[i] &= ~(uint64_t(1) << (r % 64));
        }
    TableInternals::scanRecords(t, records, [&bits](uint32_t r, std::span<const char> bytes) {
        if (bytes[0] == '*')
            bits[r / 64] &= ~(uint64_t(1) << (r % 64));
        return true;
    });
}

IndexSetFactory& factorySlot() {
    static IndexSetFactory factory;
    return factory;
}

std::string_view trimBoth(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

}  // namespace

void registerStructuralIndexFactory(IndexSetFactory factory) {
    factorySlot() = std::move(factory);
}
const IndexSetFactory& structuralIndexFactory() {
    return factorySlot();
}

struct Table::Impl {
    fs::path path;
    std::string name;  // for messages
    OpenOptions options;
    DbfHeader header;
    int fd = -1;
    std::unique_ptr<MemoFile> memo;
    std::unique_ptr<IndexSet> indexSet;
    std::vector<char> record;
    std::vector<char> original;  // the record as read, for the index set's onUpdate (kept only with one)
    std::vector<char> blank;     // a blank record, for appendBlank
    std::vector<char> found;     // the record an index order's step found

    void keepOriginal() {
        if (indexSet)
            original = record;
    }
    bool dirty = false;
    uint32_t recno = 0;
    bool eof = true;
    bool bof = true;
    bool fileLocked = false;
    std::set<uint32_t> lockedRecords;
    // The record this cursor appended and has not written yet, locked since its append so that nobody
    // else changes it before it is filled in; released by its first write or when the cursor moves on.
    uint32_t appendLocked = 0;

    void releaseAppendLock() {
        if (appendLocked == 0)
            return;
        if (!fileLocked && !lockedRecords.count(appendLocked))
            io::unlock(fd, io::kLockBase + appendLocked, 1);
        appendLocked = 0;
    }
    // The record this cursor appended and has not yet written since (0: none). Should its filling in
    // fail, it is withdrawn (withdrawNew), so that nothing half-stored remains; it is the cursor's own
    // until the cursor lands elsewhere.
    uint32_t newRecord = 0;
    std::vector<char> newRecordBytes;  // as appended
    // query: a bit per record
    bool hasQuery = false;
    std::vector<uint64_t> queryBits;
    // The bits came from an index's keys without reading the records, so with Deleted on they may
    // still hold deleted records: navigation tests the mark of each record it reads anyway, and a count
    // reads the marks first (dropDeletedFromQuery).
    bool queryHoldsDeleted = false;
    std::unique_ptr<Expression> queryExpr;
    std::unique_ptr<Expression> filter;
    std::string filterText;
    // read-ahead window of whole records
    std::vector<char> window;
    uint32_t windowFirst = 0;
    uint32_t windowCount = 0;
    // Appends not yet written (exclusive opens only: nobody else can look at the file meanwhile). They
    // are written in large pieces, and before anything reads records or the table is closed.
    std::vector<char> pending;
    uint32_t pendingFirst = 0;
    uint32_t pendingCount = 0;

    void writePending() {
        if (pendingCount == 0)
            return;
        pending.push_back(kEofMark);
        try {
            io::writeAt(fd, header.recordOffset(pendingFirst), pending, name);
        } catch (...) {
            pending.pop_back();  // kept whole for another attempt
            throw;
        }
        pending.clear();
        pendingCount = 0;
        writeHeaderCount(header.recordCount);
    }

    io::LockKind lockKind() const {
        return options.readOnly ? io::LockKind::Shared : io::LockKind::Exclusive;
    }

    void dropWindow() { windowCount = 0; }

    // Re-reads the record count from the file's header (another cursor may have appended).
    void refreshCount() {
        if (options.exclusive)
            return;  // nobody else changes the count; appends may be pending
        char buf[4];
        if (io::readAt(fd, 4, buf, name) < 4)
            throw FormatError(name, "header cut short");
        uint32_t count = uint32_t(static_cast<unsigned char>(buf[0])) |
                         (uint32_t(static_cast<unsigned char>(buf[1])) << 8) |
                         (uint32_t(static_cast<unsigned char>(buf[2])) << 16) |
                         (uint32_t(static_cast<unsigned char>(buf[3])) << 24);
        if (count != header.recordCount) {
            uint64_t size = io::fileSize(fd, name);
            if (header.headerLength + uint64_t(count) * header.recordLength > size)
                throw FormatError(
                    name, "header counts " + std::to_string(count) + " records but the file is shorter");
            header.recordCount = count;
            if (queryBits.size() * 64 < size_t(count) + 1)
                queryBits.resize(size_t(count) / 64 + 1, 0);
        }
    }

    // Record bytes of `r` from the window, loading it when needed; `forward` picks which way to read ahead.
    const char* fetch(uint32_t r, bool forward) {
        writePending();
        if (windowCount && r >= windowFirst && r < windowFirst + windowCount)
            return window.data() + size_t(r - windowFirst) * header.recordLength;
        uint32_t per = std::max<uint32_t>(1, uint32_t(kWindowBytes / header.recordLength));
        uint32_t first = forward ? r : (r > per ? r - per + 1 : 1);
        uint32_t last = std::min(header.recordCount, first + per - 1);
        if (!forward)
            last = r;
        uint32_t count = last - first + 1;
        window.resize(size_t(count) * header.recordLength);
        size_t got = io::readAt(fd, header.recordOffset(first), window, name);
        if (got < window.size())
            throw FormatError(name, "record " + std::to_string(first + got / header.recordLength) +
                                        " lies beyond the end of the file");
        windowFirst = first;
        windowCount = count;
        return window.data() + size_t(r - windowFirst) * header.recordLength;
    }

    void readDirect(uint32_t r, std::span<char> out) {
        writePending();
        if (io::readAt(fd, header.recordOffset(r), out, name) < out.size())
            throw FormatError(name, "record " + std::to_string(r) + " lies beyond the end of the file");
        countReads(1);
    }

    bool inQuery(uint32_t r) const {
        size_t i = r / 64;
        return i < queryBits.size() && (queryBits[i] >> (r % 64) & 1);
    }
    void setQueryBit(uint32_t r, bool on) {
        size_t i = r / 64;
        if (i >= queryBits.size())
            queryBits.resize(i + 1, 0);
        if (on)
            queryBits[i] |= uint64_t(1) << (r % 64);
        else
            queryBits[i] &= ~(uint64_t(1) << (r % 64));
    }

    bool visible(uint32_t r, const char* bytes) const {
        if (settings().deleted && bytes[0] == '*')
            return false;
        if (hasQuery && !inQuery(r))
            return false;
        if (filter && !filter->isTrue(RecordView{{bytes, header.recordLength}, r}))
            return false;
        return true;
    }

    // Lands on record r with its bytes.
    void land(uint32_t r, const char* bytes) {
        if (r != appendLocked)
            releaseAppendLock();
        if (r != newRecord)
            newRecord = 0;
        recno = r;
        eof = bof = false;
        if (bytes != record.data())
            std::memcpy(record.data(), bytes, header.recordLength);
        keepOriginal();
        dirty = false;
    }

    void landEof() {
        releaseAppendLock();
        newRecord = 0;
        recno = header.recordCount + 1;
        eof = true;
        std::fill(record.begin(), record.end(), ' ');
        keepOriginal();
        dirty = false;
    }

    RecordOrder* order() {
        RecordOrder* o = indexSet ? indexSet->order() : nullptr;
        if (o)
            o->onlyRecords = hasQuery ? &queryBits : nullptr;
        return o;
    }

    // The bytes of record r as the index order found it, into `found`; false when r lies beyond the
    // records this cursor knows of.
    bool readOrdered(RecordOrder& o, uint32_t r) {
        std::span<const char> bytes = o.record();
        if (!bytes.empty()) {
            found.assign(bytes.begin(), bytes.end());
            return true;
        }
        if (r > header.recordCount)
            return false;
        found.resize(header.recordLength);
        readDirect(r, found);
        return true;
    }

    // Lands on r, found by nextVisible/previousVisible. In an index order the bytes are those read with
    // the key, and the order stays on the key it found: the next step goes on from there.
    void landFound(uint32_t r, bool forward) {
        if (order())
            land(r, found.data());
        else
            land(r, fetch(r, forward));
    }

    // The next visible record after `from` (0: from the start) in the current order; 0 when none.
    uint32_t nextVisible(uint32_t from) {
        if (RecordOrder* o = order()) {
            for (uint32_t r = from == 0 ? o->first() : o->next(); r != 0; r = o->next()) {
                if (hasQuery && !inQuery(r))  // outside a record set: not worth reading
                    continue;
                if (readOrdered(*o, r) && visible(r, found.data()))
                    return r;
            }
            return 0;
        }
        for (uint32_t r = from + 1; r <= header.recordCount; ++r) {
            if (hasQuery) {  // jump over records outside the query a word at a time
                ++queryStepsHere;
                size_t i = r / 64;
                if (i >= queryBits.size())
                    return 0;
                uint64_t bits = queryBits[i] >> (r % 64);
                if (bits == 0) {
                    r = uint32_t((i + 1) * 64) - 1;
                    continue;
                }
                r += uint32_t(std::countr_zero(bits));
                if (r > header.recordCount)
                    return 0;
            }
            if (visible(r, fetch(r, true)))
                return r;
        }
        return 0;
    }

    uint32_t previousVisible(uint32_t from) {  // from: header.recordCount + 1 for "from the end"
        if (RecordOrder* o = order()) {
            for (uint32_t r = from > header.recordCount ? o->last() : o->previous(); r != 0;
                 r = o->previous()) {
                if (hasQuery && !inQuery(r))  // outside a record set: not worth reading
                    continue;
                if (readOrdered(*o, r) && visible(r, found.data()))
                    return r;
            }
            return 0;
        }
        for (uint32_t r = std::min(from, header.recordCount + 1); r-- > 1;) {
            if (hasQuery) {  // jump back over records outside the query a word at a time
                ++queryStepsHere;
                const size_t i = r / 64;
                if (i >= queryBits.size()) {
                    r = uint32_t(queryBits.size() * 64);  // none of these is in it
                    continue;
                }
                const uint64_t bits = queryBits[i] & (~uint64_t(0) >> (63 - r % 64));  // r and below
                if (bits == 0) {
                    r = uint32_t(i * 64);
                    continue;
                }
                r = uint32_t(i * 64 + 63 - std::countl_zero(bits));
                if (r == 0)
                    return 0;
            }
            if (visible(r, fetch(r, false)))
                return r;
        }
        return 0;
    }

    void writeRecordBytes(uint32_t r, std::span<const char> bytes) {
        if (pendingCount && r >= pendingFirst && r < pendingFirst + pendingCount) {
            std::memcpy(pending.data() + size_t(r - pendingFirst) * header.recordLength, bytes.data(),
                        bytes.size());
            return;
        }
        io::writeAt(fd, header.recordOffset(r), bytes, name);
        if (windowCount && r >= windowFirst && r < windowFirst + windowCount)
            std::memcpy(window.data() + size_t(r - windowFirst) * header.recordLength, bytes.data(),
                        bytes.size());
    }

    enum class Change { Update, Delete, Recall };

    // Writes the current record and reports the change to the index set. With other users about, the
    // record and its keys change under the index's write lock, and the keys taken out are those of the
    // bytes the file holds at that moment, whoever wrote them: a change another cursor made since this
    // one read the record then cannot leave a second key behind.
    void writeRecord(Change change) {
        if (!indexSet) {
            writeRecordBytes(recno, record);
            return;
        }
        std::unique_ptr<IndexSet::WriteLock> lock;
        if (!options.exclusive) {
            lock = indexSet->lockForWrite();
            original.resize(header.recordLength);
            readDirect(recno, original);
        }
        writeRecordBytes(recno, record);
        switch (change) {
            case Change::Update:
                indexSet->onUpdate(recno, original, record);
                break;
            case Change::Delete:
                indexSet->onDelete(recno, original, record);
                break;
            case Change::Recall:
                indexSet->onRecall(recno, original, record);
                break;
        }
        keepOriginal();
    }

    void requireWritable() const {
        if (options.readOnly)
            throw IoError(name, "write (opened read-only)", EBADF);
    }

    void reevaluateQuery(uint32_t r) {
        if (!hasQuery || !queryExpr)
            return;
        bool in = !(settings().deleted && record[0] == '*') && queryExpr->isTrue(RecordView{record, r});
        setQueryBit(r, in);
    }

    void writeHeaderCount(uint32_t count) {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[7];
        buf[0] = char(tm.tm_year);
        buf[1] = char(tm.tm_mon + 1);
        buf[2] = char(tm.tm_mday);
        for (int i = 0; i < 4; ++i)
            buf[3 + i] = char(count >> (8 * i));
        io::writeAt(fd, 1, buf, name);
        header.recordCount = count;
        header.updateYear = tm.tm_year + 1900;
        header.updateMonth = tm.tm_mon + 1;
        header.updateDay = tm.tm_mday;
    }

    struct HeaderLock {
        Impl& d;
        explicit HeaderLock(Impl& impl) : d(impl) {
            if (!io::lockWithRetry(d.fd, io::kHeaderLockByte, 1, io::LockKind::Exclusive, d.name))
                throw LockError(d.name + ": the table header is locked by another user");
        }
        ~HeaderLock() { io::unlock(d.fd, io::kHeaderLockByte, 1); }
    };

    // Appends `count` records at the end under the header lock; returns the first new record number.
    // With `lockNew`, a single new record is locked (as appendLocked) before anyone can see it.
    uint32_t appendRaw(std::span<const char> records, uint32_t count, bool lockNew = false) {
        requireWritable();
        if (options.exclusive) {
            if (uint64_t(header.recordCount) + count > io::kLockRecords - 1)
                throw IoError(name, "add records beyond the table's limit", EFBIG);
            if (pendingCount == 0)
                pendingFirst = header.recordCount + 1;
            pending.insert(pending.end(), records.begin(), records.end());
            pendingCount += count;
            uint32_t first = header.recordCount + 1;
            header.recordCount += count;
            if (queryBits.size() * 64 < size_t(header.recordCount) + 1)
                queryBits.resize(size_t(header.recordCount) / 64 + 1, 0);
            if (pending.size() >= kPendingBytes)
                writePending();
            return first;
        }
        HeaderLock lock(*this);
        refreshCount();
        uint32_t first = header.recordCount + 1;
        if (uint64_t(header.recordCount) + count > io::kLockRecords - 1)
            throw IoError(name, "add records beyond the table's limit", EFBIG);
        uint64_t at = header.recordOffset(first);
        std::vector<char> data(records.begin(), records.end());
        data.push_back(kEofMark);
        const bool locked = lockNew && count == 1 && !fileLocked &&
                            io::tryLock(fd, io::kLockBase + first, 1, io::LockKind::Exclusive, name);
        try {
            io::writeAt(fd, at, data, name);
            writeHeaderCount(header.recordCount + count);
        } catch (...) {
            if (locked)
                io::unlock(fd, io::kLockBase + first, 1);
            throw;
        }
        releaseAppendLock();
        if (locked)
            appendLocked = first;
        if (queryBits.size() * 64 < size_t(header.recordCount) + 1)
            queryBits.resize(size_t(header.recordCount) / 64 + 1, 0);
        return first;
    }

    // Gives up this cursor's new record after its filling in failed (a memo that could not be stored, a
    // key that could not be written) and leaves the cursor at eof. The last record of the file is taken
    // away again: the count goes back first, then the end-of-file mark takes the record's place (the
    // file keeps its length, so that another user who read the old count still reads whole records).
    // One that others appended after stays as a deleted blank record, keys and all, as any deleted
    // record is kept until a pack. The withdrawal needs the header lock and the index's write lock: while
    // another user keeps either (the very lock a failed write may have waited for), the record stays
    // as the file holds it, locked by this cursor, and the cursor's next append or its close tries again.
    void withdrawNew() {
        const uint32_t r = newRecord;
        newRecord = 0;
        const std::vector<char> attempted = record;
        dirty = false;
        if (appendLocked == r) {  // kept while the withdrawal waits
            lockedRecords.insert(r);
            appendLocked = 0;
        }
        withdrawLater = r;
        withdraw(attempted);
        landEof();
    }

    // The record this cursor still has to withdraw (see withdrawNew), 0 when none.
    uint32_t withdrawLater = 0;

    // A record begun by beginAppend, filled in memory and not yet appended.
    bool composing = false;

    void withdraw(std::span<const char> attempted) {
        const uint32_t r = withdrawLater;
        if (r == 0)
            return;
        auto forget = [&] {
            withdrawLater = 0;
            if (lockedRecords.erase(r) && !fileLocked)
                io::unlock(fd, io::kLockBase + r, 1);
        };
        try {
            std::unique_ptr<IndexSet::WriteLock> indexLock;
            if (indexSet && !options.exclusive)
                indexLock = indexSet->lockForWrite();
            std::optional<HeaderLock> headerLock;
            if (!options.exclusive) {
                headerLock.emplace(*this);
                refreshCount();
            }
            if (r > header.recordCount)
                return forget();  // emptied by a zap meanwhile
            std::vector<char> stored(header.recordLength);
            const bool pendingHolds = pendingCount && r >= pendingFirst && r < pendingFirst + pendingCount;
            if (pendingHolds)
                std::memcpy(stored.data(), pending.data() + size_t(r - pendingFirst) * header.recordLength,
                            stored.size());
            else
                readDirect(r, stored);
            const bool retry = attempted.empty();
            if (retry && !std::ranges::equal(stored, newRecordBytes))
                return forget();  // written by another user since: theirs now
            std::vector<std::span<const char>> versions = {stored, newRecordBytes};
            if (!retry)
                versions.push_back(attempted);
            if (r == header.recordCount) {
                if (indexSet)
                    indexSet->onWithdraw(r, versions);
                if (pendingHolds) {  // never reached the file
                    pending.resize(pending.size() - header.recordLength);
                    --pendingCount;
                    --header.recordCount;
                } else {
                    const uint64_t at = header.recordOffset(r);
                    writeHeaderCount(r - 1);
                    const char eofMark = kEofMark;
                    io::writeAt(fd, at, std::span<const char>(&eofMark, 1), name);
                    if (options.exclusive)  // nobody else reads the file meanwhile
                        io::truncateFile(fd, at + 1, name);
                }
            } else {
                std::vector<char> deleted(header.recordLength, ' ');
                deleted[0] = '*';
                writeRecordBytes(r, deleted);
                if (indexSet) {
                    indexSet->onWithdraw(r, versions);
                    indexSet->onAppend(r, deleted);
                }
            }
            forget();
            setQueryBit(r, false);
            dropWindow();
        } catch (const LockError&) {
            // Another user keeps a lock a moment longer: tried again later. The caller hears of the
            // failure that brought us here.
        } catch (const std::exception&) {
            forget();  // left as the file holds it, its keys agreeing as far as the index could follow
        }
    }

    // Empties the table file and its memo file (a zap). The count goes first: stopped after it, the table
    // reads as empty, and the zap's mark has the next open finish the rest.
    void emptyFiles() {
        pending.clear();
        pendingCount = 0;
        writeHeaderCount(0);
        io::truncateFile(fd, header.headerLength, name);
        const char eofMark = kEofMark;
        io::writeAt(fd, header.headerLength, std::span<const char>(&eofMark, 1), name);
        reachMarkStep(MarkStep::Emptied);
        if (memo)
            memo->clear();
        dropWindow();
        queryBits.assign(1, 0);
    }

    // Whole records that a stopped append wrote past the header's count are counted, as the ones it
    // counted were; a record cut short after them is dropped. Under the header lock.
    void countRecordsOfStoppedAppend(Table& t) {
        const uint32_t whole = TableInternals::uncountedRecords(t);
        const uint64_t end =
            header.recordOffset(header.recordCount + 1) + uint64_t(whole) * header.recordLength;
        if (io::fileSize(fd, name) > end + 1) {
            const char eofMark = kEofMark;
            io::writeAt(fd, end, std::span<const char>(&eofMark, 1), name);
            io::truncateFile(fd, end + 1, name);
        }
        if (whole == 0)
            return;
        writeHeaderCount(header.recordCount + whole);
        if (queryBits.size() * 64 < size_t(header.recordCount) + 1)
            queryBits.resize(size_t(header.recordCount) / 64 + 1, 0);
    }

    // What this cursor wrote, on disk: records, memos and keys.
    void syncToDisk() {
        writePending();
        io::syncFile(fd, name);
        if (memo)
            memo->sync();
        if (indexSet)
            indexSet->syncToDisk();
    }

    // A mark that an operation stopped by a crash left (pack_files.h) is mended before anything is read:
    // a zap is finished, the records an append wrote are counted, and the index is rebuilt from the
    // records. Opened read-only, a table whose index may hold keys of other records is refused instead.
    void settleStoppedOperation(Table& t) {
        const std::optional<MarkedOperation> op = readMark(path);
        if (!op)
            return;
        if (io::lockedByOthers(fd, io::kOperationLockByte, 1, name))
            return;  // still running, its keys kept current as it goes, or being mended by another user
        const bool ownFiles = *op == MarkedOperation::Append || *op == MarkedOperation::Zap;
        if (options.readOnly) {
            if (indexSet)
                throw IndexError(
                    t.indexPath().string(), "",
                    describe(*op) + " was stopped before it finished; the table needs reindexing");
            return;  // the records as counted are whole; the next read-write open tidies the rest
        }
        if (!indexSet && !ownFiles) {
            clearReindexMark(path);  // the index it was about is gone
            return;
        }
        bool locked = false;
        // Under the index's write lock, so that nobody reads a key before the index is whole again.
        auto mend = [&]() -> bool {
            if (!io::tryLock(fd, io::kOperationLockByte, 1, io::LockKind::Exclusive, name))
                return false;
            locked = true;
            const std::optional<MarkedOperation> again = readMark(path);
            if (!again)
                return false;  // another user mended it meanwhile
            HeaderLock lock(*this);
            if (*again == MarkedOperation::Zap)
                emptyFiles();
            else if (*again == MarkedOperation::Append)
                countRecordsOfStoppedAppend(t);
            return true;
        };
        try {
            if (indexSet ? indexSet->rebuildInPlace(mend) : mend()) {
                if (memo)
                    memo->sync();
                io::syncFile(fd, name);
                clearReindexMark(path);
            }
        } catch (...) {
            if (locked)
                io::unlock(fd, io::kOperationLockByte, 1);
            throw;
        }
        if (locked)
            io::unlock(fd, io::kOperationLockByte, 1);
    }

    void openFiles() {
        // A pack may replace the file between our open and our lock: then open the new one.
        constexpr int kReplacedRetries = 3;
        for (int attempt = 0;; ++attempt) {
            finishInterruptedPack(path);
            fd = io::openFile(path.string(), options.readOnly && !options.exclusive);
            try {
                auto kind = options.exclusive ? io::LockKind::Exclusive : io::LockKind::Shared;
                if (!io::lockWithRetry(fd, io::kOpenLockByte, 1, kind, name))
                    throw LockError(options.exclusive
                                        ? name + ": the table is in use by another user"
                                        : name + ": the table is opened exclusively by another user");
                if (!io::isFileAt(fd, path.string())) {
                    if (attempt == kReplacedRetries)
                        throw LockError(name + ": the table is being replaced by another user");
                    io::closeFile(fd);
                    fd = -1;
                    continue;
                }
                if (options.exclusive)
                    removeStrayRewrite(path);  // nobody else runs a rewrite of it now
                loadHeader();
                openMemo();
                return;
            } catch (...) {
                io::closeFile(fd);
                fd = -1;
                throw;
            }
        }
    }

    void loadHeader() {
        uint64_t size = io::fileSize(fd, name);
        std::vector<uint8_t> head(std::min<uint64_t>(size, 32 + 32 * 1100 + 300));
        io::readAt(fd, 0, std::span<char>(reinterpret_cast<char*>(head.data()), head.size()), name);
        // a header length beyond what we read means a bogus header: decode() reports it
        uint16_t hl = head.size() >= 10 ? uint16_t(head[8] | (head[9] << 8)) : 0;
        if (hl > head.size() && hl <= size) {
            head.resize(hl);
            io::readAt(fd, 0, std::span<char>(reinterpret_cast<char*>(head.data()), head.size()), name);
        }
        // the size after the header: an append by another cursor writes its record before the count
        header = DbfHeader::decode(head, io::fileSize(fd, name), name);
        record.assign(header.recordLength, ' ');
        keepOriginal();
        queryBits.assign(size_t(header.recordCount) / 64 + 1, 0);
    }

    void openMemo() {
        memo.reset();
        if (!header.hasMemoFields())
            return;
        fs::path mp = companionFile(path, "FPT");
        std::error_code ec;
        if (!fs::exists(mp, ec))
            throw FormatError(name, "its memo file " + mp.filename().string() + " is missing");
        memo = std::make_unique<MemoFile>(MemoFile::open(mp, options.readOnly));
    }

    uint32_t memoBlock(int field, const char* bytes) const {
        return readMemoPointer(header.fields[size_t(field)], bytes, name, recno);
    }

    void setMemoBlock(int field, uint32_t block) {
        writeMemoPointer(header.fields[size_t(field)], record.data(), block);
    }

    const FieldDescriptor& fieldAt(int field) const {
        if (field < 0 || size_t(field) >= header.fields.size())
            throw ValueError(name + ": there is no field number " + std::to_string(field + 1));
        return header.fields[size_t(field)];
    }

    char* fieldForWrite(int field) {
        requireWritable();
        const auto& f = fieldAt(field);
        if (eof)
            throw ValueError(name + ": there is no current record to change");
        dirty = true;
        return record.data() + f.offset;
    }
};

// ---------------------------------------------------------------------------------------------------

Table::Table() : d_(std::make_unique<Impl>()) {}
Table::~Table() {
    try {
        close();
    } catch (...) {
        // Closing in a destructor cannot report; close() explicitly to see errors.
    }
}

std::unique_ptr<Table> Table::open(std::string_view path, OpenOptions options) {
    std::string p = normalizeSeparators(path);
    if (fs::path(p).extension().empty())
        p += ".DBF";
    std::unique_ptr<Table> t(new Table());
    t->d_->path = resolvePath(p);
    t->d_->name = t->d_->path.string();
    t->d_->options = options;
    t->d_->openFiles();
    if (t->d_->header.hasStructuralIndex()) {
        if (const auto& factory = structuralIndexFactory())
            t->d_->indexSet = factory(*t, t->indexPath());
    }
    t->d_->settleStoppedOperation(*t);
    t->top();
    return t;
}

std::unique_ptr<Table> Table::create(std::string_view path, const TableSpec& spec, OpenOptions options,
                                     CreateOptions create) {
    std::string p = normalizeSeparators(path);
    if (fs::path(p).extension().empty())
        p += ".DBF";
    fs::path dbf = resolvePath(p);
    DbfHeader h = DbfHeader::fromSpec(spec);
    std::vector<uint8_t> bytes = h.encode();
    bytes.push_back(uint8_t(kEofMark));
    int fd = io::createFile(dbf.string(), create.overwrite);
    {
        // a pack of a table that was here, stopped by a crash, must not be finished over the new one
        std::error_code ec;
        fs::remove(packedName(dbf), ec);
        fs::remove(committedName(dbf, MarkedOperation::Import), ec);
        // the engine names a memo's rewrite after the memo, spelt like the table or all in one case
        for (const fs::path& memo : companionSpellings(dbf, "FPT"))
            fs::remove(packingName(memo), ec);
        fs::remove(reindexMarkName(dbf), ec);
    }
    try {
        io::writeAt(fd, 0, std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    dbf.string());
        if (h.hasMemoFields()) {
            fs::path mp = companionFile(dbf, "FPT");
            std::error_code ec;
            if (create.overwrite)
                fs::remove(mp, ec);
            MemoFile::create(mp);
        }
    } catch (...) {
        io::closeFile(fd);
        std::error_code ec;
        fs::remove(dbf, ec);
        throw;
    }
    io::closeFile(fd);
    return open(dbf.string(), options);
}

void Table::close() {
    if (d_->fd < 0)
        return;
    std::exception_ptr failure;
    try {
        flush();
    } catch (...) {
        failure = std::current_exception();
    }
    d_->withdraw({});
    try {
        d_->writePending();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (d_->indexSet) {
        try {
            d_->indexSet->flush();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        d_->indexSet.reset();
    }
    io::closeFile(d_->fd);  // drops every lock of this cursor
    d_->fd = -1;
    d_->memo.reset();
    d_->lockedRecords.clear();
    d_->appendLocked = 0;
    d_->fileLocked = false;
    if (failure)
        std::rethrow_exception(failure);
}

const fs::path& Table::path() const {
    return d_->path;
}
fs::path Table::memoPath() const {
    return d_->memo ? d_->memo->path() : fs::path();
}
fs::path Table::indexPath() const {
    return companionFile(d_->path, "CDX");
}
const DbfHeader& Table::header() const {
    return d_->header;
}
const std::vector<FieldDescriptor>& Table::fields() const {
    return d_->header.fields;
}
int Table::fieldIndex(std::string_view name) const {
    return d_->header.fieldIndex(name);
}
int Table::requireField(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0)
        throw ValueError(d_->name + ": there is no field " + std::string(name));
    return i;
}
bool Table::readOnly() const {
    return d_->options.readOnly;
}
bool Table::exclusive() const {
    return d_->options.exclusive;
}
bool Table::eof() const {
    return d_->eof;
}
bool Table::bof() const {
    return d_->bof;
}
uint32_t Table::recno() const {
    return d_->recno;
}
std::span<const char> Table::recordBytes() const {
    return {d_->record.data(), d_->record.size()};
}
bool Table::fileLocked() const {
    return d_->fileLocked;
}
bool Table::lockCurrent() {
    return lockRecord(d_->recno);
}
Expression Table::compile(std::string_view text) const {
    return Expression::compile(text, d_->header.fields);
}
RecordView Table::currentView() const {
    return {recordBytes(), d_->recno};
}
IndexSet* Table::indexSet() {
    return d_->indexSet.get();
}
MemoFile* Table::memoFile() {
    return d_->memo.get();
}

uint32_t Table::physicalCount() {
    d_->refreshCount();
    return d_->header.recordCount;
}

uint32_t Table::visibleCount() {
    flush();
    d_->refreshCount();
    if (d_->hasQuery)
        return queryCount();
    if (!settings().deleted)
        return d_->header.recordCount;
    uint32_t count = 0;
    TableInternals::scan(*this, 1, d_->header.recordCount, [&](uint32_t, std::span<const char> bytes) {
        if (bytes[0] != '*')
            ++count;
        return true;
    });
    return count;
}

bool Table::goTo(uint32_t recno) {
    flush();
    d_->dropWindow();
    d_->refreshCount();
    if (recno < 1 || recno > d_->header.recordCount) {
        d_->landEof();
        d_->bof = false;
        return false;
    }
    d_->readDirect(recno, d_->record);
    d_->land(recno, d_->record.data());
    if (RecordOrder* o = d_->order())
        o->position(recno, d_->record);
    return true;
}

void Table::top() {
    flush();
    d_->dropWindow();
    d_->refreshCount();
    uint32_t r = d_->nextVisible(0);
    if (r == 0) {
        d_->landEof();
        d_->bof = true;
        return;
    }
    d_->landFound(r, true);
}

void Table::bottom() {
    flush();
    d_->dropWindow();
    d_->refreshCount();
    uint32_t r = d_->previousVisible(d_->header.recordCount + 1);
    if (r == 0) {
        d_->landEof();
        d_->bof = true;
        return;
    }
    d_->landFound(r, false);
}

void Table::skip(int64_t n) {
    flush();
    if (n == 0) {
        if (!d_->eof)
            goTo(d_->recno);
        return;
    }
    if (n > 0) {
        d_->bof = false;
        for (int64_t i = 0; i < n && !d_->eof; ++i) {
            if (d_->recno >= d_->header.recordCount)
                d_->refreshCount();  // another cursor may have appended
            uint32_t r = d_->nextVisible(d_->recno);
            if (r == 0) {
                d_->landEof();
                break;
            }
            d_->landFound(r, true);
        }
        return;
    }
    bool wasEof = d_->eof;
    for (int64_t i = 0; i < -n; ++i) {
        uint32_t from = d_->eof ? d_->header.recordCount + 1 : d_->recno;
        if (wasEof && d_->order())
            from = d_->header.recordCount + 1;
        uint32_t r = d_->previousVisible(from);
        wasEof = false;
        if (r == 0) {
            // before the first record: stay on the first visible record with bof set
            uint32_t first = d_->nextVisible(0);
            if (first == 0) {
                d_->landEof();
            } else {
                goTo(first);
            }
            d_->bof = true;
            return;
        }
        d_->landFound(r, false);
    }
}

bool Table::isDeleted() const {
    return !d_->eof && d_->record[0] == '*';
}

void Table::refresh() {
    flush();
    d_->dropWindow();
    // the record count again: another cursor may have appended, or zapped under its file lock
    d_->refreshCount();
    if (d_->indexSet)
        d_->indexSet->refresh();
    if (!d_->eof && d_->recno <= d_->header.recordCount) {
        d_->readDirect(d_->recno, d_->record);
        d_->keepOriginal();
        if (RecordOrder* o = d_->order())
            o->position(d_->recno, d_->record);
    } else if (!d_->eof) {
        d_->landEof();
    }
}

// --- fields ---

std::string_view Table::raw(int field) const {
    const auto& f = d_->fieldAt(field);
    return {d_->record.data() + f.offset, size_t(f.width)};
}

std::string Table::getString(int field) const {
    const auto& f = d_->fieldAt(field);
    std::string_view s = raw(field);
    switch (f.type) {
        case 'C': {
            while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
                s.remove_suffix(1);
            return std::string(s);
        }
        case 'N':
        case 'D':
            return std::string(trimBoth(s));
        case 'L': {
            char c = s[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                return "T";
            if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                return "F";
            return "";
        }
        case 'M':
            return getMemo(field);
    }
    return std::string(s);
}

Value Table::get(int field) const {
    const auto& f = d_->fieldAt(field);
    switch (f.type) {
        case 'N':
            return Value::number(getNumber(field));
        case 'D':
            return Value::date(getDate(field));
        case 'L':
            return Value::logical(getLogical(field));
        default:
            return Value::string(getString(field));
    }
}

double Table::getNumber(int field) const {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'N')
        throw ValueError(d_->name + ": field " + f.name + " is not numeric");
    return parseNumber(raw(field));
}

Date Table::getDate(int field) const {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'D')
        throw ValueError(d_->name + ": field " + f.name + " is not a date");
    auto dt = Date::fromDtos(raw(field));
    return dt ? *dt : Date();
}

bool Table::getLogical(int field) const {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'L')
        throw ValueError(d_->name + ": field " + f.name + " is not logical");
    char c = raw(field)[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string Table::getMemo(int field) const {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'M')
        throw ValueError(d_->name + ": field " + f.name + " is not a memo");
    uint32_t block = d_->memoBlock(field, d_->record.data());
    if (block == 0 || !d_->memo)
        return {};
    return d_->memo->read(block);
}

bool Table::isBlank(int field) const {
    const auto& f = d_->fieldAt(field);
    if (f.type == 'M')
        return d_->memoBlock(field, d_->record.data()) == 0;
    for (char c : raw(field))
        if (c != ' ' && c != '\0')
            return false;
    return true;
}

void Table::put(int field, const Value& v) {
    const auto& f = d_->fieldAt(field);
    switch (v.type()) {
        case Type::Character:
            putString(field, v.asString());
            return;
        case Type::Numeric:
            putNumber(field, v.asNumber());
            return;
        case Type::Date:
            putDate(field, v.asDate());
            return;
        case Type::Logical:
            putLogical(field, v.asLogical());
            return;
    }
    throw ValueError(d_->name + ": bad value for field " + f.name);
}

void Table::putString(int field, std::string_view text) {
    const auto& f = d_->fieldAt(field);
    switch (f.type) {
        case 'C': {
            char* p = d_->fieldForWrite(field);
            size_t n = std::min(text.size(), size_t(f.width));
            std::memcpy(p, text.data(), n);
            std::memset(p + n, ' ', size_t(f.width) - n);
            return;
        }
        case 'M':
            putMemo(field, text);
            return;
        case 'N': {
            std::string_view t = trimBoth(text);
            if (t.empty())
                return putBlank(field);
            bool ok = true;
            bool digits = false;
            for (size_t i = 0; i < t.size(); ++i) {
                char c = t[i];
                if (c >= '0' && c <= '9')
                    digits = true;
                else if (!(c == '.' || ((c == '-' || c == '+') && i == 0)))
                    ok = false;
            }
            if (!ok || !digits)
                throw ValueError(d_->name + ": \"" + std::string(text) + "\" is not a number for field " +
                                 f.name);
            return putNumber(field, parseNumber(t));
        }
        case 'D': {
            std::string_view t = trimBoth(text);
            if (t.empty())
                return putDate(field, Date());
            auto dt = Date::fromDtos(t);
            if (!dt) {
                Date c = Date::fromCtod(t);
                if (c.empty())
                    throw ValueError(d_->name + ": \"" + std::string(text) + "\" is not a date for field " +
                                     f.name);
                dt = c;
            }
            return putDate(field, *dt);
        }
        case 'L': {
            std::string_view t = trimBoth(text);
            if (t.empty())
                return putBlank(field);
            char c = t[0] == '.' && t.size() > 1 ? t[1] : t[0];
            bool b = c == 'T' || c == 't' || c == 'Y' || c == 'y';
            if (!b && !(c == 'F' || c == 'f' || c == 'N' || c == 'n'))
                throw ValueError(d_->name + ": \"" + std::string(text) +
                                 "\" is not a logical value for field " + f.name);
            return putLogical(field, b);
        }
    }
}

void Table::putNumber(int field, double n) {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'N')
        throw ValueError(d_->name + ": field " + f.name + " is not numeric");
    char buf[256];
    if (!formatNumber(n, f.width, f.decimals, buf))
        throw ValueError(d_->name + ": the number " + std::to_string(n) + " is too wide for field " + f.name +
                         " (N " + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")");
    std::memcpy(d_->fieldForWrite(field), buf, size_t(f.width));
}

void Table::putDate(int field, Date dt) {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'D')
        throw ValueError(d_->name + ": field " + f.name + " is not a date");
    dt.dtosInto(d_->fieldForWrite(field));
}

void Table::putLogical(int field, bool b) {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'L')
        throw ValueError(d_->name + ": field " + f.name + " is not logical");
    *d_->fieldForWrite(field) = b ? 'T' : 'F';
}

void Table::putMemo(int field, std::string_view text) {
    const auto& f = d_->fieldAt(field);
    if (f.type != 'M')
        throw ValueError(d_->name + ": field " + f.name + " is not a memo");
    d_->fieldForWrite(field);
    if (!d_->memo)
        throw FormatError(d_->name, "the table has no memo file");
    uint32_t old = d_->memoBlock(field, d_->record.data());
    uint32_t block = 0;
    try {
        block = d_->memo->write(text, old);
    } catch (...) {
        // The record cannot be stored as the caller filled it (the memo file locked by another user, a
        // full disk): the values put so far are dropped, so that no later flush, append or move writes
        // the record without its memo; a new record is withdrawn.
        cancelChanges();
        throw;
    }
    d_->setMemoBlock(field, block);
}

void Table::putBlank(int field) {
    const auto& f = d_->fieldAt(field);
    char* p = d_->fieldForWrite(field);
    std::memset(p, ' ', size_t(f.width));
}

void Table::putRaw(int field, std::string_view bytes) {
    const auto& f = d_->fieldAt(field);
    if (bytes.size() != size_t(f.width))
        throw ValueError(d_->name + ": raw value for field " + f.name + " must be " +
                         std::to_string(f.width) + " bytes");
    std::memcpy(d_->fieldForWrite(field), bytes.data(), bytes.size());
}

void Table::flush() {
    if (d_->composing) {
        d_->composing = false;
        d_->dirty = false;
        const std::vector<char> bytes = d_->record;
        try {
            appendBytes(bytes, false);  // written whole: no lock keeps it for a first write
        } catch (...) {
            if (!d_->eof)
                d_->landEof();  // nothing of it was appended (a failure after the append withdrew it)
            throw;
        }
        // Written whole: it is a record of the file like any other now, not one to withdraw.
        d_->newRecord = 0;
        return;
    }
    if (!d_->dirty || d_->eof || d_->fd < 0)
        return;
    d_->requireWritable();
    try {
        d_->writeRecord(Impl::Change::Update);
    } catch (...) {
        if (d_->recno == d_->newRecord)
            d_->withdrawNew();
        throw;
    }
    d_->dirty = false;
    if (d_->recno == d_->newRecord)
        d_->newRecord = 0;
    if (d_->recno == d_->appendLocked)
        d_->releaseAppendLock();
    d_->reevaluateQuery(d_->recno);
    if (RecordOrder* o = d_->order())
        o->position(d_->recno, d_->record);
}

bool Table::changed() const {
    return d_->dirty;
}

void Table::cancelChanges() {
    if (d_->composing) {
        d_->composing = false;
        d_->dirty = false;
        d_->landEof();
        return;
    }
    if (!d_->eof && d_->recno == d_->newRecord) {
        d_->withdrawNew();
        return;
    }
    if (!d_->dirty)
        return;
    d_->dirty = false;
    if (d_->eof)
        return;
    d_->readDirect(d_->recno, d_->record);
    d_->keepOriginal();
}

// --- records ---

void Table::appendBlank() {
    if (d_->blank.size() != d_->header.recordLength)
        d_->blank.assign(d_->header.recordLength, ' ');
    appendRecord(d_->blank);
}

void Table::beginAppend() {
    flush();
    d_->requireWritable();
    d_->withdraw({});  // a new record given up before, whose withdrawal had to wait
    if (d_->fd < 0)
        throw IoError(d_->name, "append (the table is closed)", EBADF);
    d_->landEof();
    std::fill(d_->record.begin(), d_->record.end(), ' ');
    d_->eof = d_->bof = false;
    d_->recno = d_->header.recordCount + 1;
    d_->keepOriginal();
    d_->composing = true;
    d_->dirty = true;
}

bool Table::appending() const {
    return d_->composing;
}

void Table::appendRecord(std::span<const char> bytes) {
    appendBytes(bytes, true);
}

void Table::appendBytes(std::span<const char> bytes, bool lockNew) {
    flush();
    d_->withdraw({});  // a new record given up before, whose withdrawal had to wait
    if (bytes.size() != d_->header.recordLength)
        throw ValueError(d_->name + ": record of " + std::to_string(bytes.size()) +
                         " bytes, the table needs " + std::to_string(d_->header.recordLength));
    // The record and its keys appear together for other cursors (see writeRecord).
    std::unique_ptr<IndexSet::WriteLock> lock;
    if (d_->indexSet && !d_->options.exclusive)
        lock = d_->indexSet->lockForWrite();
    uint32_t r = d_->appendRaw(bytes, 1, lockNew);
    d_->land(r, bytes.data());
    d_->newRecord = r;
    d_->newRecordBytes.assign(bytes.begin(), bytes.end());
    if (d_->indexSet) {
        try {
            d_->indexSet->onAppend(r, d_->record);
        } catch (...) {
            d_->withdrawNew();
            throw;
        }
    }
    d_->reevaluateQuery(r);
    if (RecordOrder* o = d_->order())
        o->position(r, d_->record);
}

void Table::remove() {
    flush();
    if (d_->eof)
        throw ValueError(d_->name + ": there is no current record to delete");
    d_->requireWritable();
    if (d_->record[0] == '*')
        return;
    d_->record[0] = '*';
    d_->writeRecord(Impl::Change::Delete);
    d_->reevaluateQuery(d_->recno);
}

void Table::recall() {
    flush();
    if (d_->eof)
        throw ValueError(d_->name + ": there is no current record to recall");
    d_->requireWritable();
    if (d_->record[0] != '*')
        return;
    d_->record[0] = ' ';
    d_->writeRecord(Impl::Change::Recall);
    d_->reevaluateQuery(d_->recno);
}

// --- locks ---

bool Table::lockRecord(uint32_t recno) {
    if (recno == 0)
        return false;
    if (d_->lockedRecords.count(recno))
        return true;
    if (recno == d_->appendLocked) {  // this cursor's new record: the caller now holds its lock
        d_->lockedRecords.insert(recno);
        d_->appendLocked = 0;
        return true;
    }
    if (!d_->fileLocked && !io::lockWithRetry(d_->fd, io::kLockBase + recno, 1, d_->lockKind(), d_->name))
        return false;
    d_->lockedRecords.insert(recno);
    // what is locked is edited next: read it fresh unless this cursor has changes pending
    if (recno == d_->recno && !d_->eof && !d_->dirty) {
        d_->readDirect(recno, d_->record);
        d_->keepOriginal();
    }
    return true;
}

void Table::unlockRecord(uint32_t recno) {
    if (recno == d_->appendLocked)
        d_->releaseAppendLock();
    if (!d_->lockedRecords.erase(recno))
        return;
    if (!d_->fileLocked)
        io::unlock(d_->fd, io::kLockBase + recno, 1);
}

bool Table::isRecordLocked(uint32_t recno) const {
    return d_->fileLocked || d_->lockedRecords.count(recno) > 0 || (recno != 0 && recno == d_->appendLocked);
}

bool Table::lockFile() {
    if (d_->fileLocked)
        return true;
    if (!io::lockWithRetry(d_->fd, io::kLockBase, io::kLockRecords, d_->lockKind(), d_->name))
        return false;
    d_->fileLocked = true;
    d_->dropWindow();
    return true;
}

void Table::unlockFile() {
    if (!d_->fileLocked)
        return;
    io::unlock(d_->fd, io::kLockBase, io::kLockRecords);
    d_->fileLocked = false;
    // the range unlock dropped this cursor's record locks too: take them again
    for (auto it = d_->lockedRecords.begin(); it != d_->lockedRecords.end();) {
        if (io::tryLock(d_->fd, io::kLockBase + *it, 1, d_->lockKind(), d_->name))
            ++it;
        else
            it = d_->lockedRecords.erase(it);
    }
    if (d_->appendLocked &&
        !io::tryLock(d_->fd, io::kLockBase + d_->appendLocked, 1, d_->lockKind(), d_->name))
        d_->appendLocked = 0;
}

void Table::unlockAll() {
    io::unlock(d_->fd, io::kLockBase, io::kLockRecords);
    d_->fileLocked = false;
    d_->lockedRecords.clear();
    d_->appendLocked = 0;
}

void Table::setLockRetry(int attempts, int pauseMs) {
    io::setRetry(attempts, pauseMs);
}

// --- query and filter ---

std::unique_ptr<Expression> TableInternals::condition(const Table& t, std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return nullptr;
    auto expr = std::make_unique<Expression>(t.compile(text));
    if (expr->type() != Type::Logical)
        throw ExpressionError(std::string(text), "the expression is not a condition");
    return expr;
}

void Table::setQuery(std::string_view condition, const BulkControl& control) {
    flush();
    auto expr = TableInternals::condition(*this, condition);
    if (!expr) {
        clearQuery();
        top();
        return;
    }
    d_->refreshCount();
    std::vector<uint64_t> bits(size_t(d_->header.recordCount) / 64 + 1, 0);
    bool deletedOn = settings().deleted;
    std::optional<Candidates> candidates;
    if (auto* narrowing = dynamic_cast<CandidateRecords*>(d_->indexSet.get()))
        candidates = narrowing->candidateRecords(condition);
    if (candidates &&
        (candidates->exact || candidates->records.size() <= d_->header.recordCount / kCandidateShare)) {
        const uint32_t count = d_->header.recordCount;
        std::vector<uint32_t>& records = candidates->records;
        std::erase_if(records, [count](uint32_t r) { return r < 1 || r > count; });
        if (candidates->exact) {
            // The keys decide the condition: the records need not be read (see queryHoldsDeleted).
            for (const uint32_t r : records)
                bits[r / 64] |= uint64_t(1) << (r % 64);
        } else {
            TableInternals::scanRecords(*this, records, [&](uint32_t r, std::span<const char> bytes) {
                if (!(deletedOn && bytes[0] == '*') && expr->isTrue(RecordView{bytes, r}))
                    bits[r / 64] |= uint64_t(1) << (r % 64);
                return true;
            });
        }
        d_->queryHoldsDeleted = candidates->exact && deletedOn;
        d_->queryBits = std::move(bits);
        d_->queryExpr = std::move(expr);
        d_->hasQuery = true;
        top();
        return;
    }
    ProgressReporter progress(control, d_->header.recordCount);
    bool completed =
        TableInternals::scan(*this, 1, d_->header.recordCount, [&](uint32_t r, std::span<const char> bytes) {
            if ((r & 1023) == 1) {
                if (control.cancelled())
                    return false;
                progress.step(r);
            }
            if (!(deletedOn && bytes[0] == '*') && expr->isTrue(RecordView{bytes, r}))
                bits[r / 64] |= uint64_t(1) << (r % 64);
            return true;
        });
    if (!completed)
        return;
    progress.finish();
    d_->queryHoldsDeleted = false;
    d_->queryBits = std::move(bits);
    d_->queryExpr = std::move(expr);
    d_->hasQuery = true;
    top();
}

void Table::setQueryFound(std::string_view condition, std::span<const uint32_t> found, uint32_t testedUpTo) {
    flush();
    auto expr = TableInternals::condition(*this, condition);
    if (!expr) {
        clearQuery();
        top();
        return;
    }
    d_->refreshCount();
    const uint32_t count = d_->header.recordCount;
    const uint32_t tested = std::min(testedUpTo, count);
    std::vector<uint64_t> bits(size_t(count) / 64 + 1, 0);
    for (const uint32_t r : found)
        if (r >= 1 && r <= tested)
            bits[r / 64] |= uint64_t(1) << (r % 64);
    // Records added since the other cursor looked.
    const bool deletedOn = settings().deleted;
    if (tested < count)
        TableInternals::scan(*this, tested + 1, count, [&](uint32_t r, std::span<const char> bytes) {
            if (!(deletedOn && bytes[0] == '*') && expr->isTrue(RecordView{bytes, r}))
                bits[r / 64] |= uint64_t(1) << (r % 64);
            return true;
        });
    d_->queryHoldsDeleted = false;
    d_->queryBits = std::move(bits);
    d_->queryExpr = std::move(expr);
    d_->hasQuery = true;
    top();
}

void Table::setQueryRecords(std::span<const uint32_t> recnos) {
    flush();
    d_->refreshCount();
    const uint32_t count = d_->header.recordCount;
    std::vector<uint64_t> bits(size_t(count) / 64 + 1, 0);
    for (const uint32_t r : recnos)
        if (r >= 1 && r <= count)
            bits[r / 64] |= uint64_t(1) << (r % 64);
    // No record is read here: navigation tests the mark of each record as it reads it, so marking a
    // quarter of a million hits costs no more than showing the first of them (a count reads the marks).
    d_->queryHoldsDeleted = settings().deleted;
    d_->queryBits = std::move(bits);
    d_->queryExpr.reset();
    d_->hasQuery = true;
    top();
}

void Table::addQueryRecords(std::span<const uint32_t> recnos) {
    flush();
    d_->refreshCount();
    if (!d_->hasQuery) {
        d_->queryBits.assign(size_t(d_->header.recordCount) / 64 + 1, 0);
        d_->queryExpr.reset();
        d_->hasQuery = true;
        d_->queryHoldsDeleted = false;
    }
    const uint32_t count = d_->header.recordCount;
    for (const uint32_t r : recnos)
        if (r >= 1 && r <= count)
            d_->setQueryBit(r, true);
    d_->queryHoldsDeleted = d_->queryHoldsDeleted || settings().deleted;
}

void Table::setEmptyQuery() {
    flush();
    d_->refreshCount();
    d_->queryHoldsDeleted = false;
    d_->queryBits.assign(size_t(d_->header.recordCount) / 64 + 1, 0);
    d_->queryExpr.reset();
    d_->hasQuery = true;
    top();
}

void Table::clearQuery() {
    d_->hasQuery = false;
    d_->queryHoldsDeleted = false;
    d_->queryExpr.reset();
    d_->queryBits.assign(size_t(d_->header.recordCount) / 64 + 1, 0);
}

bool Table::hasQuery() const {
    return d_->hasQuery;
}
void Table::setQueryRecord(uint32_t recno, bool included) {
    if (recno == 0)
        return;
    d_->setQueryBit(recno, included);
}
bool Table::inQuery(uint32_t recno) const {
    return !d_->hasQuery || d_->inQuery(recno);
}
uint32_t Table::queryCount() const {
    if (!d_->hasQuery)
        return 0;
    // Counting is the one use that cannot test each record's mark as it reads it: the marks of the
    // query's records are read once, now.
    if (d_->queryHoldsDeleted && settings().deleted)
        dropDeletedRecords(const_cast<Table&>(*this), d_->queryBits, d_->header.recordCount);
    d_->queryHoldsDeleted = false;
    uint32_t n = 0;
    for (uint64_t w : d_->queryBits)
        n += uint32_t(std::popcount(w));
    return n;
}

void Table::setFilter(std::string_view condition) {
    flush();
    auto expr = TableInternals::condition(*this, condition);
    if (!expr) {
        d_->filter.reset();
        d_->filterText.clear();
        return;
    }
    d_->filter = std::move(expr);
    d_->filterText = std::string(condition);
}

const std::string& Table::filterText() const {
    return d_->filterText;
}

// --- index set ---

void Table::attachIndexSet(std::unique_ptr<IndexSet> set) {
    d_->indexSet = std::move(set);
    d_->keepOriginal();
}
std::unique_ptr<IndexSet> Table::detachIndexSet() {
    return std::move(d_->indexSet);
}

void Table::setStructuralIndexFlag(bool on) {
    d_->requireWritable();
    Impl::HeaderLock lock(*d_);
    uint8_t flags =
        on ? (d_->header.tableFlags | kFlagStructuralIndex) : (d_->header.tableFlags & ~kFlagStructuralIndex);
    char b = char(flags);
    io::writeAt(d_->fd, 28, std::span<const char>(&b, 1), d_->name);
    d_->header.tableFlags = flags;
}

// --- record access for bulk copies ---

void Table::readRecord(uint32_t recno, std::span<char> out) {
    if (recno < 1 || recno > d_->header.recordCount)
        d_->refreshCount();
    if (recno < 1 || recno > d_->header.recordCount || out.size() != d_->header.recordLength)
        throw ValueError(d_->name + ": no record " + std::to_string(recno));
    d_->readDirect(recno, out);
}

bool Table::isVisible(uint32_t recno, std::span<const char> record) const {
    return d_->visible(recno, record.data());
}

// ---------------------------------------------------------------------------------------------------

bool TableInternals::scan(Table& t, uint32_t first, uint32_t last,
                          const std::function<bool(uint32_t, std::span<const char>)>& fn) {
    auto& d = *t.d_;
    d.writePending();
    if (first == 0)
        first = 1;
    if (last > d.header.recordCount)
        last = d.header.recordCount;
    const uint32_t len = d.header.recordLength;
    const uint32_t per = std::max<uint32_t>(1, uint32_t(kScanChunkBytes / len));
    std::vector<char> chunk;
    for (uint32_t r = first; r <= last && r != 0;) {
        uint32_t n = std::min(per, last - r + 1);
        chunk.resize(size_t(n) * len);
        if (io::readAt(d.fd, d.header.recordOffset(r), chunk, d.name) < chunk.size())
            throw FormatError(d.name, "the records end before the header's count");
        countReads(n);
        for (uint32_t i = 0; i < n; ++i)
            if (!fn(r + i, std::span<const char>(chunk.data() + size_t(i) * len, len)))
                return false;
        r += n;
    }
    return true;
}

bool TableInternals::scanRecords(Table& t, std::span<const uint32_t> recnos,
                                 const std::function<bool(uint32_t, std::span<const char>)>& fn) {
    auto& d = *t.d_;
    d.writePending();
    const uint32_t len = d.header.recordLength;
    const uint32_t per = std::max<uint32_t>(1, uint32_t(kScanChunkBytes / len));
    // A call costs about as much as copying a sixteenth of a chunk: a stretch holding more of the wanted
    // records than that is read in one piece.
    const size_t dense = per / 16 + 2;
    std::vector<char> chunk;
    for (size_t i = 0; i < recnos.size();) {
        const uint32_t first = recnos[i];
        if (first < 1 || first > d.header.recordCount)
            throw FormatError(d.name, "record " + std::to_string(first) + " lies beyond the end of the file");
        size_t end = i + 1;
        while (end < recnos.size() && recnos[end] - first < per)
            ++end;
        if (end - i < dense)
            end = i + 1;
        const uint32_t last = recnos[end - 1];
        if (last > d.header.recordCount)
            throw FormatError(d.name, "record " + std::to_string(last) + " lies beyond the end of the file");
        chunk.resize(size_t(last - first + 1) * len);
        if (io::readAt(d.fd, d.header.recordOffset(first), chunk, d.name) < chunk.size())
            throw FormatError(d.name, "the records end before the header's count");
        countReads(last - first + 1);
        for (; i < end; ++i)
            if (!fn(recnos[i], std::span<const char>(chunk.data() + size_t(recnos[i] - first) * len, len)))
                return false;
    }
    return true;
}

uint64_t TableInternals::recordsRead() {
    return recordReads.load(std::memory_order_relaxed);
}

uint64_t TableInternals::recordsReadOnThisThread() {
    return recordReadsHere;
}

uint64_t TableInternals::queryStepsOnThisThread() {
    return queryStepsHere;
}

uint32_t TableInternals::uncountedRecords(Table& t) {
    auto& d = *t.d_;
    d.writePending();
    d.refreshCount();
    const uint32_t len = d.header.recordLength;
    const uint64_t from = d.header.recordOffset(d.header.recordCount + 1);
    const uint64_t size = io::fileSize(d.fd, d.name);
    if (size < from + len)
        return 0;
    const uint64_t room = io::kLockRecords - 1 - d.header.recordCount;
    const uint64_t whole = std::min<uint64_t>((size - from) / len, room);
    const uint64_t per = std::max<uint32_t>(1, uint32_t(kScanChunkBytes / len));
    std::vector<char> chunk;
    uint64_t found = 0;
    while (found < whole) {
        const uint64_t n = std::min(per, whole - found);
        chunk.resize(size_t(n) * len);
        if (io::readAt(d.fd, from + found * len, chunk, d.name) < chunk.size())
            break;  // cut short meanwhile
        for (uint64_t i = 0; i < n; ++i, ++found) {
            const char mark = chunk[size_t(i) * len];
            if (mark != ' ' && mark != '*')
                return uint32_t(found);
        }
    }
    return uint32_t(found);
}

uint32_t TableInternals::countUncountedRecords(Table& t) {
    auto& d = *t.d_;
    d.requireWritable();
    if (!d.options.exclusive)
        throw LockError(d.name + ": counting records again needs the table opened exclusively");
    t.flush();
    const uint32_t n = uncountedRecords(t);
    if (n == 0)
        return 0;
    d.writeHeaderCount(d.header.recordCount + n);
    if (d.queryBits.size() * 64 < size_t(d.header.recordCount) + 1)
        d.queryBits.resize(size_t(d.header.recordCount) / 64 + 1, 0);
    d.dropWindow();
    return n;
}

void TableInternals::zap(Table& t) {
    auto& d = *t.d_;
    d.requireWritable();
    if (!d.options.exclusive && !d.fileLocked)
        throw LockError(d.name + ": zap needs the table opened exclusively or locked");
    OperationMark mark(t, MarkedOperation::Zap);
    {
        Table::Impl::HeaderLock lock(d);
        d.emptyFiles();
        if (d.indexSet)
            d.indexSet->onZap();
    }
    d.landEof();
    d.bof = true;
    mark.done();
}

TableInternals::OperationMark::OperationMark(Table& t, MarkedOperation op) : t_(t) {
    auto& d = *t.d_;
    d.requireWritable();
    // Another user's operation that a crash stopped is mended first: this one's mark would hide it.
    d.settleStoppedOperation(t);
    if (!io::lockWithRetry(d.fd, io::kOperationLockByte, 1, io::LockKind::Exclusive, d.name))
        throw LockError(d.name + ": another user is adding to or emptying the table");
    held_ = true;
    try {
        writeMark(d.path, op);
    } catch (...) {
        io::unlock(d.fd, io::kOperationLockByte, 1);
        held_ = false;
        throw;
    }
    reachMarkStep(MarkStep::Marked);
}

TableInternals::OperationMark::~OperationMark() {
    if (held_ && t_.d_->fd >= 0)
        io::unlock(t_.d_->fd, io::kOperationLockByte, 1);
}

void TableInternals::OperationMark::done() {
    auto& d = *t_.d_;
    t_.flush();
    d.syncToDisk();
    reachMarkStep(MarkStep::Written);
    clearReindexMark(d.path);
    io::unlock(d.fd, io::kOperationLockByte, 1);
    held_ = false;
}

void TableInternals::replaceFiles(Table& t, int dbfFd) {
    auto& d = *t.d_;
    finishPack(d.path);
    io::closeFile(d.fd);  // the old file's locks go with it; the new descriptor holds the open lock
    d.fd = dbfFd;
    d.fileLocked = false;
    d.lockedRecords.clear();
    d.appendLocked = 0;
    d.newRecord = 0;
    d.withdrawLater = 0;
    d.loadHeader();
    d.openMemo();
    d.dropWindow();
    d.hasQuery = false;
    d.queryExpr.reset();
}

uint32_t TableInternals::appendRecords(Table& t, std::span<const char> records, uint32_t count) {
    t.flush();
    return t.d_->appendRaw(records, count);
}

void TableInternals::notifyPacked(Table& t, const BulkControl& control) {
    if (t.d_->indexSet)
        t.d_->indexSet->onPack(control);
    t.top();
}

}  // namespace xbase
