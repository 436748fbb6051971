#pragma once
// Putting a pack's new files in place. A pack writes the new table and memo file beside the old ones
// ("<file>.packing"). The memo blocks are renumbered, so the old table must never be read with the new
// memo file nor the new table with the old one, and two renames cannot happen at once. So the complete
// new table is first renamed to "<table>.packed": from that moment the pack counts as done, the memo file
// and then the table are renamed into place, and if a crash stops the renames, whoever opens the table next
// finishes them before reading it. The files keep their usual format. Internal to the engine.
//
// The table's index is rebuilt only once the new table is in place, after the commit. So a pack of an
// indexed table leaves a mark ("<table>.reindex") just before it commits, and removes it once the index
// describes the new records; a crash in between leaves the mark, and the next open rebuilds the index
// before it is used.

#include <filesystem>
#include <functional>

namespace xbase {

std::filesystem::path packingName(const std::filesystem::path& file);  // "<file>.packing"
std::filesystem::path packedName(const std::filesystem::path& table);  // "<table>.packed"

// Commits a pack: `newTable` (complete and synced) becomes "<table>.packed" and the directory is synced.
// With `indexed`, the reindex mark is written first. Throws IoError; on failure nothing is committed.
void markPacked(const std::filesystem::path& newTable, const std::filesystem::path& table, bool indexed);

// The reindex mark: whether a pack left the table's index describing the records before it.
std::filesystem::path reindexMarkName(const std::filesystem::path& table);  // "<table>.reindex"
bool indexNeedsRebuild(const std::filesystem::path& table);
// Removes the mark once the index is rebuilt. Throws IoError.
void clearReindexMark(const std::filesystem::path& table);

// Moves a committed pack's files into place: "<memo>.packing" (when there is one) over the table's memo
// file, then "<table>.packed" over the table. Throws IoError; the commit then stays for the next try.
void finishPack(const std::filesystem::path& table);

// Called as a table is opened: when a crash stopped a committed pack, finishes it. Needs the table free
// of other users (LockError otherwise, as an exclusive open would give): a pack still running holds it.
void finishInterruptedPack(const std::filesystem::path& table);

// Where a pack has got to, for tests that act out a crash at each point.
enum class PackStep {
    Written,        // the new files are complete, nothing renamed
    Committed,      // the new table is "<table>.packed"
    MemoReplaced,   // the new memo file is in place, the table not yet
    TableReplaced,  // the new table is in place, its index not yet rebuilt
};
void setPackStepHook(std::function<void(PackStep)> hook);  // empty: none

}  // namespace xbase
