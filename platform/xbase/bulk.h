#pragma once
// Whole-table operations, each with a progress callback (0-100) and a cancel flag.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/bulk_control.h"
#include "platform/xbase/table.h"

namespace xbase {

// Removes every record (and every memo). Needs an exclusive open or the file lock. Not cancellable.
// Stopped by a crash, it leaves its mark: the next open finishes it.
void zap(Table& table, const BulkControl& control = {});

// Whole records after the header's count, each led by a deleted mark: what an append whose count never
// reached the header, or a count cut back, leaves behind. Navigation and counts do not see them.
uint32_t uncountedRecords(Table& table);
// Raises the header's count over them (exclusive open). The index holds no keys for them: rebuild it
// next. Returns how many records are counted again.
uint32_t countUncountedRecords(Table& table);

// Removes the deleted records for good. Needs an exclusive open. A table with uncounted records is
// refused (FormatError naming them): the pack would drop them for good. New files are written beside the old
// ones and replace them only when complete: a cancel, a full disk or a crash while writing leaves the table
// as it was; a crash while they are put in place is finished by the next open (see pack_files.h), so the
// table and its memo file are always read as a pair. The index set is told to rebuild. Returns the
// records kept.
BulkResult pack(Table& table, const BulkControl& control = {});

// Appends and copies match fields by name, copy memos, and convert text between the tables' code pages
// (code_page.h). A text or number too wide for its new field throws ValueError: nothing is cut.

// Appends the records of the table at `sourcePath` for which `condition` holds (empty: all, always
// respecting Deleted). On cancel or failure the records appended so far stay, with their keys: use
// importFrom where that matters. Stopped by a crash, it leaves its mark (pack_files.h): the next open
// counts the records it wrote and rebuilds the index from them, and no record that was there before
// changes. One at a time per table (LockError while another user's append or zap runs). Throws
// ExpressionError when the condition does not compile against the source.
BulkResult appendFrom(Table& target, std::string_view sourcePath, std::string_view condition = {},
                      const BulkControl& control = {});

struct ImportOptions {
    bool emptyFirst = false;  // the table's records are marked deleted before the source's are added
    // Called with each record taken from the source, in the target's layout, before it is written:
    // it may change the bytes (a value that must be stored in another form) or throw to refuse it.
    std::function<void(std::span<char> record)> eachRecord = nullptr;
};

// Appends as appendFrom does, as one step: the table is written anew beside itself and its files are
// replaced only when every record of the source has been read and fits (as pack does, see
// pack_files.h). Beyond appendFrom, a non-blank value of another type and a number that would lose
// decimals are refused. Any failure, a cancel or a crash before the commit leaves the table exactly as
// it was. Needs an exclusive open. Throws ValueError when no field of the source has a target field's
// name. The index set is told to rebuild.
BulkResult importFrom(Table& target, std::string_view sourcePath, std::string_view condition,
                      const ImportOptions& options, const BulkControl& control = {});

// Copies the records the cursor can see (Deleted, query and filter) to a new table of the same fields at
// `destPath` (overwritten, unless another cursor has it open: LockError), in Windows-1252 like every
// table we create. On cancel or failure the partial copy is removed.
BulkResult copyTo(Table& source, std::string_view destPath, const BulkControl& control = {});

// Of `recnos` (ascending), those within the file and not marked deleted. Only their stretches of the
// file are read, in one piece where they lie close together.
std::vector<uint32_t> liveRecords(Table& table, std::span<const uint32_t> recnos);

// Calls fn(recno, record, memos) for every record in record order, deleted ones included (the record's
// first byte says so): the records are read in large chunks, and the texts of the memo fields
// `memoFields` (memos[i] for memoFields[i]) through a window on the memo file, which a pass over
// records written in order reads in large pieces too. fn returns false to stop; returns false when
// stopped. For a pass under an exclusive open or the file lock: others' writes meanwhile are not seen.
bool scanWithMemos(Table& table, std::span<const int> memoFields,
                   const std::function<bool(uint32_t recno, std::span<const char> record,
                                            const std::vector<std::string>& memos)>& fn);

}  // namespace xbase
