#pragma once
// TApollo: engine calls on the work area of a data set (query, go to, record number and count, record and
// file locks, zap, pack, append from, copy to, tag creation, the system-property request) with progress
// reports. TApolloEnv: the engine-wide settings, applied when the component is created.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <span>

#include "platform/data/table.h"

namespace data {

class TApollo : public QObject {
    Q_OBJECT
public:
    explicit TApollo(TTable* table = nullptr, QObject* parent = nullptr);

    TTable* dataSet() const { return table_; }
    void setDataSet(TTable* table) { table_ = table; }

    // Restricts the data set to the records satisfying `condition`; empty clears. See TTable::setQuery.
    void query(const QString& condition);
    // Restricts the data set to the given record numbers; see TTable::setQueryRecords.
    void queryRecords(const QVector<quint32>& recnos);
    int queryCount();        // the records the query holds (all visible records without a query)
    void go(quint32 recno);  // moves the data set to the record
    void goTop();
    void goBottom();
    void skip(int n);
    quint32 recNo() const;
    int recCount() const;  // physical records in the file, deleted or not

    bool rlock(quint32 recno);
    void unlock(quint32 recno);
    bool flock();
    void unlockFile();

    // Bulk operations report progress (0-100) to the receiver and stop when cancel() is called.
    void zap();
    int pack();
    int appendFrom(const QString& sourcePath, const QString& condition = {});
    int copyTo(const QString& destPath);
    // Appends as one step (xbase::importFrom): the table, opened exclusively, is rewritten beside itself
    // and replaced only when every record fits; any failure leaves it as it was. `emptyFirst` marks its
    // own records deleted; `eachRecord` may change each record taken from the source before it is
    // written (xbase::ImportOptions). Returns the records added.
    int importFrom(const QString& sourcePath, const QString& condition, bool emptyFirst,
                   std::function<void(std::span<char> record)> eachRecord = {});
    // Characters of text the last append, copy or import stored as "?" because the target's code page
    // has no such letter.
    int unconvertible() const { return unconvertible_; }

    // Adds an index tag to the table's structural index (creating the index file when there is none).
    // False when cancelled. A tag of that name is replaced.
    bool indexTag(const QString& tag, const QString& keyExpression, const QString& forExpression = {},
                  bool descending = false, bool unique = false);
    // Rebuilds every tag from its key expression. False when cancelled.
    bool reindex();

    // The engine's per-work-area system properties. Only 1009 is known (set by the data modules with 0);
    // it is kept and has no effect on this engine. Returns the previous value.
    int sysProp(int property, int value);

    void setProgressReceiver(std::function<void(int percent)> receiver) { progress_ = std::move(receiver); }
    void cancel() { cancel_ = true; }
    bool cancelled() const { return cancel_; }

private:
    TTable& require() const;
    xbase::Table& engine() const;

    QPointer<TTable> table_;
    std::function<void(int)> progress_;
    std::atomic<bool> cancel_{false};
    int prop1009_ = 0;
    int unconvertible_ = 0;
};

class TApolloEnv : public QObject {
    Q_OBJECT
public:
    struct Settings {
        bool deleted = true;
        bool exact = false;
        bool century = false;
    };
    // Applies the settings it carries; switches nothing off that another component switched on.
    explicit TApolloEnv(Settings settings, QObject* parent = nullptr);
    explicit TApolloEnv(QObject* parent = nullptr) : TApolloEnv(Settings{}, parent) {}

    void setDeleted(bool on);
    void setExact(bool on);
    void setCentury(bool on);
};

}  // namespace data
