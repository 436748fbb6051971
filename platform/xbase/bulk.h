#pragma once
// Whole-table operations, each with a progress callback (0-100) and a cancel flag.

#include <string_view>

#include "platform/xbase/bulk_control.h"
#include "platform/xbase/table.h"

namespace xbase {

// Removes every record (and every memo). Needs an exclusive open or the file lock. Not cancellable.
void zap(Table& table, const BulkControl& control = {});

// Removes the deleted records for good. Needs an exclusive open. New files are written beside the old ones
// and replace them only when complete: a cancel, a full disk or a crash while writing leaves the table as
// it was; a crash while they are put in place is finished by the next open (see pack_files.h), so the
// table and its memo file are always read as a pair. The index set is told to rebuild. Returns the
// records kept.
BulkResult pack(Table& table, const BulkControl& control = {});

// Appends the records of the table at `sourcePath` for which `condition` holds (empty: all, always
// respecting Deleted), matching fields by name; memos are copied. On cancel the records appended so far
// stay. Throws ExpressionError when the condition does not compile against the source.
BulkResult appendFrom(Table& target, std::string_view sourcePath, std::string_view condition = {},
                      const BulkControl& control = {});

// Copies the records the cursor can see (Deleted, query and filter) to a new table of the same fields at
// `destPath` (overwritten, unless another cursor has it open: LockError). On cancel the partial copy is
// removed.
BulkResult copyTo(Table& source, std::string_view destPath, const BulkControl& control = {});

}  // namespace xbase
