#pragma once
// Putting a rewritten table's new files in place, and the mark that says a table must be mended before it
// is used. Internal to the engine.
//
// A pack (or an import) writes the new table and memo file beside the old ones ("<file>.packing"). The
// memo blocks are renumbered, so the old table must never be read with the new memo file nor the new table
// with the old one, and two renames cannot happen at once. So the complete new table is first renamed to
// "<table>.packed" ("<table>.imported" after an import): from that moment the operation counts as done,
// the memo file and then the table are renamed into place, and if a crash stops the renames, whoever opens
// the table next finishes them before reading it. The files keep their usual format. Stopped before the
// commit, the operation changed nothing; the "<file>.packing" files it leaves are removed by the next
// exclusive open.
//
// The mark ("<table>.reindex", its text naming the operation) says that an operation may have left the
// table's index, or for a zap the table's own files, out of step with its records:
// - a pack or an import writes it just after its commit, never before: until the commit nothing needs
//   mending. If a crash comes between the commit and the mark, whoever finishes the renames writes it.
//   Their index is rebuilt only once the new table is in place, and the mark goes when it is;
// - an append from another table and a zap write it before they change anything and remove it once the
//   records, memos and keys they wrote are on disk.
// A running append or zap holds the table's operation lock byte (shared, so that appends of several users
// may run at once); a crash drops it. A mark that no running operation holds is mended by the next
// read-write open, before anything is read (Table::open), while a read-only open refuses the table with a
// message naming the operation that was stopped.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace xbase {

enum class MarkedOperation { Pack, Import, Append, Zap };
// "a pack", "an import", "an append from another table", "a zap".
std::string describe(MarkedOperation op);

std::filesystem::path packingName(const std::filesystem::path& file);  // "<file>.packing"
std::filesystem::path packedName(const std::filesystem::path& table);  // "<table>.packed"
// The name a rewrite's new table takes at its commit: packedName, or "<table>.imported" for an import.
std::filesystem::path committedName(const std::filesystem::path& table, MarkedOperation op);

// Commits a rewrite: `newTable` (complete and synced) becomes committedName(table, op) and the directory
// is synced. Throws IoError; on failure nothing is committed.
void commitRewrite(const std::filesystem::path& newTable, const std::filesystem::path& table,
                   MarkedOperation op);

std::filesystem::path reindexMarkName(const std::filesystem::path& table);  // "<table>.reindex"
bool indexNeedsRebuild(const std::filesystem::path& table);                 // a mark is there
// The operation the mark names; nullopt when there is none. A mark of unknown text reads as a pack.
std::optional<MarkedOperation> readMark(const std::filesystem::path& table);
// Writes the mark, on disk before this returns. Throws IoError.
void writeMark(const std::filesystem::path& table, MarkedOperation op);
// Removes the mark once the table agrees with itself again. Throws IoError.
void clearReindexMark(const std::filesystem::path& table);

// Moves a committed rewrite's files into place: "<memo>.packing" (when there is one) over the table's memo
// file, then the committed table over the table. Throws IoError; the commit then stays for the next try.
void finishPack(const std::filesystem::path& table);

// Called as a table is opened: when a crash stopped a committed rewrite, writes the mark (when the table
// has an index file) and finishes it. Needs the table free of other users (LockError otherwise, as an
// exclusive open would give): a rewrite still running holds it.
void finishInterruptedPack(const std::filesystem::path& table);

// Called by an exclusive open: removes the "<file>.packing" files of a rewrite that a crash stopped
// before its commit. Nothing committed is touched.
void removeStrayRewrite(const std::filesystem::path& table);

// Where a pack or an import has got to, for tests that act out a crash at each point.
enum class PackStep {
    Written,        // the new files are complete, nothing renamed
    Committed,      // the new table has its commit name, the mark is not written yet
    MemoReplaced,   // the new memo file is in place, the table not yet
    TableReplaced,  // the new table is in place, its index not yet rebuilt
};
void setPackStepHook(std::function<void(PackStep)> hook);  // empty: none

// Where an append from another table or a zap has got to, for the same tests.
enum class MarkStep {
    Marked,    // the mark is on disk, nothing changed yet
    Appended,  // an append: a piece of records is in the table, its keys not yet
    Emptied,   // a zap: the table file is emptied, its memo file and index not yet
    Written,   // everything is written and synced, the mark not yet removed
};
void setMarkStepHook(std::function<void(MarkStep)> hook);  // empty: none
void reachMarkStep(MarkStep step);

}  // namespace xbase
