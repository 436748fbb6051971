#pragma once
// What the bulk operations need of a table beyond its public interface. Internal to the engine.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/xbase/pack_files.h"

namespace xbase {

class Expression;
class Table;

struct TableInternals {
    // Calls fn(recno, bytes) for records first..last in record order, reading in large chunks; fn returns
    // false to stop. Returns false when stopped. A scan first writes the records the table holds pending;
    // once none are (after a scan of no records, first > last), scans of one table only read it, and the
    // bulk builds run several at once on threads of their own.
    static bool scan(Table& t, uint32_t first, uint32_t last,
                     const std::function<bool(uint32_t, std::span<const char>)>& fn);
    // Calls fn(recno, bytes) for each of `recnos` (ascending, within the file), reading a stretch of the
    // file in one piece where they lie close together and each alone where they are few; fn returns
    // false to stop. Returns false when stopped. Never reads more than a scan of the same stretch.
    static bool scanRecords(Table& t, std::span<const uint32_t> recnos,
                            const std::function<bool(uint32_t, std::span<const char>)>& fn);
    // Empties the table, its memo file and its index under the zap mark (pack_files.h). Needs an
    // exclusive open or the file lock (LockError).
    static void zap(Table& t);
    // A query's, filter's or copy's condition compiled, or nothing for a blank one. Anything that is not
    // a condition is refused (ExpressionError), before whatever selection is in place is touched.
    static std::unique_ptr<Expression> condition(const Table& t, std::string_view text);

    // An operation that marks the table while it runs (pack_files.h): an append from another table or a
    // zap. Taking it first mends what a stopped operation left (as an open would), then takes the
    // operation lock byte (one such operation at a time: LockError while another user runs or mends one)
    // and writes the mark. Throws IoError.
    class OperationMark {
    public:
        OperationMark(Table& t, MarkedOperation op);
        // Releases the lock byte; the mark stays unless done() removed it, for the next open to mend.
        ~OperationMark();
        OperationMark(const OperationMark&) = delete;
        OperationMark& operator=(const OperationMark&) = delete;
        // Everything is written: pending records, memos and keys go to disk, then the mark is removed and
        // the lock byte released. Throws IoError; the mark then stays.
        void done();

    private:
        Table& t_;
        bool held_ = false;
    };
    // After a pack's commit (markPacked): puts the new files in place (finishPack) and reopens them;
    // `dbfFd` is an open descriptor of the new .DBF that already holds the exclusive open lock, so no
    // other process slips in between.
    static void replaceFiles(Table& t, int dbfFd);
    // Appends several records at once under one header lock (bulk copies); returns the first new recno.
    static uint32_t appendRecords(Table& t, std::span<const char> records, uint32_t count);
    // Records read from .DBF files one by one or by scans, by every table of this process so far (the
    // read-ahead window of navigation, a fixed size, is not counted): lets a test see that a query read
    // only the records it selected rather than the table.
    static uint64_t recordsRead();
    // The same, by the calling thread only: what a window's thread read while a worker read the rest.
    static uint64_t recordsReadOnThisThread();
    // Steps the calling thread's cursors took through a query's record set in record order, looking
    // for the next or the previous record in it: each passes over 64 records outside it at once or
    // comes to one inside, so a query of a few records far apart costs few, however large the file.
    static uint64_t queryStepsOnThisThread();
    // Whole records after the header's count, each led by a deleted mark (the first that is not ends
    // them): what an append whose count never reached the header, or a count cut back, leaves behind.
    static uint32_t uncountedRecords(Table& t);
    // Raises the count over them (exclusive opens only); returns how many.
    static uint32_t countUncountedRecords(Table& t);
    static void notifyPacked(Table& t, const struct BulkControl& control);
};

}  // namespace xbase
