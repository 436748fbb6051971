/*
 * Passes work-area calls through to the engine table behind a data set. Each call starts with
 * require(), which throws DataError when no table is set or the table is not active; engine() then
 * reaches the xbase::Table behind it. Moves and bulk operations call checkBrowseMode first and
 * resync or refresh the data set after the engine has moved. Bulk operations clear the shared
 * cancel_ flag and hand progress_ and cancel_ to the xbase routine through controlFor. TApolloEnv
 * switches engine-wide settings on, and only for the fields that are true.
 */
#include "platform/data/apollo.h"

#include "platform/data/errors.h"
#include "platform/data/short_date.h"
#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace data {

TApollo::TApollo(TTable* table, QObject* parent) : QObject(parent), table_(table) {}

// Both checks come before any engine access, so engine() never dereferences a missing or inactive
// table.
TTable& TApollo::require() const {
    if (!table_ || !table_->active())
        throw DataError(QStringLiteral("The work area has no open table"));
    return *table_;
}

xbase::Table& TApollo::engine() const {
    return *require().engine();
}

void TApollo::query(const QString& condition) {
    require().setQuery(condition);
}

void TApollo::queryRecords(const QVector<quint32>& recnos) {
    require().setQueryRecords(recnos);
}

int TApollo::queryCount() {
    xbase::Table& t = engine();
    // Without a query the count is of visible records, so with deleted records hidden it can be
    // lower than recCount().
    return int(t.hasQuery() ? t.queryCount() : t.visibleCount());
}

void TApollo::go(quint32 recno) {
    TTable& t = require();
    t.checkBrowseMode();
    // The engine moves first and resync then brings the data set to the engine's new record;
    // goTop, goBottom and skip use the same order.
    engine().goTo(recno);
    t.resync();
}

void TApollo::goTop() {
    TTable& t = require();
    t.checkBrowseMode();
    engine().top();
    t.resync();
}

void TApollo::goBottom() {
    TTable& t = require();
    t.checkBrowseMode();
    engine().bottom();
    t.resync();
}

void TApollo::skip(int n) {
    TTable& t = require();
    t.checkBrowseMode();
    engine().skip(n);
    t.resync();
}

quint32 TApollo::recNo() const {
    return engine().recno();
}

int TApollo::recCount() const {
    return int(engine().physicalCount());
}

// A LockError from the engine becomes false, so a caller sees a lock held elsewhere the same way
// as a refused lock.
bool TApollo::rlock(quint32 recno) {
    try {
        return engine().lockRecord(recno);
    } catch (const xbase::LockError&) {
        return false;
    }
}

void TApollo::unlock(quint32 recno) {
    engine().unlockRecord(recno);
}

bool TApollo::flock() {
    try {
        return engine().lockFile();
    } catch (const xbase::LockError&) {
        return false;
    }
}

void TApollo::unlockFile() {
    engine().unlockFile();
}

namespace {
// control.cancel keeps the address of the flag, not its value, so cancel() can stop a running
// operation; the flag passed must outlive the bulk call, and each caller here passes the member
// cancel_.
xbase::BulkControl controlFor(const std::function<void(int)>& progress, const std::atomic<bool>& cancel) {
    xbase::BulkControl control;
    control.progress = progress;
    control.cancel = &cancel;
    return control;
}
}  // namespace

void TApollo::zap() {
    TTable& t = require();
    t.checkBrowseMode();
    // Clearing the flag first keeps a cancel() left over from an earlier operation from stopping
    // this one at once.
    cancel_ = false;
    xbase::zap(engine(), controlFor(progress_, cancel_));
    t.first();
}

int TApollo::pack() {
    TTable& t = require();
    t.checkBrowseMode();
    cancel_ = false;
    const auto result = xbase::pack(engine(), controlFor(progress_, cancel_));
    t.first();
    return int(result.records);
}

int TApollo::appendFrom(const QString& sourcePath, const QString& condition) {
    TTable& t = require();
    t.checkBrowseMode();
    cancel_ = false;
    // The condition is sent as bytes in the table's own code page, so that its letters match the
    // stored text.
    const auto result =
        xbase::appendFrom(engine(), sourcePath.toStdString(),
                          encodeText(condition, t.codePage()).toStdString(), controlFor(progress_, cancel_));
    unconvertible_ = int(result.unconvertible);
    t.refresh();
    return int(result.records);
}

int TApollo::importFrom(const QString& sourcePath, const QString& condition, bool emptyFirst,
                        std::function<void(std::span<char> record)> eachRecord) {
    TTable& t = require();
    t.checkBrowseMode();
    cancel_ = false;
    // Zeroed first, so if importFrom throws the count reads 0 and not the previous operation's
    // figure.
    unconvertible_ = 0;
    const auto result = xbase::importFrom(
        engine(), sourcePath.toStdString(), encodeText(condition, t.codePage()).toStdString(),
        {.emptyFirst = emptyFirst, .eachRecord = std::move(eachRecord)}, controlFor(progress_, cancel_));
    unconvertible_ = int(result.unconvertible);
    t.refresh();
    return int(result.records);
}

int TApollo::copyTo(const QString& destPath) {
    TTable& t = require();
    t.checkBrowseMode();
    cancel_ = false;
    // The copy moves the engine, so the record number is saved here and restored afterwards,
    // leaving the user on the same record.
    const quint32 recno = engine().recno();
    const auto result = xbase::copyTo(engine(), destPath.toStdString(), controlFor(progress_, cancel_));
    unconvertible_ = int(result.unconvertible);
    engine().goTo(recno);
    t.resync();
    return int(result.records);
}

bool TApollo::indexTag(const QString& tag, const QString& keyExpression, const QString& forExpression,
                       bool descending, bool unique) {
    TTable& t = require();
    t.checkBrowseMode();
    cancel_ = false;
    xbase::TagSpec spec;
    // Tag names are stored upper-case, and existing tags are matched without regard to case, so
    // "cust" replaces a tag "CUST".
    spec.name = tag.toUpper().toStdString();
    spec.key = encodeText(keyExpression, t.codePage()).toStdString();
    spec.forExpr = encodeText(forExpression, t.codePage()).toStdString();
    spec.descending = descending;
    spec.unique = unique;
    const quint32 recno = engine().recno();
    bool done = false;
    // Without a CdxIndexSet, whether there is no index or it is of another kind, a new index file
    // is created that holds only the new tag.
    auto* index = dynamic_cast<xbase::CdxIndexSet*>(engine().indexSet());
    if (index) {
        std::vector<xbase::TagSpec> tags;
        for (const auto& existing : index->tagSpecs())
            if (QString::fromStdString(existing.name).compare(tag, Qt::CaseInsensitive) != 0)
                tags.push_back(existing);
        // For example, with tags A and B, adding C gives three specs, one more than before, so
        // addTag appends it; adding "a" drops A and gives B plus the new A, two specs rather than
        // three, so createIndex rewrites the file with both.
        tags.push_back(spec);
        // Replacing a tag rewrites the file; a new one is simply added.
        done = tags.size() == index->tagSpecs().size() + 1
                   ? index->addTag(spec, controlFor(progress_, cancel_))
                   : xbase::CdxIndexSet::createIndex(engine(), tags, controlFor(progress_, cancel_));
    } else {
        done = xbase::CdxIndexSet::createIndex(engine(), {spec}, controlFor(progress_, cancel_));
    }
    // The data set is told the index changed before the record is restored, so the position is
    // re-read under the new order.
    t.indexChanged();
    engine().goTo(recno);
    t.resync();
    return done;
}

bool TApollo::reindex() {
    TTable& t = require();
    t.checkBrowseMode();
    cancel_ = false;
    const quint32 recno = engine().recno();
    const bool done = xbase::CdxIndexSet::reindex(engine(), controlFor(progress_, cancel_));
    t.indexChanged();
    engine().goTo(recno);
    t.resync();
    return done;
}

int TApollo::sysProp(int property, int value) {
    // Any other property is ignored and returns 0. For example, sysProp(1009, 5) returns 0, and a
    // later sysProp(1009, 0) returns 5.
    if (property != 1009)
        return 0;
    return std::exchange(prop1009_, value);
}

TApolloEnv::TApolloEnv(Settings settings, QObject* parent) : QObject(parent) {
    // Only true fields are applied, so a false field leaves the engine as another component set
    // it.
    if (settings.deleted)
        setDeleted(true);
    if (settings.exact)
        setExact(true);
    if (settings.century)
        setCentury(true);
}

void TApolloEnv::setDeleted(bool on) {
    xbase::setDeleted(on);
}
void TApolloEnv::setExact(bool on) {
    xbase::setExact(on);
}

void TApolloEnv::setCentury(bool on) {
    setCenturyDates(on);
}

}  // namespace data
