#pragma once
// What the report engine needs from the tables: open one by file name, read-only and without locks,
// walk its records (deleted ones are skipped), read typed field values and memo texts.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/report/value.h"

namespace report {

struct FieldInfo {
    QString name;     // as stored, upper case
    char type = 'C';  // 'C', 'N', 'D', 'L' or 'M'
    int width = 0;
    int decimals = 0;
};

ValueType valueTypeOf(char fieldType);

// Inclusive bounds of an index walk's key; a bound left out leaves that end open.
struct KeyRange {
    std::optional<Value> low, high;
};

class TableReader {
public:
    virtual ~TableReader() = default;
    virtual const std::vector<FieldInfo>& fields() const = 0;
    // Moves to the next record that is not deleted; false past the last one. Starts before the first.
    virtual bool next() = 0;
    // The current record's value of a field: text without trailing blanks, the empty date for an
    // empty date field, a memo's whole text.
    virtual Value value(int fieldIndex) = 0;

    // The current record's place, to come back to it with seek(); -1 from a reader that cannot go
    // back, whose records the report engine then keeps in memory as it reads them.
    virtual std::int64_t position() const { return -1; }
    // Makes the record at `place` (as position() gave it) the current one.
    virtual void seek(std::int64_t place) { (void)place; }

    // Makes next() start again from the first record: in the order of an index of the table whose key
    // is field `fieldIndex` alone (ascending, or descending with `descending`; records of one key in
    // any order), or in record order when `fieldIndex` is -1. In an index order, records whose key
    // lies outside `range` may be passed over (the report tests its selections on every record it
    // reads anyway). False, with the reader left as it was, when the table has no such index or the
    // reader cannot start again; the report then reads every record once and sorts the rows itself.
    virtual bool restart(int fieldIndex = -1, bool descending = false, const KeyRange& range = {}) {
        (void)fieldIndex;
        (void)descending;
        (void)range;
        return false;
    }

    // Records in the table, deleted ones included; -1 when not known.
    virtual std::int64_t recordCount() { return -1; }

    // The places (as position() gives them), in record order, of the records not deleted whose text
    // field `fieldIndex`, in upper case and without trailing blanks, is `key`: found through an index
    // of the table on the field's upper case, so that the cost is the records found, not the table.
    // nullopt when the table has no such index, or holds keys such an index cannot find as a report
    // links them (with leading blanks), or `key` is not plain text (ASCII without control characters);
    // the report then reads the table whole to link it.
    virtual std::optional<std::vector<std::int64_t>> findByKey(int fieldIndex, const QString& key) {
        (void)fieldIndex;
        (void)key;
        return std::nullopt;
    }

    // -1 when the table has no such field; names compare without regard to case.
    int fieldIndex(const QString& name) const;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    // Throws report::Error when the table cannot be opened.
    virtual std::unique_ptr<TableReader> openTable(const QString& fileName) = 0;
};

}  // namespace report
