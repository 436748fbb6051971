#pragma once
// How an index set (the structural .CDX) plugs into a table. The table owns at most one IndexSet; it
// reports every change of the records to it and, when the set has an active order, navigates in that
// order instead of record order. The engine itself knows nothing of the index file's layout.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/xbase/bulk_control.h"

namespace xbase {

class Table;

// Record numbers in an index order. Positions are record numbers; 0 means "none" (past either end).
// Each step goes on from the key the previous step found. The table calls position() whenever it lands
// on a record by other means (goTo, append, change).
class RecordOrder {
public:
    virtual ~RecordOrder() = default;
    virtual uint32_t first() = 0;
    virtual uint32_t last() = 0;
    virtual uint32_t next() = 0;      // after the current position
    virtual uint32_t previous() = 0;  // before the current position
    virtual void position(uint32_t recno, std::span<const char> record) = 0;
    // The bytes of the record the last step returned, read together with its key (empty: the table
    // reads the record itself). A step throws IndexError when the key disagrees with the record.
    virtual std::span<const char> record() const { return {}; }

    // The table's query, a bit per record number, or null: an order may pass over the keys of records
    // outside it without reading them (the table would not show them anyway). Set by the table before
    // it steps.
    const std::vector<uint64_t>* onlyRecords = nullptr;
    bool outsideOnly(uint32_t recno) const {
        if (!onlyRecords)
            return false;
        const size_t i = recno / 64;
        return i >= onlyRecords->size() || ((*onlyRecords)[i] >> (recno % 64) & 1) == 0;
    }
};

class IndexSet {
public:
    virtual ~IndexSet() = default;

    // Record changes, after the table wrote them. Record bytes include the deleted mark.
    virtual void onAppend(uint32_t recno, std::span<const char> record) = 0;
    virtual void onUpdate(uint32_t recno, std::span<const char> oldRecord,
                          std::span<const char> newRecord) = 0;
    // Delete and recall change only the deleted mark; by default they are reported as updates.
    virtual void onDelete(uint32_t recno, std::span<const char> oldRecord, std::span<const char> newRecord) {
        onUpdate(recno, oldRecord, newRecord);
    }
    virtual void onRecall(uint32_t recno, std::span<const char> oldRecord, std::span<const char> newRecord) {
        onUpdate(recno, oldRecord, newRecord);
    }
    // A record appended by a cursor that could not store it is given up: every key of `recno` made from
    // any of `versions` (what the file held, what the cursor tried to write) is taken out, as is a key
    // still waiting to be written. Keys already absent are no fault.
    virtual void onWithdraw(uint32_t recno, std::span<const std::span<const char>> versions) = 0;
    // The table is now empty.
    virtual void onZap() = 0;
    // The table was packed (record numbers changed): rebuild from the table's records.
    virtual void onPack(const BulkControl& control) = 0;
    // The table is about to be closed or its files replaced.
    virtual void flush() {}
    // As flush, and what is written is on disk before this returns.
    virtual void syncToDisk() { flush(); }
    // Mending after a crash: under the index's write lock, calls `first` (which may change the records)
    // and, when it returns true, rebuilds every key from the records in place, so that other users who
    // have the index open go on with the same file. Returns what `first` returned.
    virtual bool rebuildInPlace(const std::function<bool()>& first) {
        if (!first())
            return false;
        onPack({});
        return true;
    }
    // Another process may have changed the index file: drop what is cached.
    virtual void refresh() {}

    // The active order, or nullptr for record order.
    virtual RecordOrder* order() = 0;

    // Held while the table writes a record and reports the change, so that no other cursor finds a
    // record's bytes and its keys apart. A set that needs no lock returns nullptr.
    class WriteLock {
    public:
        virtual ~WriteLock() = default;
    };
    virtual std::unique_ptr<WriteLock> lockForWrite() { return nullptr; }
};

// Opens the index set of a table whose header carries the structural-index flag. `indexPath` is the
// resolved `<name>.CDX` (it may not exist: then the factory decides, e.g. returns nullptr so the table
// opens without indexes).
using IndexSetFactory =
    std::function<std::unique_ptr<IndexSet>(Table& table, const std::filesystem::path& indexPath)>;

// Registered once by the index code; tables opened afterwards use it. Without a factory the structural
// flag is ignored (the records are still read and written correctly, indexes are not maintained).
void registerStructuralIndexFactory(IndexSetFactory factory);
const IndexSetFactory& structuralIndexFactory();

}  // namespace xbase
