#pragma once
// What the bulk operations need of a table beyond its public interface. Internal to the engine.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace xbase {

class Table;

struct TableInternals {
    // Calls fn(recno, bytes) for records first..last in record order, reading in large chunks; fn returns
    // false to stop. Returns false when stopped.
    static bool scan(Table& t, uint32_t first, uint32_t last,
                     const std::function<bool(uint32_t, std::span<const char>)>& fn);
    // Calls fn(recno, bytes) for each of `recnos` (ascending, within the file), reading a stretch of the
    // file in one piece where they lie close together and each alone where they are few; fn returns
    // false to stop. Returns false when stopped. Never reads more than a scan of the same stretch.
    static bool scanRecords(Table& t, std::span<const uint32_t> recnos,
                            const std::function<bool(uint32_t, std::span<const char>)>& fn);
    // Truncates the files to an empty table.
    static void zap(Table& t);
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
    // Whole records after the header's count, each led by a deleted mark (the first that is not ends
    // them): what an append whose count never reached the header, or a count cut back, leaves behind.
    static uint32_t uncountedRecords(Table& t);
    // Raises the count over them (exclusive opens only); returns how many.
    static uint32_t countUncountedRecords(Table& t);
    static void notifyPacked(Table& t, const struct BulkControl& control);
};

}  // namespace xbase
