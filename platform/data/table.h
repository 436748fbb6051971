#pragma once
// TTable: a data set on one xBase table of the data directory (table type ttSXFOX: FoxPro tables with a
// structural .CDX). It holds the current record in a buffer of typed values, converted from and to the
// table's code page here, and runs the edit cycle the forms are written against:
//
//   browse --edit/tryEdit (record lock)--> edit   --post (write, unlock) / cancel (unlock)--> browse
//   browse --insert/append---------------> insert --post (append, write)  / cancel-----------> browse
//
// Moving to another record while editing posts first. Events are plain function members named as the
// forms name them (BeforePost, AfterScroll, OnCalcFields ...); a handler throws data::Abort to stop the
// operation quietly, or any other error to stop it with that error.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/data/code_page.h"
#include "platform/data/field.h"

namespace xbase {
class Table;
}

namespace data {

enum class TTableType { ttSXFOX };
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TagSupport;
class ChangeWatch;

class TTable : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(TTable&)>;

    explicit TTable(QObject* parent = nullptr);
    ~TTable() override;

    // --- where the table is ---
    TTableType tableType() const { return TTableType::ttSXFOX; }
    void setTableType(TTableType) {}
    // A directory relative to the current one (".\" and ".\data" as the forms write it) or absolute.
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    // With or without ".DBF".
    QString tableName() const { return tableName_; }
    void setTableName(const QString& name) { tableName_ = name; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool exclusive() const { return exclusive_; }
    void setExclusive(bool on) { exclusive_ = on; }
    // The file path the names give (backslashes read as slashes).
    QString filePath() const;
    // Throws DataError saying why when no record can be changed, added or deleted: a read-only table
    // object, or a table opened read-only because its files cannot be written here (see open()).
    // Windows ask this before they show what a change needs, so the refusal comes first.
    void requireModifiable() const;
    // Opened read-only because its files cannot be written here, although changes were asked for.
    bool filesReadOnly() const;

    // --- fields declared before opening ---
    // A calculated field, filled by OnCalcFields whenever a record is read.
    TField* addCalcField(const QString& name, TFieldType type, int size = 20);
    // Declares the type a stored field must have; opening fails when the file disagrees.
    void expectField(const QString& name, TFieldType type);

    // --- open and close ---
    void open();
    void close();
    bool active() const { return state_ != TDataSetState::dsInactive; }
    void setActive(bool on) { on ? open() : close(); }
    TDataSetState state() const { return state_; }
    CodePage codePage() const { return codePage_; }

    // --- fields ---
    int fieldCount() const { return int(fields_.size()); }
    TField* field(int index) const;
    TField* findField(const QString& name) const;    // nullptr when there is none
    TField* fieldByName(const QString& name) const;  // throws DataError naming the field
    QStringList fieldNames() const;

    // --- navigation ---
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);  // returns how far it moved
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const;
    // The physical record number of the current record (0 in an empty set or for a new record).
    quint32 recNo() const;
    // Goes to a record by number whether or not the current order would reach it; false when there is
    // no such record.
    bool gotoRecord(quint32 recno);
    // Records visible now (Deleted, query, filter and range respected).
    int recordCount();
    // Physical record numbers of the visible records in the current order; the position is kept.
    QVector<quint32> recordNumbers();
    // The values of record `recno` (calculated fields computed) without moving the current record.
    QVector<QVariant> recordValues(quint32 recno);

    // --- editing ---
    void edit();     // throws LockRefused when another cursor or process holds the record
    bool tryEdit();  // the same, but false instead of the error
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();  // the current record; throws LockRefused when it is held elsewhere
    bool modified() const { return modified_; }
    // Asks the controls to hand over what they hold (before a post).
    void updateRecord();
    // Posts when editing or inserting.
    void checkBrowseMode();
    // A control could not hand over its value while the record was being posted: the post stops.
    void refuseUpdate() { updateRefused_ = true; }

    // --- order, keys and ranges (on the active index tag) ---
    QString indexName() const { return indexName_; }
    void setIndexName(const QString& tag);  // empty: record order
    QStringList tagNames();
    // The index file was rebuilt or given new tags: take up the new index, keeping the order's name.
    void indexChanged();
    // Exact search for the key built from `values` through the tag's key expression.
    bool findKey(const QVariantList& values);
    // Positions on the first key at or after the given one (or at eof when there is none).
    void findNearest(const QVariantList& values);
    void setRange(const QVariantList& low, const QVariantList& high);
    void cancelRange();
    bool hasRange() const;

    // --- filters and queries ---
    // An xBase condition tested while moving; applied when filtered() is on.
    QString filter() const { return filter_; }
    void setFilter(const QString& condition);
    bool filtered() const { return filtered_; }
    void setFiltered(bool on);
    // Restricts the set to the records satisfying `condition` (empty: all). Kept current: a record
    // posted here is tested again, and refresh() evaluates the condition afresh.
    void setQuery(const QString& condition);
    // setQuery with the records found for the condition elsewhere (xbase::Table::setQueryFound): a
    // cursor of the caller's own, on another thread, tested records 1..testedUpTo. Refresh and reopening
    // test the condition afresh, as setQuery's.
    void setQueryFound(const QString& condition, const QVector<quint32>& found, quint32 testedUpTo);
    QString query() const { return query_; }
    // Restricts the set to the given records (a search's hits): a query by record number, kept like
    // setQuery's through reopening and refresh (records deleted meanwhile leave it) and combined with
    // Deleted, the filter and the range. A record inserted here joins it. setQuery replaces it.
    void setQueryRecords(const QVector<quint32>& recnos);
    // Adds records to that set (a search's further hits) and keeps the current record, or stands on
    // the first when there was none; reads no record beyond what the lists show.
    void addQueryRecords(const QVector<quint32>& recnos);
    bool hasRecordQuery() const { return recordQuery_; }

    // Re-reads the shared files (other users' changes) and keeps the current record where it can.
    void refresh();
    // The same when the files may have changed since the last refresh or open (see change_watch.h);
    // otherwise nothing is read and nobody is told. A periodic refresh asks this. Returns whether it
    // refreshed. A query is evaluated afresh only then, so one that names DATE() waits for a change.
    bool refreshIfChanged();

    // --- controls ---
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // The engine cursor beneath, for the engine-level calls of TApollo.
    xbase::Table* engine() const { return table_.get(); }
    // After TApollo moved the engine cursor: read the record it stands on and tell everyone.
    void resync();

    // --- events ---
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, OnNewRecord;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;
    Event OnCalcFields;

    // --- used by TField ---
    const QVariant& bufferValue(int index) const;
    void setBufferValue(int index, const QVariant& value);

signals:
    void stateChanged();
    // The current record changed (moved, re-read, or a field set); field is null for a whole record.
    void dataChanged(data::TField* field);
    // The set of records or their order changed (open, close, query, filter, tag, range, post, delete).
    void layoutChanged();
    // Controls write what they hold into the buffer now.
    void updateRecordRequested();

private:
    struct Declared {
        QString name;
        TFieldType type;
    };

    void requireActive() const;
    void requireBrowse() const;
    void buildFields();
    void readCurrent();  // from the engine's current record into the buffer
    void clearBuffer();
    void calculate();
    void scrolled(bool fireBeforeScroll = false);
    void afterMove();
    void settlePosition();  // empty set / eof handling after the engine moved
    void writeBuffer();
    void storeBuffer();
    void retestQuery();
    void runQuery();
    void notifyData(TField* field = nullptr);
    void notifyLayout();
    void notifyState();
    void fire(const Event& event);
    QVector<QVariant> valuesOfCurrent();

    QString databaseName_;
    QString tableName_;
    bool readOnly_ = false;
    bool exclusive_ = false;
    std::unique_ptr<xbase::Table> table_;
    std::unique_ptr<TagSupport> tags_;
    std::unique_ptr<ChangeWatch> watch_;
    CodePage codePage_ = CodePage::Windows1252;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<std::unique_ptr<TField>> calcDeclared_;
    std::vector<Declared> expected_;
    QVector<QVariant> buffer_;
    QVector<QVariant> original_;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    bool calculating_ = false;
    int disabled_ = 0;
    bool pendingData_ = false;
    bool pendingLayout_ = false;
    QString indexName_;
    QString filter_;
    bool filtered_ = false;
    QString query_;
    bool recordQuery_ = false;
    std::vector<uint32_t> queryRecords_;
    quint32 editRecno_ = 0;
    bool updateRefused_ = false;
};

}  // namespace data
