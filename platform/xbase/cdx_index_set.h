#pragma once
// A table's structural compound index as the table sees it: every tag kept current on each change of a
// record, navigation in a tag's order, seeks and ranges with keys built through the tag's own key
// expression, and the whole index rebuilt from the records (reindex, pack, zap).
//
// Each cursor has its own CdxIndexSet on its own open of the file. Changes happen under the index lock
// and bump the file's change counter, so the other cursors and processes re-read the pages they cached.
//
// With Deleted on, deleted records keep their keys; seeks and key counts skip them, and the table's own
// navigation skips them too.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/candidate_records.h"
#include "platform/xbase/cdx_index.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/index_set.h"
#include "platform/xbase/schema.h"
#include "platform/xbase/table.h"
#include "platform/xbase/value.h"

namespace xbase {

class CdxIndexSet : public IndexSet, public CandidateRecords {
public:
    ~CdxIndexSet() override;
    CdxIndexSet(const CdxIndexSet&) = delete;
    CdxIndexSet& operator=(const CdxIndexSet&) = delete;

    // Opens the index file of `table`; throws IndexError when it is damaged or a key expression does
    // not fit the table.
    static std::unique_ptr<CdxIndexSet> open(Table& table, const std::filesystem::path& indexPath);

    // Writes a new index file for `table` with these tags built from its records, replacing the old
    // file only when the new one is complete, sets the table's structural-index flag and attaches the
    // new set to the table. No tags: the index file is removed and the flag cleared. Returns false when
    // cancelled (the old file is left as it was). With `repaired`, each new tag is compared on its way
    // in with the tag of the same definition in the index being replaced, and what differed is said
    // there, one sentence per tag ("tag CODE: no key for record 12"): a rebuild that costs no more than
    // a build tells what it mended.
    static bool createIndex(Table& table, const std::vector<TagSpec>& tags, const BulkControl& control = {},
                            std::vector<std::string>* repaired = nullptr);
    // A new table of this shape whose structural index holds the shape's tags (none: no index file).
    static std::unique_ptr<Table> createTable(std::string_view path, const TableSpec& spec,
                                              OpenOptions options = {}, CreateOptions create = {});
    // Rebuilds every tag from its expressions (the tags of the attached set, or of the file when the
    // table has none attached and the file's directory can still be read). Throws IndexError when the
    // tags cannot be known.
    static bool reindex(Table& table, const BulkControl& control = {});
    // Memory a build of the whole index holds for keys, all tags together (16 MB unless set); beyond it
    // the keys are sorted in runs in a temporary file beside the index.
    static void setBuildMemoryBudget(size_t bytes);
    // Threads that compute, sort and merge the keys of a build (or a check): each takes whole tags, or a
    // stretch of the records of one tag when there are cores to spare, and each tag's merge runs beside
    // the writing of its pages. 0 (the default) takes as many as the cores the process may run on; 1 does
    // everything on the calling thread. The index is the same either way.
    static void setBuildThreads(unsigned threads);
    // The tag definitions of an index file, read from the tag headers only.
    static std::vector<TagSpec> readTagSpecs(const std::filesystem::path& indexPath);

    // Makes tables with the structural-index flag open their `.CDX` through this class; a table whose
    // index file is missing opens without tags. Done at program start in every program that links this
    // code; again after someone registered another factory.
    static void registerFactory();

    // --- tags ---
    std::vector<std::string> tagNames() const;
    std::vector<TagSpec> tagSpecs() const;
    bool hasTag(std::string_view name) const;
    // Adds a tag built from the table's records. False when cancelled (the tag is not added then).
    bool addTag(const TagSpec& spec, const BulkControl& control = {});

    // The active order: a tag name (any case) or empty for record order. Throws IndexError for an
    // unknown tag.
    void setOrder(std::string_view tag);
    const std::string& orderName() const { return activeName_; }

    // Key range of the active order (inclusive bounds, built like seek keys); nullopt clears a bound.
    void setRange(std::optional<Value> low, std::optional<Value> high);
    void clearRange() { setRange(std::nullopt, std::nullopt); }

    // The first visible record, in the tag's order, whose key equals the key the tag's expression makes
    // of `value`, or with `nearest` the first whose key is not before it; 0 when there is none.
    uint32_t seek(std::string_view tag, const Value& value, bool nearest = false);
    // As seek, on the active order.
    uint32_t seek(const Value& value, bool nearest = false);

    // Keys in a tag; `visibleOnly` leaves out records navigation would skip (Deleted, query, filter)
    // and keys outside the range when the tag is the active order.
    uint64_t keyCount(std::string_view tag, bool visibleOnly = true);

    // The key a tag holds for a record, and the seek key it builds from a value.
    std::string keyOf(std::string_view tag, std::span<const char> record, uint32_t recno);
    std::string seekKey(std::string_view tag, const Value& value);

    // Verifies every tag against the records: one key per record (where its FOR holds), in order, each
    // equal to its expression's value. The problems found, each naming the tag; empty when sound. The
    // table is read once, in large pieces, and the keys sorted as a build sorts them, within the build's
    // memory budget; `eachRecord` is shown every record of that reading, for checks of the table's own.
    using RecordVisitor = std::function<void(uint32_t recno, std::span<const char> record)>;
    std::vector<std::string> check(const RecordVisitor& eachRecord = {});

    // Record numbers in a tag's order (descending tags backwards), all keys included.
    std::vector<uint32_t> recordsInOrder(std::string_view tag);

    // Records whose key in `tag` lies between `low` and `high`, inclusive, in record order; each bound
    // is compared with as many leading bytes of a key as it has (a short bound is a prefix), and an
    // empty bound leaves that end open. Deleted records are included.
    std::vector<uint32_t> recordsWithKeysBetween(std::string_view tag, std::string_view low,
                                                 std::string_view high);

    const std::string& path() const;
    cdx::CdxIndex& index() { return *index_; }

    // IndexSet
    void onAppend(uint32_t recno, std::span<const char> record) override;
    void onUpdate(uint32_t recno, std::span<const char> oldRecord, std::span<const char> newRecord) override;
    void onWithdraw(uint32_t recno, std::span<const std::span<const char>> versions) override;
    void onZap() override;
    void onPack(const BulkControl& control) override;
    void flush() override;
    void syncToDisk() override;
    bool rebuildInPlace(const std::function<bool()>& first) override;
    void refresh() override;
    RecordOrder* order() override;
    std::optional<Candidates> candidateRecords(std::string_view condition) override;
    std::unique_ptr<WriteLock> lockForWrite() override;

    struct TagState;

private:
    class Order;
    CdxIndexSet(Table& table, std::unique_ptr<cdx::CdxIndex> index);
    void bindTags();
    TagState& state(std::string_view name);
    bool inFor(const TagState& t, std::span<const char> record, uint32_t recno) const;
    uint32_t seekIn(TagState& t, const std::string& key, bool nearest);
    uint32_t seekFrom(TagState& t, const std::string& key, bool nearest);  // inside a session
    bool recordVisible(uint32_t recno);
    void insertKeys(uint32_t recno, std::span<const char> record);
    void applyPending();
    // Before anything changes the file, or when another process may have: the active order forgets
    // the steps it read ahead.
    void dropAhead();
    void reopenFile();

    Table& table_;
    std::unique_ptr<cdx::CdxIndex> index_;
    std::vector<std::unique_ptr<TagState>> tags_;
    std::string activeName_;
    std::unique_ptr<Order> order_;
    // An appended record whose keys are not written yet (exclusive opens only: with other users about,
    // a record's keys are written with it, so that nobody finds it without keys). A new record is nearly
    // always appended blank and filled in at once: its keys are written with its first change instead
    // (or before anything reads the tags), which saves a remove and an insert per tag.
    uint32_t pendingRec_ = 0;
    std::vector<char> pendingRecord_;
    std::vector<char> record_;     // read for a visibility test
    std::vector<char> keyRecord_;  // where a seek key is made
    cdx::Position seekPosition_;
};

}  // namespace xbase
