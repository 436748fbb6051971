#pragma once
// A table opened as a cursor (a work area): one open .DBF (with its .FPT and, through an IndexSet, its
// .CDX), a current record, navigation, field access, locks and a query.
//
// Sharing. Several cursors, in one process or many, may have the same table open. Each cursor has its own
// file descriptions, so locks conflict between cursors of one process as between processes. A cursor reads
// records from the file when it positions on them (goTo, top, bottom, refresh) and, while skipping, from a
// read-ahead window that positioning and refresh() drop; so it sees other cursors' appends and changes on
// its next positioning or refresh.
//
// Writing. put*() change the current record's buffer; the record is written by flush(), which navigation,
// appendBlank() and close do first. Locks are the caller's business: the engine does not refuse a write
// to an unlocked record (the data-set layer locks before it edits). A shared cursor writes each append at
// once under the header lock; an exclusive one gathers appended records and writes them in large pieces
// before anything reads records and at close, since nobody else can look at the file meanwhile.
//
// A new record. An appended record is the cursor's new record until its first write or until the cursor
// lands elsewhere. When filling it in fails (a memo that cannot be stored, a write or key that fails in
// flush) or its changes are cancelled, the append is withdrawn: the last record of the file is taken off
// again, one that others appended after is left deleted, and the cursor is at eof. Memo texts already
// stored for it stay unused in the memo file until the next pack.
//
// Visibility. With the Deleted setting on, deleted records are skipped by navigation and not counted.
// A query restricts the cursor to a set of record numbers; a filter is an expression tested while
// navigating. Both combine with Deleted.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/bulk_control.h"
#include "platform/xbase/date.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/index_set.h"
#include "platform/xbase/schema.h"
#include "platform/xbase/value.h"

namespace xbase {

class MemoFile;

struct OpenOptions {
    bool readOnly = false;
    bool exclusive = false;  // no other cursor or process may have the table open
};

struct CreateOptions {
    bool overwrite = false;  // replace existing files of that name (else IoError when one exists)
};

class Table {
public:
    // Opens `path` (resolved without regard to case, `\` read as `/`; ".DBF" added when there is no
    // extension). A pack that a crash stopped while putting its files in place is finished first, and
    // what a pack, import, append or zap stopped by a crash left out of step is mended (pack_files.h).
    // Throws IoError, FormatError, LockError when an exclusive open conflicts, or IndexError when, opened
    // read-only, the table's index is still to be mended (naming the operation that was stopped).
    static std::unique_ptr<Table> open(std::string_view path, OpenOptions options = {});
    // Creates the .DBF (and the .FPT when the shape has memo fields) at `path`, empty, then opens it.
    // Its tags are not created here (that is the index code's work).
    static std::unique_ptr<Table> create(std::string_view path, const TableSpec& spec,
                                         OpenOptions options = {}, CreateOptions create = {});

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Writes a pending change, drops all locks, closes the files. Called by the destructor too.
    void close();

    const std::filesystem::path& path() const;
    std::filesystem::path memoPath() const;   // empty when the table has no memo file
    std::filesystem::path indexPath() const;  // <name>.CDX resolved (whether or not it exists)
    const DbfHeader& header() const;
    const std::vector<FieldDescriptor>& fields() const;
    int fieldIndex(std::string_view name) const;
    // Like fieldIndex, but throws ValueError naming the field when there is none.
    int requireField(std::string_view name) const;
    bool readOnly() const;
    bool exclusive() const;

    // --- counts ---
    // Records in the file, deleted or not (re-read from the header).
    uint32_t physicalCount();
    // Records navigation can reach: the query's count, or the file's records less the deleted ones when
    // Deleted is on (a scan of the deleted marks), without looking at the filter.
    uint32_t visibleCount();

    // --- navigation ---  (each writes a pending change first)
    // Positions on `recno` whether or not it is visible (as xBase GO does); out of range gives eof.
    bool goTo(uint32_t recno);
    void top();
    void bottom();
    // Moves n visible records (negative: backwards). Stops at eof/bof.
    void skip(int64_t n = 1);
    bool eof() const;
    bool bof() const;
    uint32_t recno() const;  // physical count + 1 at eof
    bool isDeleted() const;
    // Re-reads the header and the current record, drops the read-ahead window and tells the index set.
    void refresh();

    // --- field access on the current record ---
    std::string_view raw(int field) const;  // the stored bytes
    std::span<const char> recordBytes() const;
    // Text as the table layer reads it: C without trailing blanks; N as written without blanks ("" when
    // blank); D "YYYYMMDD" ("" when empty); L "T"/"F" ("" when unset); M the memo text.
    std::string getString(int field) const;
    Value get(int field) const;  // typed; a blank N reads 0, memo reads as Character
    double getNumber(int field) const;
    Date getDate(int field) const;
    bool getLogical(int field) const;
    std::string getMemo(int field) const;
    bool isBlank(int field) const;  // all blanks as stored (an empty memo counts as blank)

    // Typed writes; throw ValueError on a type mismatch or a number too wide for its field. Character
    // values longer than the field are cut to its width, as the engine always did.
    void put(int field, const Value& v);
    void putString(int field, std::string_view text);  // C, M; for N/D/L the text is parsed
    void putNumber(int field, double n);
    void putDate(int field, Date d);
    void putLogical(int field, bool b);
    // Stores the text in the memo file at once. When that fails, the record's unwritten changes are
    // dropped (as cancelChanges does, a new record withdrawn) before the error is thrown: nothing
    // half-filled is written later.
    void putMemo(int field, std::string_view text);
    void putBlank(int field);
    void putRaw(int field, std::string_view bytes);  // exactly the field's width
    // Writes the current record if it was changed, tells the index set and re-tests query membership.
    // A new record whose write fails is withdrawn before the error is thrown.
    void flush();
    // True when put*() changed the current record and it is not written yet.
    bool changed() const;
    // Drops the unwritten changes of the current record and reads it again from the file (a cancelled
    // edit); the cursor's new record is withdrawn, changed or not. Memo texts already stored for it stay
    // unused in the memo file until the next pack.
    void cancelChanges();

    // --- records ---
    // Appends a blank record (under the header lock) and positions on it.
    void appendBlank();
    // Starts a new record in memory, blank, and positions on it: put*() fill it in, and flush() (or a
    // move, or close) appends it whole, record and keys at once, so that nobody sees it half filled and
    // no blank keys are written to be taken out again. recno() is the number it would get; it is no
    // record of the file until then, and cancelChanges() (or a failed append) leaves nothing of it, the
    // cursor at eof.
    void beginAppend();
    // True while a record begun by beginAppend() waits for its append.
    bool appending() const;
    // Appends a record whose bytes are given (deleted mark first, recordLength long). Used by bulk copies.
    void appendRecord(std::span<const char> bytes);
    void remove();  // marks the current record deleted
    void recall();  // clears the mark

    // --- locks ---  Non-blocking with a bounded retry; false when another holder keeps the lock.
    bool lockRecord(uint32_t recno);
    bool lockCurrent();
    void unlockRecord(uint32_t recno);
    bool isRecordLocked(uint32_t recno) const;  // by this cursor
    bool lockFile();
    void unlockFile();
    bool fileLocked() const;
    void unlockAll();
    // How many times a lock is retried, and the pause between attempts (defaults 5 and 20 ms).
    static void setLockRetry(int attempts, int pauseMs);

    // --- query and filter ---
    // Restricts the cursor to the records for which `condition` is true now (and visible under Deleted);
    // an empty condition clears the query. Positions on the first record. Throws ExpressionError.
    void setQuery(std::string_view condition, const BulkControl& control = {});
    // setQuery with the test of records 1..`testedUpTo` done elsewhere: `found` holds those of them that
    // a cursor of the caller's own found the condition true for, under Deleted as it stands (a worker's
    // cursor, so that the test of a large table keeps no window waiting). Only the records after
    // `testedUpTo` are tested here; numbers beyond it are left out. A record written through this cursor
    // is tested again as setQuery's are. Positions on the first record. Throws ExpressionError.
    void setQueryFound(std::string_view condition, std::span<const uint32_t> found, uint32_t testedUpTo);
    // Restricts the cursor to the given record numbers (a search's hits, say), in any order and with
    // repeats: numbers beyond the file are left out, and deleted records too while Deleted is on. It is
    // kept as a query is, combined with Deleted and the filter, but no condition is tested again: a record
    // written through this cursor stays in it, one deleted here leaves it. Positions on the first record.
    // Reads no record: a deleted one is passed over as navigation reaches it, and queryCount reads the
    // marks of the records it counts.
    void setQueryRecords(std::span<const uint32_t> recnos);
    // Adds record numbers to the query (starting one that holds only them when there is none), as
    // setQueryRecords marks them, and leaves the cursor where it is.
    void addQueryRecords(std::span<const uint32_t> recnos);
    // Starts an empty query (no record visible) to be filled record by record.
    void setEmptyQuery();
    void clearQuery();
    bool hasQuery() const;
    void setQueryRecord(uint32_t recno, bool included);
    bool inQuery(uint32_t recno) const;
    uint32_t queryCount() const;

    void setFilter(std::string_view condition);  // empty clears
    const std::string& filterText() const;

    // Compiles an expression against this table's fields.
    Expression compile(std::string_view text) const;
    RecordView currentView() const;

    // --- index set ---
    IndexSet* indexSet();
    void attachIndexSet(std::unique_ptr<IndexSet> set);
    std::unique_ptr<IndexSet> detachIndexSet();
    // Sets or clears the structural-index flag in the header.
    void setStructuralIndexFlag(bool on);

    // --- record access for bulk copies ---
    MemoFile* memoFile();
    // Reads record `recno` into `out` (recordLength bytes) without moving the cursor.
    void readRecord(uint32_t recno, std::span<char> out);
    // True when the record is visible under the Deleted setting, query and filter.
    bool isVisible(uint32_t recno, std::span<const char> record) const;

private:
    // appendRecord, the new record locked until its first write when `lockNew`.
    void appendBytes(std::span<const char> bytes, bool lockNew);

    Table();
    struct Impl;
    std::unique_ptr<Impl> d_;
    friend struct TableInternals;  // bulk operations
};

}  // namespace xbase
