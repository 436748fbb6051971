#include "platform/report/report_runner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/report/byte_map.h"
#include "platform/report/formula.h"
#include "platform/report/value_format.h"

namespace report {

std::atomic<void (*)()> layoutRowHook{nullptr};
std::atomic<void (*)()> keyEvaluationHook{nullptr};

// Named, not anonymous: the report pages hold these parts.
namespace paged {

struct Slot {
    int table = 0;
    int field = 0;
};

struct Row {
    std::vector<Value> values;  // by slot; Null where a linked table has no record
};

// The report's tables, the field slotList its formulas read and the formulas themselves, all checked
// before a record is read.
class Compiled : public FormulaScope {
public:
    struct Table {
        TableRef ref;
        std::unique_ptr<TableReader> reader;
        int linkFromSlot = -1;
        int linkFieldIndex = -1;
    };

    Compiled(const ReportDefinition& d, RowSource& source) : def(d) {
        for (const TableRef& ref : d.tables) {
            for (const Table& t : tables)
                if (t.ref.alias.compare(ref.alias, Qt::CaseInsensitive) == 0)
                    throw Error(QStringLiteral("The report names the table %1 twice.").arg(ref.alias));
            tables.push_back({ref, source.openTable(ref.file)});
        }
        for (size_t i = 1; i < tables.size(); ++i) {
            Table& t = tables[i];
            const qsizetype dot = t.ref.linkFrom.indexOf(QLatin1Char('.'));
            const auto from = field(t.ref.linkFrom.left(dot), t.ref.linkFrom.mid(dot + 1));
            if (dot < 0 || !from || slotList[size_t(from->index)].table >= int(i))
                throw Error(
                    QStringLiteral("The table %1 is linked to %2, which is not a field of a table before it.")
                        .arg(t.ref.alias, t.ref.linkFrom));
            t.linkFromSlot = from->index;
            t.linkFieldIndex = t.reader->fieldIndex(t.ref.linkField);
            if (t.linkFieldIndex < 0)
                throw Error(QStringLiteral("The table %1 has no field %2.").arg(t.ref.file, t.ref.linkField));
        }
        formulas.resize(d.formulas.size());
        state.resize(d.formulas.size(), 0);
        for (const FormulaField& f : d.formulas)
            formulaField(f.name);
    }

    std::optional<Binding> field(const QString& alias, const QString& name) override {
        for (size_t t = 0; t < tables.size(); ++t) {
            if (tables[t].ref.alias.compare(alias, Qt::CaseInsensitive) != 0)
                continue;
            const int f = tables[t].reader->fieldIndex(name);
            if (f < 0)
                return std::nullopt;
            const ValueType type = valueTypeOf(tables[t].reader->fields()[size_t(f)].type);
            for (size_t s = 0; s < slotList.size(); ++s)
                if (slotList[s].table == int(t) && slotList[s].field == f)
                    return Binding{int(s), type};
            slotList.push_back({int(t), f});
            return Binding{int(slotList.size() - 1), type};
        }
        return std::nullopt;
    }

    std::optional<Binding> formulaField(const QString& name) override {
        for (size_t i = 0; i < def.formulas.size(); ++i) {
            if (def.formulas[i].name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (state[i] == 1)
                throw Error(QStringLiteral("The formula @%1 depends on itself.").arg(def.formulas[i].name));
            if (state[i] == 0) {
                state[i] = 1;
                formulas[i] =
                    compile(def.formulas[i].text, QStringLiteral("Formula @%1").arg(def.formulas[i].name));
                if (formulas[i].isEmpty())
                    throw Error(QStringLiteral("The formula @%1 is empty.").arg(def.formulas[i].name));
                state[i] = 2;
            }
            return Binding{int(i), formulas[i].type()};
        }
        return std::nullopt;
    }

    Formula compile(const QString& text, const QString& where) {
        try {
            return Formula::compile(text, *this);
        } catch (const Error& e) {
            throw Error(where + QStringLiteral(": ") + e.message(), e.position());
        }
    }

    bool allowsSummaries() const override { return summariesAllowed; }
    std::optional<int> summaryLevel(const QString& groupKey) override {
        if (groupKey.isEmpty())
            return int(def.groups.size()) - 1;
        // The key as the report's groups write it; blanks and case do not count.
        const auto plain = [](QString s) { return s.remove(QLatin1Char(' ')).toUpper(); };
        for (size_t g = 0; g < def.groups.size(); ++g)
            if (plain(def.groups[g].formula) == plain(groupKey))
                return int(g);
        return std::nullopt;
    }

    Formula compileSelection(const QString& text, const QString& where, bool groupSelection = false) {
        summariesAllowed = groupSelection;
        Formula f;
        try {
            f = compile(text, where);
        } catch (...) {
            summariesAllowed = false;
            throw;
        }
        summariesAllowed = false;
        if (!f.isEmpty() && f.type() != ValueType::Boolean)
            throw Error(QStringLiteral("%1 gives %2 where True or False is needed:\n%3")
                            .arg(where, typeName(f.type()), text));
        return f;
    }

    // Every slot a formula reads, through formula fields too.
    std::set<int> slotsOf(const Formula& f) const {
        std::set<int> out;
        for (int s : f.fieldSlots())
            out.insert(s);
        for (int i : f.formulaFieldSlots()) {
            const std::set<int> more = slotsOf(formulas[size_t(i)]);
            out.insert(more.begin(), more.end());
        }
        return out;
    }

    const ReportDefinition& def;
    std::vector<Table> tables;
    std::vector<Slot> slotList;
    std::vector<Formula> formulas;
    std::vector<int> state;  // 0 not compiled, 1 being compiled, 2 done
    bool summariesAllowed = false;
};

class RowContext : public FormulaRow {
public:
    RowContext(const Compiled& c, const Row* row) : c_(c), row_(row) {}
    Value field(int index) const override { return row_ ? row_->values[size_t(index)] : Value{}; }
    Value formulaField(int index) const override { return c_.formulas[size_t(index)].evaluate(*this); }

private:
    const Compiled& c_;
    const Row* row_;
};

// The link key as the index would see it: texts without surrounding blanks and case.
std::optional<QString> linkKey(const Value& v) {
    switch (v.type) {
        case ValueType::Null:
            return std::nullopt;
        case ValueType::String:
            return v.text.trimmed().toUpper();
        case ValueType::Number:
            return QString::number(v.number, 'g', 15);
        case ValueType::Date:
            return v.date.toString(Qt::ISODate);
        case ValueType::Boolean:
            return QString(v.boolean ? QLatin1Char('T') : QLatin1Char('F'));
    }
    return std::nullopt;
}

// Sort keys as bytes that order as compareForSort orders their values (texts without trailing
// blanks and case), and group keys as bytes equal when sameValue holds: a million rows keep a few
// bytes each instead of their values.
void appendKey(std::string& out, const Value& v, bool forSort, bool descending) {
    const size_t start = out.size();
    out.push_back(char(1 + int(v.type)));
    switch (v.type) {
        case ValueType::Null:
            break;
        case ValueType::Number: {
            double n = v.number == 0 ? 0.0 : v.number;  // -0 is 0
            std::uint64_t bits;
            std::memcpy(&bits, &n, sizeof bits);
            bits = (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
            for (int i = 7; i >= 0; --i)
                out.push_back(char((bits >> (8 * i)) & 0xFF));
            break;
        }
        case ValueType::String: {
            const QChar* text = v.text.constData();
            qsizetype end = v.text.size();
            while (end > 0 && text[end - 1] == QLatin1Char(' '))
                --end;
            const size_t at = out.size();
            out.resize(at + size_t(end) * 2 + 2);
            char* p = out.data() + at;
            for (qsizetype i = 0; i < end; ++i) {
                char16_t u = text[i].unicode();
                if (forSort)  // ASCII folds to lower case; the rest as Unicode folds it
                    u = u < 0x80 ? (u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u)
                                 : QChar(u).toCaseFolded().unicode();
                u = u == 0 ? 1 : u;  // the two zero bytes below end the text
                *p++ = char(u >> 8);
                *p++ = char(u & 0xFF);
            }
            *p++ = 0;
            *p = 0;
            break;
        }
        case ValueType::Date: {
            if (!v.date.isValid()) {
                out.push_back(0);
                break;
            }
            out.push_back(1);
            const std::uint64_t day = std::uint64_t(v.date.toJulianDay() + (std::int64_t(1) << 40));
            for (int i = 7; i >= 0; --i)
                out.push_back(char((day >> (8 * i)) & 0xFF));
            break;
        }
        case ValueType::Boolean:
            out.push_back(char(v.boolean ? 1 : 0));
            break;
    }
    // Every key is prefix-free, so turning its bytes over turns its order over.
    if (descending)
        for (size_t i = start; i < out.size(); ++i)
            out[i] = char(~out[i]);
}

// A value as bytes equal only for values no formula tells apart (texts with their blanks and case).
void appendExact(std::string& out, const Value& v) {
    out.push_back(char(1 + int(v.type)));
    const auto put = [&out](const void* bytes, size_t size) {
        out.append(static_cast<const char*>(bytes), size);
    };
    switch (v.type) {
        case ValueType::Null:
            break;
        case ValueType::Number:
            put(&v.number, sizeof v.number);
            break;
        case ValueType::String: {
            const std::uint32_t size = std::uint32_t(v.text.size());
            put(&size, sizeof size);
            put(v.text.constData(), size_t(size) * sizeof(QChar));
            break;
        }
        case ValueType::Date: {
            const std::int64_t day =
                v.date.isValid() ? v.date.toJulianDay() : std::numeric_limits<std::int64_t>::min();
            put(&day, sizeof day);
            break;
        }
        case ValueType::Boolean:
            out.push_back(char(v.boolean ? 1 : 0));
            break;
    }
}

// What the layout needs of the rows besides their values: for each group level, the first row of
// each group in turn (a few numbers for a few groups, not two for each row).
struct SortedRows {
    std::vector<std::vector<int>> starts;

    // The first row of row `i`'s group at `level`.
    int begin(size_t level, int i) const {
        const std::vector<int>& s = starts[level];
        return *(std::upper_bound(s.begin(), s.end(), i) - 1);
    }
    // The first row of the group after row `i`'s at `level`; -1 when no later group has begun.
    int next(size_t level, int i) const {
        const std::vector<int>& s = starts[level];
        const auto after = std::upper_bound(s.begin(), s.end(), i);
        return after == s.end() ? -1 : *after;
    }
    size_t bytesHeld() const {
        size_t bytes = 0;
        for (const auto& level : starts)
            bytes += level.capacity() * sizeof(int);
        return bytes;
    }
};

// Reading in index order is given up: the walk disagreed with the report's order, the index could
// not be read, or the walk went on too long (reading the table whole and sorting is then quicker).
// The report reads its rows again and sorts them itself. So too when a linked table could not find a
// row's records through its index (`linksLookedUp`): the linked tables are then read whole.
struct SortInstead {
    bool linksLookedUp = false;
};

// The report's rows between their reading and their layout, in report order. Where every table can
// go back to a record, a row is the place of its record in each table (its record number; a joined table
// without a match: none) and its values are read again when the row is laid out; otherwise the values
// themselves are kept. Rows read in report order come in from a feed as the layout reaches them.
class RowStore {
public:
    explicit RowStore(Compiled& c) : c_(c), tableCount_(c.tables.size()) {}

    bool seekable() const { return seekable_; }
    void setSeekable(bool seekable) { seekable_ = seekable; }
    void reserve(size_t rows) { places_.reserve(rows * tableCount_); }
    // The rows in so far.
    size_t size() const { return seekable_ ? places_.size() / tableCount_ : rows_.size(); }

    void add(const std::vector<std::int64_t>& places, Row&& values) {
        if (seekable_)
            for (const std::int64_t place : places) {
                if (place >= std::int64_t(kNone))
                    throw Error(QStringLiteral("The report's table has more records than it can sort."));
                places_.push_back(place < 0 ? kNone : std::uint32_t(place));
            }
        else
            rows_.push_back(std::move(values));
    }

    // The row's values, read again from the tables.
    void read(size_t i, Row& out) {
        if (!seekable_) {
            out = rows_[i];
            return;
        }
        out.values.assign(c_.slotList.size(), Value{});
        for (size_t t = 0; t < tableCount_; ++t) {
            const std::uint32_t place = places_[i * tableCount_ + t];
            if (place == kNone)
                continue;
            TableReader& reader = *c_.tables[t].reader;
            reader.seek(place);
            for (size_t s = 0; s < c_.slotList.size(); ++s)
                if (c_.slotList[s].table == int(t))
                    out.values[s] = reader.value(c_.slotList[s].field);
        }
    }

    // Puts the rows in `order`: a permutation of every row, or the rows kept, in their order. In
    // place, so that a million rows are never held twice.
    void reorder(const std::vector<std::uint32_t>& order) {
        if (seekable_)
            permute(places_, tableCount_, order);
        else
            permute(rows_, 1, order);
    }

    // The bytes the rows take (not counting the values of rows that keep them).
    size_t bytesHeld() const {
        return places_.capacity() * sizeof(std::uint32_t) + rows_.capacity() * sizeof(Row) +
               groups_.bytesHeld();
    }

    // Every row in at once, sorted, with its groups.
    void setGroups(SortedRows groups) {
        groups_ = std::move(groups);
        feed_ = nullptr;
    }

    // Rows to come: `feed` adds at least one row in report order (with addInOrder), or answers false
    // when there are none left.
    void setFeed(std::function<bool()> feed, size_t groupLevels) {
        feed_ = std::move(feed);
        groups_.starts.assign(groupLevels, {});
        lastGroupKey_.clear();
        lastLevelEnds_.clear();
    }

    // A row that follows every row in: its group keys as bytes, `levelEnds[g]` of them up to level g.
    void addInOrder(const std::vector<std::int64_t>& places, std::string_view groupKey,
                    const std::vector<std::uint32_t>& levelEnds) {
        const int i = int(size());
        for (size_t g = 0; g < groups_.starts.size(); ++g) {
            const bool same = i > 0 && groupKey.substr(0, levelEnds[g]) ==
                                           std::string_view(lastGroupKey_).substr(0, lastLevelEnds_[g]);
            if (!same)
                groups_.starts[g].push_back(i);
        }
        lastGroupKey_.assign(groupKey);
        lastLevelEnds_ = levelEnds;
        add(places, Row{});
    }

    // Whether row `i` exists, reading rows up to it.
    bool has(size_t i) {
        while (i >= size() && feed_)
            if (!feed_())
                finish();
        return i < size();
    }
    // Every row, read to the end.
    size_t total() {
        while (feed_)
            if (!feed_())
                finish();
        return size();
    }

    bool startsGroup(size_t level, int i) const { return groups_.begin(level, i) == i; }
    bool endsGroup(size_t level, int i) { return !has(size_t(i) + 1) || startsGroup(level, i + 1); }
    int groupBegin(size_t level, int i) const { return groups_.begin(level, i); }
    int groupEnd(size_t level, int i) {
        for (;;) {
            const int next = groups_.next(level, i);
            if (next >= 0)
                return next;
            if (!feed_)
                return int(size());
            has(size());
        }
    }
    const SortedRows& groups() const { return groups_; }

    // Drops every row: the report reads them again.
    void clear() {
        places_.clear();
        rows_.clear();
        groups_ = {};
        feed_ = nullptr;
    }

private:
    // `items` in blocks of `width`, each block put where `order` says.
    template <typename T>
    static void permute(std::vector<T>& items, size_t width, const std::vector<std::uint32_t>& order) {
        const size_t rows = items.size() / width;
        if (order.size() < rows) {
            // The rows kept, in their order: each comes from at or after its new place.
            for (size_t k = 0; k < order.size(); ++k)
                if (order[k] != k)
                    std::move(items.begin() + std::ptrdiff_t(order[k] * width),
                              items.begin() + std::ptrdiff_t((order[k] + 1) * width),
                              items.begin() + std::ptrdiff_t(k * width));
            items.resize(order.size() * width);
            return;
        }
        // Each cycle of the permutation in turn, one block aside.
        std::vector<bool> done(rows);
        std::vector<T> aside(width);
        for (size_t start = 0; start < rows; ++start) {
            if (done[start])
                continue;
            std::move(items.begin() + std::ptrdiff_t(start * width),
                      items.begin() + std::ptrdiff_t((start + 1) * width), aside.begin());
            size_t at = start;
            for (;;) {
                done[at] = true;
                const size_t from = order[at];
                if (from == start) {
                    std::move(aside.begin(), aside.end(), items.begin() + std::ptrdiff_t(at * width));
                    break;
                }
                std::move(items.begin() + std::ptrdiff_t(from * width),
                          items.begin() + std::ptrdiff_t((from + 1) * width),
                          items.begin() + std::ptrdiff_t(at * width));
                at = from;
            }
        }
    }

    // No row follows: the open groups end here.
    void finish() { feed_ = nullptr; }

    Compiled& c_;
    size_t tableCount_;
    bool seekable_ = true;
    // A record's place in its table (a record number), kNone for a linked table without a match.
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> places_;  // tableCount_ per row
    std::vector<Row> rows_;
    SortedRows groups_;
    std::function<bool()> feed_;
    std::string lastGroupKey_;
    std::vector<std::uint32_t> lastLevelEnds_;
};

// A row of the sorted and grouped report, for group selections: Sum and Count run over its group.
class GroupedRow : public FormulaRow {
public:
    GroupedRow(Compiled& c, RowStore& store, const SortedRows& groups, int row, const Row& values,
               std::map<std::pair<const void*, int>, Value>& known, const std::atomic<bool>* cancel = nullptr)
        : c_(c),
          store_(store),
          groups_(groups),
          row_(row),
          context_(c, &values),
          known_(known),
          cancel_(cancel) {}
    Value field(int index) const override { return context_.field(index); }
    Value formulaField(int index) const override { return context_.formulaField(index); }
    Value summarize(const void* id, bool count, int level,
                    const std::function<Value(const FormulaRow&)>& value) const override {
        int begin = 0, end = int(store_.size());
        if (level >= 0) {
            begin = groups_.begin(size_t(level), row_);
            const int next = groups_.next(size_t(level), row_);
            end = next >= 0 ? next : end;
        }
        const auto key = std::make_pair(id, begin);
        if (const auto it = known_.find(key); it != known_.end())
            return it->second;
        double total = 0;
        Row other;
        for (int i = begin; i < end; ++i) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed))
                throw Cancelled{};
            store_.read(size_t(i), other);
            const Value v = value(RowContext(c_, &other));
            if (v.isNull() || v.isEmptyDate())
                continue;
            total += count ? 1 : v.number;
        }
        return known_[key] = Value::ofNumber(total);
    }

private:
    Compiled& c_;
    RowStore& store_;
    const SortedRows& groups_;
    int row_;
    RowContext context_;
    std::map<std::pair<const void*, int>, Value>& known_;
    const std::atomic<bool>* cancel_;
};

// Makes the report's rows from records of its first table: the selections, the join with the linked
// tables, and each row's sort and group keys as bytes.
class RowMaker {
public:
    // A row made, with its keys: the sort key's bytes end at `componentEnds[k]` after its k-th part
    // (the group keys, then the sort keys); `levelEnds[g]` of the group key's bytes hold levels 0 to g.
    struct Made {
        Row& row;
        const std::vector<std::int64_t>& places;
        std::string_view sortKey;
        const std::vector<size_t>& componentEnds;
        std::string_view groupKey;
        const std::vector<std::uint32_t>& levelEnds;
        // In a report of one group level, the number of the set of values its key read, the same for
        // rows whose values are the same (and so their group); -1 when not known.
        std::int64_t groupValues = -1;
    };

    // The linked tables are read whole, keyed by their link fields, when the first row is made by
    // make (or linkedSeekable is asked): on the thread that reads the rows, stopped by `cancel`. The
    // rows made hold what `groupConditions` read too, so that their Sum and Count add up as the rows
    // are made.
    RowMaker(Compiled& c, const std::vector<const Formula*>& selections,
             const std::vector<const Formula*>& groupConditions, const std::atomic<bool>* cancel)
        : c_(c), cancel_(cancel) {
        const size_t tableCount = c.tables.size();
        // Selections over the first table alone are tested before the rest of a record is read.
        for (const Formula* f : selections) {
            if (f->isEmpty())
                continue;
            const std::set<int> used = c.slotsOf(*f);
            const bool primaryOnly = std::all_of(used.begin(), used.end(),
                                                 [&](int s) { return c.slotList[size_t(s)].table == 0; });
            (primaryOnly ? early_ : late_).push_back(f);
            if (primaryOnly)
                earlySlots_.insert(used.begin(), used.end());
        }
        for (size_t g = 0; g < c.def.groups.size(); ++g)
            groupKeys.push_back(c.compile(c.def.groups[g].formula, QStringLiteral("Group %1").arg(g + 1)));
        for (const SortKey& k : c.def.sort)
            sortKeys.push_back(c.compile(k.formula, QStringLiteral("Sort key")));
        // A key is kept by the values of the fields it reads: the formula language has nothing whose
        // result depends on more than those (no record number, no date of the day, no total), so the
        // same values give the same key. One number, date or logical field alone is quicker read
        // than looked up.
        const auto cacheFor = [&](const Formula& f) {
            KeyCache cache;
            const std::set<int> used = c.slotsOf(f);
            cache.reads.assign(used.begin(), used.end());
            const auto bare = f.bareField();
            cache.on = !bare || f.type() == ValueType::String;
            return cache;
        };
        for (const Formula& f : groupKeys)
            keyCaches_.push_back(cacheFor(f));
        for (const Formula& f : sortKeys)
            keyCaches_.push_back(cacheFor(f));

        // Where the rows can be read again, only what the keys, the joins and the later selections
        // use is read now.
        const auto use = [&](const Formula& f) {
            const std::set<int> used = c.slotsOf(f);
            keySlots_.insert(used.begin(), used.end());
        };
        for (const Formula& f : groupKeys)
            use(f);
        for (const Formula& f : sortKeys)
            use(f);
        for (const Formula* f : late_)
            use(*f);
        for (const Formula* f : groupConditions)
            use(*f);
        for (size_t t = 1; t < tableCount; ++t)
            keySlots_.insert(c.tables[t].linkFromSlot);
        places_.assign(tableCount, -1);
        // The first table's slots in lists, not looked up in the sets for each of a million records.
        earlyList_.assign(earlySlots_.begin(), earlySlots_.end());
        for (size_t s = 0; s < c.slotList.size(); ++s)
            if (c.slotList[s].table == 0 && !earlySlots_.count(int(s)))
                (keySlots_.count(int(s)) ? keyList_ : restList_).push_back(int(s));
    }

    // Whether every linked table can go back to a record.
    bool linkedSeekable() {
        readLinkedTables();
        return linkedSeekable_;
    }

    // Whether the report's rows can be picked out by their first table's records alone (makeUnlinked)
    // and joined as they are laid out (makeLookingUp): there are linked tables, the sort and group keys
    // read the first table alone, and every linked table finds a record's links through an index of
    // its own. False once a look-up has failed.
    bool joinsLater() {
        if (!lookUpsKnown_) {
            lookUpsKnown_ = true;
            lookUps_ = c_.tables.size() > 1 && keysReadFirstTableOnly();
            for (size_t t = 1; t < c_.tables.size() && lookUps_; ++t) {
                triedLookUp_ = true;
                lookUps_ = c_.tables[t].reader->findByKey(c_.tables[t].linkFieldIndex, QString()).has_value();
                lookedUp_ = lookedUp_ || lookUps_;
            }
        }
        return lookUps_;
    }

    // Whether the sort and group keys read the first table alone.
    bool keysReadFirstTableOnly() const {
        const auto primaryOnly = [&](const Formula& f) {
            const std::set<int> used = c_.slotsOf(f);
            return std::all_of(used.begin(), used.end(),
                               [&](int s) { return c_.slotList[size_t(s)].table == 0; });
        };
        return std::all_of(groupKeys.begin(), groupKeys.end(), primaryOnly) &&
               std::all_of(sortKeys.begin(), sortKeys.end(), primaryOnly);
    }

    // The rows of `primary`'s current record, each handed to `out`; with `valuesToo` every value of
    // the first table is kept in the row, else only what the keys need.
    void make(TableReader& primary, bool valuesToo, const std::function<void(const Made&)>& out) {
        readLinkedTables();
        links_ = Links::Read;
        makeRows(primary, valuesToo, out);
    }

    // As make (only what the keys need), each linked table finding the record's links through its
    // index as the rows are made; throws SortInstead when one cannot (see joinsLater).
    void makeLookingUp(TableReader& primary, const std::function<void(const Made&)>& out) {
        links_ = Links::LookedUp;
        makeRows(primary, false, out);
    }

    // One row of `primary`'s current record, joined to nothing and unselected by what the linked
    // tables hold, with the keys of its rows (see joinsLater); handed to `out` when the selections of
    // the first table hold.
    void makeUnlinked(TableReader& primary, const std::function<void(const Made&)>& out) {
        links_ = Links::Left;
        makeRows(primary, false, out);
    }

    // The selections tested on a record of the first table before the rest of it is read.
    const std::vector<const Formula*>& earlySelections() const { return early_; }

    std::vector<Formula> groupKeys, sortKeys;

private:
    // A linked record: its place, and the values the keys, joins and later selections read (every
    // value, from a table that cannot go back to it; the rest are read again as the rows need them).
    struct Match {
        std::int64_t place = -1;
        std::vector<std::pair<size_t, Value>> values;
    };

    // How a row's linked records are found: among the linked tables read whole, through their
    // indexes, or not at all.
    enum class Links { Read, LookedUp, Left };

    void makeRows(TableReader& primary, bool valuesToo, const std::function<void(const Made&)>& out) {
        const size_t slotCount = c_.slotList.size();
        Row row{std::vector<Value>(slotCount)};
        for (const int s : earlyList_)
            row.values[size_t(s)] = primary.value(c_.slotList[size_t(s)].field);
        const RowContext ctx(c_, &row);
        if (!std::all_of(early_.begin(), early_.end(), [&](const Formula* f) { return f->holds(ctx); }))
            return;
        for (const int s : keyList_)
            row.values[size_t(s)] = primary.value(c_.slotList[size_t(s)].field);
        if (valuesToo)
            for (const int s : restList_)
                row.values[size_t(s)] = primary.value(c_.slotList[size_t(s)].field);
        places_[0] = primary.position();
        out_ = &out;
        valuesToo_ = valuesToo;
        join(row, 1);
        out_ = nullptr;
    }

    void readLinkedTables() {
        if (linksRead_)
            return;
        linksRead_ = true;
        const size_t slotCount = c_.slotList.size();
        byKey_.resize(c_.tables.size());
        for (size_t t = 1; t < c_.tables.size(); ++t) {
            Compiled::Table& table = c_.tables[t];
            // Look-ups leave the table on a record of theirs (one that found nothing may too).
            if (triedLookUp_ && !table.reader->restart() && lookedUp_)
                throw Error(QStringLiteral("Table %1 could not be read again.").arg(table.ref.file));
            while (table.reader->next()) {
                if (cancel_ && cancel_->load(std::memory_order_relaxed))
                    throw Cancelled{};
                const auto key = linkKey(table.reader->value(table.linkFieldIndex));
                if (!key)
                    continue;
                Match m;
                m.place = table.reader->position();
                linkedSeekable_ = linkedSeekable_ && m.place >= 0;
                for (size_t s = 0; s < slotCount; ++s)
                    if (c_.slotList[s].table == int(t) && (m.place < 0 || keySlots_.count(int(s))))
                        m.values.emplace_back(s, table.reader->value(c_.slotList[s].field));
                byKey_[t][*key].push_back(std::move(m));
            }
        }
    }

    // The values of a linked record left out of its match, read from the record again.
    void readRest(Row& row, size_t t, std::int64_t place) {
        TableReader& reader = *c_.tables[t].reader;
        reader.seek(place);
        for (size_t s = 0; s < c_.slotList.size(); ++s)
            if (c_.slotList[s].table == int(t) && !keySlots_.count(int(s)))
                row.values[s] = reader.value(c_.slotList[s].field);
    }

    // The records of linked table `t` whose link key is `key`, as readLinkedTables would have found
    // them, through the table's index.
    void lookUp(size_t t, const QString& key, std::vector<Match>& found) {
        Compiled::Table& table = c_.tables[t];
        TableReader& reader = *table.reader;
        triedLookUp_ = true;
        const auto places = reader.findByKey(table.linkFieldIndex, key);
        if (!places) {
            lookUps_ = false;
            throw SortInstead{true};
        }
        lookedUp_ = true;
        for (const std::int64_t place : *places) {
            reader.seek(place);
            if (linkKey(reader.value(table.linkFieldIndex)) != key)
                continue;
            Match m;
            m.place = place;
            for (size_t s = 0; s < c_.slotList.size(); ++s)
                if (c_.slotList[s].table == int(t) && keySlots_.count(int(s)))
                    m.values.emplace_back(s, reader.value(c_.slotList[s].field));
            found.push_back(std::move(m));
        }
    }

    // Each row of the join, in turn: the later selections, then its keys.
    void join(Row& row, size_t t) {
        if (t < c_.tables.size() && links_ == Links::Left) {
            std::fill(places_.begin() + std::ptrdiff_t(t), places_.end(), -1);
            t = c_.tables.size();
        }
        if (t < c_.tables.size()) {
            const auto key = linkKey(row.values[size_t(c_.tables[t].linkFromSlot)]);
            const std::vector<Match>* matches = nullptr;
            std::vector<Match> found;
            if (key && links_ == Links::LookedUp) {
                lookUp(t, *key, found);
                matches = &found;
            } else if (key) {
                const auto it = byKey_[t].find(*key);
                matches = it != byKey_[t].end() ? &it->second : nullptr;
            }
            if (!matches || matches->empty()) {
                places_[t] = -1;
                join(row, t + 1);
                return;
            }
            for (const Match& m : *matches) {
                Row copy = row;
                for (const auto& [s, v] : m.values)
                    copy.values[s] = v;
                if (valuesToo_ && m.place >= 0)
                    readRest(copy, t, m.place);
                places_[t] = m.place;
                join(copy, t + 1);
            }
            return;
        }
        const RowContext ctx(c_, &row);
        if (links_ != Links::Left &&
            !std::all_of(late_.begin(), late_.end(), [&](const Formula* f) { return f->holds(ctx); }))
            return;
        sortKey_.clear();
        groupKey_.clear();
        componentEnds_.clear();
        levelEnds_.clear();
        std::int64_t groupValues = -1;
        for (size_t k = 0; k < groupKeys.size(); ++k) {
            const std::int64_t values = appendKeys(k, groupKeys[k], ctx, row, false, true);
            groupValues = groupKeys.size() == 1 ? values : -1;
            componentEnds_.push_back(sortKey_.size());
            levelEnds_.push_back(std::uint32_t(groupKey_.size()));
        }
        for (size_t k = 0; k < sortKeys.size(); ++k) {
            appendKeys(groupKeys.size() + k, sortKeys[k], ctx, row, c_.def.sort[k].descending, false);
            componentEnds_.push_back(sortKey_.size());
        }
        (*out_)(Made{row, places_, sortKey_, componentEnds_, groupKey_, levelEnds_, groupValues});
    }

    // The bytes of the `k`-th key (group keys, then sort keys) of the row: worked out once for each
    // set of values the key reads, so that a million rows of a few technicians and priorities cost
    // a lookup each. A key that takes more values than are kept is worked out for each row once
    // they are. Returns the number of the row's set of values among those kept; -1 when not kept.
    std::int64_t appendKeys(size_t k, const Formula& f, const RowContext& ctx, const Row& row,
                            bool descending, bool group) {
        KeyCache& cache = keyCaches_[k];
        if (cache.on) {
            scratch_.clear();
            for (const int s : cache.reads)
                appendExact(scratch_, row.values[size_t(s)]);
            if (const auto known = cache.bytes.find(scratch_)) {
                ++cache.found;
                std::uint32_t header[2];  // the sort bytes' length, the values' number
                std::memcpy(header, known->data(), sizeof header);
                sortKey_.append(known->substr(sizeof header, header[0]));
                if (group)
                    groupKey_.append(known->substr(sizeof header + header[0]));
                return header[1];
            }
        }
        if (const auto hook = keyEvaluationHook.load(std::memory_order_relaxed))
            hook();
        const Value v = f.evaluate(ctx);
        const size_t sortFrom = sortKey_.size(), groupFrom = groupKey_.size();
        appendKey(sortKey_, v, true, descending);
        if (group)
            appendKey(groupKey_, v, false, false);
        if (!cache.on)
            return -1;
        // A key whose values have seldom come again by the time thousands are kept (an order's
        // number) is not kept either.
        const bool seldomAgain = cache.bytes.size() == kTrialKeys && cache.found < kTrialKeys;
        if (seldomAgain || cache.bytes.size() >= kCachedKeys || cache.bytes.bytesHeld() >= kCachedBytes) {
            // Too many values to keep: they would cost a lookup each and be worked out all the same.
            cache.on = false;
            cache.bytes = ByteMap();
            return -1;
        }
        const std::uint32_t header[2] = {std::uint32_t(sortKey_.size() - sortFrom),
                                         std::uint32_t(cache.bytes.size())};
        entry_.assign(reinterpret_cast<const char*>(header), sizeof header);
        entry_.append(sortKey_, sortFrom);
        entry_.append(groupKey_, groupFrom);
        cache.bytes.add(scratch_, entry_);
        return header[1];
    }

    struct KeyCache {
        std::vector<int> reads;  // the slots the key reads, through its formula fields too
        bool on = true;          // false: worked out for each row
        size_t found = 0;        // rows whose key was found kept
        // By the values read as bytes: the sort bytes' length and the values' number (4 bytes
        // each), the sort bytes, the group bytes.
        ByteMap bytes;
    };
    // Some megabytes for each key at most, however long its values.
    static constexpr size_t kCachedKeys = 65536;
    static constexpr size_t kTrialKeys = 32768;
    static constexpr size_t kCachedBytes = size_t(16) << 20;
    std::vector<KeyCache> keyCaches_;
    std::string scratch_, entry_;

    Compiled& c_;
    const std::atomic<bool>* cancel_;
    bool linksRead_ = false;
    bool linkedSeekable_ = true;
    bool lookUpsKnown_ = false, lookUps_ = false;
    bool triedLookUp_ = false;  // a linked table was asked for records by key
    bool lookedUp_ = false;     // and found some: it is read whole from its start
    Links links_ = Links::Read;
    bool valuesToo_ = false;
    std::vector<const Formula*> early_, late_;
    std::set<int> earlySlots_, keySlots_;
    // Of the first table: the slots read before the early selections, those read after them for
    // the keys, joins and later selections, and the rest.
    std::vector<int> earlyList_, keyList_, restList_;
    std::vector<std::unordered_map<QString, std::vector<Match>>> byKey_;
    std::vector<std::int64_t> places_;
    const std::function<void(const Made&)>* out_ = nullptr;
    std::string sortKey_, groupKey_;
    std::vector<size_t> componentEnds_;
    std::vector<std::uint32_t> levelEnds_;
};

// The sort and group keys of every row while the rows are read for a full sort, held compactly. A
// report's group keys take few values (a technician, a status): each group key is held once, with
// the sort bytes of its parts and where its levels end, and a row holds its number and the rest of
// its sort key. Rows sort by the rank of their group key's sort bytes, then by the rest; every key's
// bytes are prefix-free, so that is the order of their whole sort keys. Group keys that take many
// values are held row by row instead, with the whole sort keys. Sort keys of one length (numbers,
// dates) are held without their ends.
class SortKeys {
public:
    SortKeys(size_t groupLevels, std::int64_t records) : levels_(groupLevels) {
        if (records > 0 && levels_ > 0)
            rowGroup_.reserve(size_t(records));
        records_ = size_t(std::max<std::int64_t>(records, 0));
    }

    size_t size() const { return rows_; }

    void add(const RowMaker::Made& made) {
        if (spread_) {
            groupArena_.append(made.groupKey);
            groupAt_.push_back(mark(groupArena_));
            for (size_t g = 0; g < levels_; ++g)
                levelEnds_[g].push_back(made.levelEnds[g]);
            addRest(made.sortKey);
            ++rows_;
            return;
        }
        const size_t split = levels_ > 0 ? made.componentEnds[levels_ - 1] : 0;
        if (levels_ > 0) {
            scratch_.assign(made.groupKey);
            auto it = ids_.find(scratch_);
            if (it == ids_.end()) {
                if (distinct_.size() >= kFewGroups) {
                    spreadOut();
                    add(made);
                    return;
                }
                it = ids_.emplace(scratch_, std::uint32_t(distinct_.size())).first;
                distinct_.push_back({scratch_, std::string(made.sortKey.substr(0, split)), made.levelEnds});
            }
            rowGroup_.push_back(std::uint16_t(it->second));
        }
        addRest(made.sortKey.substr(split));
        ++rows_;
    }

    // Room for the rest of the rows, from the rows and bytes of the first `read` records of `records`:
    // a row for each record at least (more where a join makes more).
    void reserveFor(std::int64_t read, std::int64_t records) {
        sampleRead_ = size_t(read);
        sampleRows_ = rows_;
        sampleRecords_ = size_t(records);
        reserve();
    }

    // Once every row is in: the group keys' ranks in the order of their sort bytes.
    void rank() {
        if (spread_ || levels_ == 0)
            return;
        std::vector<std::uint32_t> ids(distinct_.size());
        std::iota(ids.begin(), ids.end(), 0u);
        std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
            return distinct_[a].sortBytes < distinct_[b].sortBytes;
        });
        rank_.assign(distinct_.size(), 0);
        for (size_t k = 1; k < ids.size(); ++k)
            rank_[ids[k]] = rank_[ids[k - 1]] +
                            (distinct_[ids[k]].sortBytes == distinct_[ids[k - 1]].sortBytes ? 0u : 1u);
    }

    bool less(std::uint32_t a, std::uint32_t b) const {
        if (!spread_ && levels_ > 0) {
            const std::uint32_t ra = rank_[rowGroup_[a]], rb = rank_[rowGroup_[b]];
            if (ra != rb)
                return ra < rb;
        }
        return rest(a) < rest(b);
    }

    // The rows are sorted: their sort bytes go.
    void dropSortBytes() {
        std::string().swap(rest_);
        std::vector<std::uint32_t>().swap(restEnds_);
    }

    // Row `i`'s group key up to level `g`.
    std::string_view groupPrefix(std::uint32_t i, size_t g) const {
        if (spread_)
            return std::string_view(groupArena_).substr(groupAt_[i], levelEnds_[g][i]);
        const Distinct& d = distinct_[rowGroup_[i]];
        return std::string_view(d.group).substr(0, d.levelEnds[g]);
    }

    size_t bytesHeld() const {
        size_t bytes = rest_.capacity() + groupArena_.capacity() +
                       4 * (restEnds_.capacity() + groupAt_.capacity() + rank_.capacity()) +
                       2 * rowGroup_.capacity();
        for (const auto& ends : levelEnds_)
            bytes += 4 * ends.capacity();
        for (const Distinct& d : distinct_)
            bytes += d.group.capacity() + d.sortBytes.capacity() + 4 * d.levelEnds.capacity() + 64;
        return bytes;
    }

private:
    static constexpr size_t kFewGroups = 4096;
    static constexpr size_t kUnknown = std::numeric_limits<size_t>::max();
    static constexpr size_t kVaried = kUnknown - 1;

    struct Distinct {
        std::string group, sortBytes;
        std::vector<std::uint32_t> levelEnds;
    };

    static std::uint32_t mark(const std::string& arena) {
        if (arena.size() > std::numeric_limits<std::uint32_t>::max())
            throw Error(QStringLiteral("The report's sort keys take more room than it can sort."));
        return std::uint32_t(arena.size());
    }

    void reserve() {
        if (width_ == kUnknown || sampleRead_ == 0)  // no row yet, or too early to tell
            return;
        const double expected = double(sampleRows_) * double(sampleRecords_) / double(sampleRead_);
        const size_t rows = std::max(sampleRecords_, size_t(expected * 1.1));
        const auto room = [&](const std::string& arena) {
            return size_t(double(arena.size()) / double(rows_) * expected * 1.2);
        };
        if (width_ != kVaried) {
            rest_.reserve(width_ * rows);
            return;
        }
        rest_.reserve(room(rest_));
        restEnds_.reserve(rows);
        if (spread_) {
            groupArena_.reserve(room(groupArena_));
            groupAt_.reserve(rows + 1);
            for (auto& ends : levelEnds_)
                ends.reserve(rows);
        }
    }

    std::string_view rest(std::uint32_t i) const {
        if (width_ != kVaried)
            return std::string_view(rest_).substr(size_t(i) * width_, width_);
        const std::uint32_t begin = i > 0 ? restEnds_[i - 1] : 0;
        return std::string_view(rest_).substr(begin, restEnds_[i] - begin);
    }

    void addRest(std::string_view bytes) {
        if (width_ == kUnknown)
            width_ = bytes.size();
        if (width_ != kVaried && bytes.size() != width_) {
            // Keys of another length: every row's end is held from here on.
            mark(rest_);
            restEnds_.reserve(std::max(records_, rows_ + 1));
            for (size_t k = 1; k <= rows_; ++k)
                restEnds_.push_back(std::uint32_t(k * width_));
            width_ = kVaried;
        }
        rest_.append(bytes);
        if (width_ == kVaried)
            restEnds_.push_back(mark(rest_));
    }

    // Too many group keys to hold once each: every row holds its own, and its whole sort key.
    void spreadOut() {
        std::string whole;
        std::vector<std::uint32_t> ends;
        ends.reserve(std::max(records_, rows_ + 1));
        groupAt_.reserve(std::max(records_, rows_) + 1);
        levelEnds_.assign(levels_, {});
        for (auto& levelEnds : levelEnds_)
            levelEnds.reserve(std::max(records_, rows_ + 1));
        groupAt_.push_back(0);
        for (std::uint32_t i = 0; i < rows_; ++i) {
            const Distinct& d = distinct_[rowGroup_[i]];
            whole.append(d.sortBytes).append(rest(i));
            ends.push_back(mark(whole));
            groupArena_.append(d.group);
            groupAt_.push_back(mark(groupArena_));
            for (size_t g = 0; g < levels_; ++g)
                levelEnds_[g].push_back(d.levelEnds[g]);
        }
        rest_ = std::move(whole);
        restEnds_ = std::move(ends);
        width_ = kVaried;
        spread_ = true;
        std::vector<std::uint16_t>().swap(rowGroup_);
        std::vector<Distinct>().swap(distinct_);
        std::unordered_map<std::string, std::uint32_t>().swap(ids_);
        reserve();
    }

    size_t levels_;
    size_t records_ = 0;
    size_t sampleRead_ = 0, sampleRows_ = 0, sampleRecords_ = 0;  // records read, rows made, records
    size_t rows_ = 0;
    bool spread_ = false;
    // Group keys held once each: a row's number in them, and their ranks once every row is in.
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<Distinct> distinct_;
    std::vector<std::uint16_t> rowGroup_;  // kFewGroups at most
    std::vector<std::uint32_t> rank_;
    std::string scratch_;
    // Group keys held row by row: the bytes, each row's first byte and where its levels end.
    std::string groupArena_;
    std::vector<std::uint32_t> groupAt_;
    std::vector<std::vector<std::uint32_t>> levelEnds_;
    // The rest of each row's sort key (its whole key when the group keys are held row by row), and
    // where each ends unless all are `width_` long.
    std::string rest_;
    std::vector<std::uint32_t> restEnds_;
    size_t width_ = kUnknown;
};

// What the group selections need of each row, kept as the rows are read for a sort, so that once they
// are sorted the groups are decided without their records being read again: what each row adds to
// each Sum and Count (a number a row for each; totals add up in the order of the sorted rows, as a
// pass over them would), and the record's own values the selections read besides, each set of them
// that occurs (a priority, a status) held once with its number for each row. Past kFewRecords such
// sets they are not held, and the rows are read again to be decided.
class RowTerms {
public:
    // `records`: room for that many rows (none where the rows are not added one by one).
    RowTerms(const Compiled& c, const std::vector<const Formula*>& conditions, std::int64_t records) : c_(c) {
        std::set<int> outer;
        for (const Formula* f : conditions) {
            for (Formula::Summary& s : f->summaries())
                terms_.push_back({std::move(s), {}, -1, -1, 0});
            std::vector<int> fields, formulaFields;
            f->slotsOutsideSummaries(fields, formulaFields);
            outer.insert(fields.begin(), fields.end());
            for (const int i : formulaFields) {
                const std::set<int> more = c.slotsOf(c.formulas[size_t(i)]);
                outer.insert(more.begin(), more.end());
            }
        }
        outer_.assign(outer.begin(), outer.end());
        const size_t rows = size_t(std::max<std::int64_t>(records, 0));
        for (Term& t : terms_)
            t.perRow.reserve(rows);
        if (!outer_.empty())
            recordOf_.reserve(rows);
    }

    void add(const Row& row) {
        contributions(row, added_);
        for (size_t k = 0; k < terms_.size(); ++k)
            terms_[k].perRow.push_back(added_[k]);
        if (outer_.empty() || tooVaried_)
            return;
        const std::uint32_t id = recordIdOf(row);
        if (!tooVaried_)
            recordOf_.push_back(id);
    }

    // What `row` adds to each Sum and Count, in `out`: NaN where it adds nothing (a Null or an
    // empty date).
    void contributions(const Row& row, std::vector<double>& out) {
        const RowContext ctx(c_, &row);
        out.resize(terms_.size());
        for (size_t k = 0; k < terms_.size(); ++k) {
            const Formula::Summary& summary = terms_[k].summary;
            // A field alone is looked at where it lies, not copied out through the formula.
            const Value& v =
                summary.field >= 0 ? row.values[size_t(summary.field)] : (computed_ = summary.value(ctx));
            out[k] = v.isNull() || v.isEmptyDate() ? kNothing : summary.count ? 1.0 : v.number;
        }
    }

    // The number of the set of record values the selections read of `row`, the same for rows whose
    // values are the same; 0 when they read none. Past kFewRecords sets none is held any more.
    std::uint32_t recordIdOf(const Row& row) {
        if (outer_.empty() || tooVaried_)
            return 0;
        scratch_.clear();
        for (const int s : outer_)
            appendExact(scratch_, row.values[size_t(s)]);
        auto it = recordIds_.find(scratch_);
        if (it == recordIds_.end()) {
            if (records_.size() >= kFewRecords) {
                tooVaried_ = true;
                std::unordered_map<std::string, std::uint32_t>().swap(recordIds_);
                std::vector<Row>().swap(records_);
                std::vector<std::uint32_t>().swap(recordOf_);
                return 0;
            }
            it = recordIds_.emplace(scratch_, std::uint32_t(records_.size())).first;
            Row held{std::vector<Value>(row.values.size())};
            for (const int s : outer_)
                held.values[size_t(s)] = row.values[size_t(s)];
            records_.push_back(std::move(held));
        }
        return it->second;
    }
    const Row& recordValues(std::uint32_t id) const { return records_[id]; }

    size_t termCount() const { return terms_.size(); }
    // The term of summary `id`.
    size_t termOf(const void* id) const {
        for (size_t k = 0; k < terms_.size(); ++k)
            if (terms_[k].summary.id == id)
                return k;
        throw Error(QStringLiteral("A group selection's total is missing."));
    }

    // Whether the selections read the record itself, and whether its values are held (else the rows
    // are read again).
    bool readsRecord() const { return !outer_.empty(); }
    bool holdsRecords() const { return !tooVaried_; }
    // Of the row `k`-th in the reading: the number of its record values, and the values.
    std::uint32_t recordId(std::uint32_t k) const { return recordOf_[k]; }
    const Row& record(std::uint32_t k) const { return records_[recordOf_[k]]; }

    // The total of summary `id` over the sorted rows [begin, end), `keyOf` giving each its number in
    // the reading.
    double total(const void* id, int begin, int end, const std::vector<std::uint32_t>& keyOf) {
        Term& t = term(id);
        if (t.begin != begin || t.end != end) {
            double sum = 0;
            for (int i = begin; i < end; ++i) {
                const double v = t.perRow[keyOf[size_t(i)]];
                if (!std::isnan(v))
                    sum += v;
            }
            t.begin = begin;
            t.end = end;
            t.known = sum;
        }
        return t.known;
    }

    size_t bytesHeld() const {
        size_t bytes = recordOf_.capacity() * sizeof(std::uint32_t) + records_.size() * 64;
        for (const Term& t : terms_)
            bytes += t.perRow.capacity() * sizeof(double);
        return bytes;
    }

private:
    // A row that adds nothing: its value is Null or an empty date.
    static constexpr double kNothing = std::numeric_limits<double>::quiet_NaN();
    static constexpr size_t kFewRecords = 4096;

    struct Term {
        Formula::Summary summary;
        std::vector<double> perRow;  // by the row's number in the reading
        int begin, end;              // the rows of the last total asked for
        double known;
    };

    Term& term(const void* id) { return terms_[termOf(id)]; }

    const Compiled& c_;
    std::vector<Term> terms_;
    std::vector<int> outer_;  // the slots read outside Sum and Count
    bool tooVaried_ = false;
    std::unordered_map<std::string, std::uint32_t> recordIds_;
    std::vector<Row> records_;
    std::vector<std::uint32_t> recordOf_;  // by the row's number in the reading
    std::string scratch_;
    Value computed_;
    std::vector<double> added_;
};

// A row of the sorted rows while the group selections are decided: Sum and Count are its groups'
// totals, from what each row added as it was read. Its own values are there only when a selection
// reads the record itself.
class TotalledRow : public FormulaRow {
public:
    TotalledRow(const Compiled& c, const Row* values, const SortedRows& groups, int row, int rows,
                RowTerms& terms, const std::vector<std::uint32_t>& keyOf)
        : context_(c, values), groups_(groups), row_(row), rows_(rows), terms_(terms), keyOf_(keyOf) {}
    Value field(int index) const override { return context_.field(index); }
    Value formulaField(int index) const override { return context_.formulaField(index); }
    Value summarize(const void* id, bool, int level,
                    const std::function<Value(const FormulaRow&)>&) const override {
        int begin = 0, end = rows_;
        if (level >= 0) {
            begin = groups_.begin(size_t(level), row_);
            const int next = groups_.next(size_t(level), row_);
            end = next >= 0 ? next : end;
        }
        return Value::ofNumber(terms_.total(id, begin, end, keyOf_));
    }

private:
    RowContext context_;
    const SortedRows& groups_;
    int row_, rows_;
    RowTerms& terms_;
    const std::vector<std::uint32_t>& keyOf_;
};

// Reads every record, joins, selects and sorts the rows; keeps their places (or values) in `store` in
// report order with their groups. `groupConditions`: selections that use Sum or Count; a row stays
// when they hold for its group. `bytesPerRow`: the most the rows and their keys held for each row.
void loadSortedRows(Compiled& c, RowMaker& maker, const std::vector<const Formula*>& groupConditions,
                    RowStore& store, const std::atomic<bool>* cancel, double& bytesPerRow) {
    TableReader& primary = *c.tables[0].reader;
    // Room for the rows is made once, from the table's length (and the keys' length in the first
    // records), not by doubling as they come: at a million rows doubling would hold half as much
    // again unused.
    const std::int64_t records = std::max<std::int64_t>(primary.recordCount(), 0);
    SortKeys keys(maker.groupKeys.size(), records);
    RowTerms terms(c, groupConditions, records);
    constexpr std::int64_t kSampled = 1000;
    std::int64_t read = 0;
    bool decided = false;
    while (primary.next()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw Cancelled{};
        if (!decided) {
            decided = true;
            store.setSeekable(maker.linkedSeekable() && primary.position() >= 0);
            if (store.seekable() && records > 0)
                store.reserve(size_t(records));
        }
        if (++read == kSampled && records > read) {
            keys.reserveFor(read, records);
            // A join that makes several rows of a record: room for as many more.
            const size_t made = store.size();
            if (store.seekable() && made > size_t(read))
                store.reserve(size_t(double(made) / double(read) * double(records) * 1.1));
        }
        maker.make(primary, !store.seekable(), [&](const RowMaker::Made& made) {
            keys.add(made);
            terms.add(made.row);
            store.add(made.places, std::move(made.row));
        });
    }

    const size_t n = store.size();
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw Error(QStringLiteral("The report has more rows than it can sort."));
    keys.rank();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    const auto perRow = [n](size_t bytes) { return n > 0 ? double(bytes) / double(n) : 0.0; };
    bytesPerRow = std::max(
        bytesPerRow, perRow(keys.bytesHeld() + store.bytesHeld() + terms.bytesHeld() + 4 * order.capacity()));
    // A window closed meanwhile does not wait for a million rows to be sorted.
    std::uint32_t compared = 0;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (cancel && ++compared % 65536 == 0 && cancel->load(std::memory_order_relaxed))
            throw Cancelled{};
        return keys.less(a, b);
    });
    keys.dropSortBytes();
    store.reorder(order);

    // For each level, the range of rows of the group each row belongs to; `order` gives each row's
    // place among the keys.
    const size_t groupCount = maker.groupKeys.size();
    const auto findGroups = [&](const std::vector<std::uint32_t>& keyOf) {
        SortedRows found;
        const size_t rows = keyOf.size();
        found.starts.assign(groupCount, {});
        for (size_t g = 0; g < groupCount; ++g)
            for (size_t i = 0; i < rows; ++i)
                if (i == 0 || keys.groupPrefix(keyOf[i], g) != keys.groupPrefix(keyOf[i - 1], g))
                    found.starts[g].push_back(int(i));
        return found;
    };
    SortedRows sorted = findGroups(order);
    if (!groupConditions.empty()) {
        // A selection gives the same for every row of an innermost group whose record values it reads
        // are the same: it is decided once for each such set in each group, from the totals alone.
        const bool readsRecord = terms.readsRecord();
        const bool rereads = readsRecord && !terms.holdsRecords();
        const std::vector<int> noLevels;
        const std::vector<int>& innermost = groupCount > 0 ? sorted.starts[groupCount - 1] : noLevels;
        size_t nextGroup = 0;
        bool keep = false;
        std::unordered_map<std::uint32_t, bool> decided;  // in the group, by the record's values
        // The rows kept and their places among the keys, once a row is dropped (until then every row).
        std::vector<std::uint32_t> kept, keptKeys;
        bool dropped = false;
        Row row;
        const auto holds = [&](const Row* values, size_t i) {
            const TotalledRow totalled(c, values, sorted, int(i), int(n), terms, order);
            return std::all_of(groupConditions.begin(), groupConditions.end(),
                               [&](const Formula* f) { return f->holds(totalled); });
        };
        for (size_t i = 0; i < n; ++i) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw Cancelled{};
            const bool startsGroup = nextGroup < innermost.size() && size_t(innermost[nextGroup]) == i;
            nextGroup += startsGroup ? 1 : 0;
            // A new map rather than clear(), which would go through every bucket a large group made.
            if (startsGroup && !decided.empty())
                std::unordered_map<std::uint32_t, bool>().swap(decided);
            if (rereads) {
                store.read(i, row);
                keep = holds(&row, i);
            } else if (readsRecord) {
                const auto known = decided.find(terms.recordId(order[i]));
                keep = known != decided.end()
                           ? known->second
                           : (decided[terms.recordId(order[i])] = holds(&terms.record(order[i]), i));
            } else if (i == 0 || startsGroup) {
                keep = holds(nullptr, i);
            }
            if (!keep && !dropped) {
                dropped = true;
                kept.resize(i);
                std::iota(kept.begin(), kept.end(), 0u);
                keptKeys.assign(order.begin(), order.begin() + std::ptrdiff_t(i));
            } else if (keep && dropped) {
                kept.push_back(std::uint32_t(i));
                keptKeys.push_back(order[i]);
            }
        }
        if (dropped) {
            store.reorder(kept);
            sorted = findGroups(keptKeys);  // the groups left, and their totals, are those of the rows kept
        }
    }
    const size_t groupBytes = sorted.bytesHeld();
    bytesPerRow = std::max(bytesPerRow, perRow(keys.bytesHeld() + store.bytesHeld() + terms.bytesHeld() +
                                               4 * order.capacity() + groupBytes));
    store.setGroups(std::move(sorted));
}

// The first `limit` rows of the report's order, picked out in one reading of every record, for a
// report whose order no index gives: the first pages cost one pass over the table and `limit` rows
// held, not every row kept and sorted. Rows of one key keep the order they were read in, as the
// full sort's stable sort keeps them, so these are the first rows of the full sort. They go into
// `store` with their groups; asked for a row past them, the store throws SortInstead (the report
// then sorts every row), unless they are every row of the report. False, having read nothing, when
// the rows could not be read again that way (a table that cannot go back to a record or start again).
//
// Where the rows can be joined later (RowMaker::joinsLater), the first records of the first table
// are picked out alone and each is joined to its linked records as the layout reaches it: the linked
// tables are not read, and the first pages cost the records of the first table and the links of
// their own rows. A record's rows have its keys and follow one another in the order of the links,
// so these are the same rows in the same order.
bool loadFirstRows(Compiled& c, RowMaker& maker, RowStore& store, size_t limit,
                   const std::atomic<bool>* cancel) {
    TableReader& primary = *c.tables[0].reader;
    const bool later = maker.joinsLater();
    if (!(later || maker.linkedSeekable()) || !primary.restart())
        return false;
    struct Kept {
        std::string sortKey;
        std::uint64_t read = 0;  // the row's place in the order of reading
        std::vector<std::int64_t> places;
        std::string groupKey;
        std::vector<std::uint32_t> levelEnds;
    };
    const auto before = [](const Kept& a, const Kept& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.read < b.read;
    };
    // A heap whose top is the last of the rows kept: a row goes in only when it comes before it.
    std::vector<Kept> kept;
    kept.reserve(limit + 1);
    std::uint64_t rows = 0;
    bool decided = false;
    while (primary.next()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw Cancelled{};
        if (!decided) {
            decided = true;
            if (primary.position() < 0) {
                if (!primary.restart())
                    throw Error(
                        QStringLiteral("Table %1 could not be read again.").arg(c.tables[0].ref.file));
                return false;
            }
        }
        const auto keep = [&](const RowMaker::Made& made) {
            const std::uint64_t read = rows++;
            // A later row of the same keys comes after every row kept: it is read after them.
            if (kept.size() >= limit && made.sortKey >= std::string_view(kept.front().sortKey))
                return;
            if (kept.size() >= limit) {
                std::pop_heap(kept.begin(), kept.end(), before);
                kept.pop_back();
            }
            kept.push_back(
                {std::string(made.sortKey), read, made.places, std::string(made.groupKey), made.levelEnds});
            std::push_heap(kept.begin(), kept.end(), before);
        };
        if (later)
            maker.makeUnlinked(primary, keep);
        else
            maker.make(primary, false, keep);
    }
    std::sort_heap(kept.begin(), kept.end(), before);
    const bool whole = rows <= limit;
    store.setSeekable(true);
    if (later) {
        std::vector<std::int64_t> records;
        records.reserve(kept.size());
        for (const Kept& k : kept)
            records.push_back(k.places[0]);
        store.setFeed(
            [&c, &maker, &store, records = std::move(records), next = size_t(0), whole]() mutable -> bool {
                TableReader& first = *c.tables[0].reader;
                const size_t before = store.size();
                while (next < records.size()) {
                    first.seek(records[next++]);
                    maker.makeLookingUp(first, [&](const RowMaker::Made& made) {
                        store.addInOrder(made.places, made.groupKey, made.levelEnds);
                    });
                    if (store.size() > before)
                        return true;
                }
                if (whole)
                    return false;
                throw SortInstead{};
            },
            maker.groupKeys.size());
        return true;
    }
    store.setFeed(
        [whole]() -> bool {
            if (whole)
                return false;
            throw SortInstead{};
        },
        maker.groupKeys.size());
    for (const Kept& k : kept)
        store.addInOrder(k.places, k.groupKey, k.levelEnds);
    return true;
}

// The first rows of the report's order for a report whose group selection sums or counts over groups
// no index gives in order, picked out in one reading as loadFirstRows picks them: each group's totals
// add up as its records are read, and each of the first groups in the report's order (as many as
// kHeldRows allows) keeps its own first `limit` rows; once the reading is over the groups are decided
// and their first rows kept go into `store` in the report's order, up to the first group kept whose
// rows are not all held, or `limit` rows. Asked for a row past them, the store throws SortInstead.
// False when the rows cannot be had this way: a table that cannot go back to a record, record
// values too varied to be held once each, or groups of keys that sort alike (texts that differ in
// case only); the table is then read from its start again.
bool loadFirstGroupedRows(Compiled& c, RowMaker& maker, const std::vector<const Formula*>& conditions,
                          RowStore& store, size_t limit, const std::atomic<bool>* cancel) {
    TableReader& primary = *c.tables[0].reader;
    if (!maker.linkedSeekable() || !primary.restart())
        return false;
    const auto giveUp = [&] {
        if (!primary.restart())
            throw Error(QStringLiteral("Table %1 could not be read again.").arg(c.tables[0].ref.file));
        return false;
    };
    struct Kept {
        std::string rest;        // the sort key after the group keys
        std::uint64_t read = 0;  // the row's place in the order of reading
        std::vector<std::int64_t> places;
        std::uint32_t record = 0;  // its record values' number
    };
    const auto before = [](const Kept& a, const Kept& b) {
        return a.rest != b.rest ? a.rest < b.rest : a.read < b.read;
    };
    struct Group {
        std::string key, sortBytes;
        std::vector<std::uint32_t> levelEnds;
        std::vector<Kept> first;  // a heap whose top is the last of its first rows
        bool more = false;        // it has rows past them
    };
    // Each group's first rows held at once, at most (some megabytes): those of the first groups in
    // the report's order (among the groups read so far), the totals of every group.
    constexpr size_t kHeldRows = 200000;
    const size_t heldGroups = std::max<size_t>(1, kHeldRows / std::max<size_t>(limit, 1));
    std::set<std::pair<std::string, size_t>> firstGroups;  // by their sort bytes
    const size_t levels = maker.groupKeys.size();
    RowTerms terms(c, conditions, 0);
    ByteMap ids;  // the groups' numbers, by their keys
    // The groups' numbers plus 1 by the number of the values their key read, 0 where not known yet:
    // a row's group found without its key's bytes being looked up again.
    std::vector<std::uint32_t> groupOfValues;
    std::vector<Group> groups;
    // What a row adds to for each group, apart from the groups themselves so that a million rows
    // touch a few bytes each: the totals (by group, then term), and whether the group's first rows
    // are held (it is among the first groups so far).
    const size_t termCount = terms.termCount();
    std::vector<double> totals;
    std::vector<bool> isHeld;
    std::vector<double> added;
    std::uint64_t rows = 0;
    size_t held = 0;
    bool fits = true;
    bool decided = false;
    while (fits && primary.next()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw Cancelled{};
        if (!decided) {
            decided = true;
            if (primary.position() < 0)
                return giveUp();
        }
        maker.make(primary, false, [&](const RowMaker::Made& made) {
            if (!fits)
                return;
            const size_t split = levels > 0 ? made.componentEnds[levels - 1] : 0;
            size_t id = groups.size();
            std::uint32_t* byValues = nullptr;
            if (made.groupValues >= 0) {
                if (size_t(made.groupValues) >= groupOfValues.size())
                    groupOfValues.resize(size_t(made.groupValues) + 1, 0);
                byValues = &groupOfValues[size_t(made.groupValues)];
            }
            if (byValues && *byValues > 0) {
                id = *byValues - 1;
            } else if (const auto known = ids.find(made.groupKey)) {
                std::memcpy(&id, known->data(), sizeof id);
            } else {
                ids.add(made.groupKey, std::string_view(reinterpret_cast<const char*>(&id), sizeof id));
                groups.push_back({std::string(made.groupKey),
                                  std::string(made.sortKey.substr(0, split)),
                                  made.levelEnds,
                                  {},
                                  false});
                totals.resize(totals.size() + termCount, 0.0);
                isHeld.push_back(false);
                Group& fresh = groups.back();
                const bool first =
                    firstGroups.size() < heldGroups || fresh.sortBytes < firstGroups.rbegin()->first;
                if (first && firstGroups.size() >= heldGroups) {
                    // The last of the first groups is no longer among them.
                    Group& last = groups[firstGroups.rbegin()->second];
                    held -= last.first.size();
                    std::vector<Kept>().swap(last.first);
                    isHeld[firstGroups.rbegin()->second] = false;
                    firstGroups.erase(std::prev(firstGroups.end()));
                }
                if (first) {
                    isHeld[groups.size() - 1] = true;
                    firstGroups.emplace(fresh.sortBytes, groups.size() - 1);
                }
            }
            if (byValues)
                *byValues = std::uint32_t(id + 1);
            terms.contributions(made.row, added);
            double* const total = totals.data() + id * termCount;
            for (size_t k = 0; k < added.size(); ++k)
                if (!std::isnan(added[k]))
                    total[k] += added[k];
            const std::uint64_t read = rows++;
            if (!isHeld[id])
                return;
            Group& g = groups[id];
            const std::uint32_t record = terms.recordIdOf(made.row);
            const std::string_view rest = made.sortKey.substr(split);
            if (g.first.size() >= limit) {
                g.more = true;
                // A later row of the same keys comes after every row held: it is read after them.
                if (rest >= std::string_view(g.first.front().rest))
                    return;
                std::pop_heap(g.first.begin(), g.first.end(), before);
                g.first.pop_back();
                --held;
            }
            g.first.push_back({std::string(rest), read, made.places, record});
            std::push_heap(g.first.begin(), g.first.end(), before);
            fits = ++held <= kHeldRows && (!terms.readsRecord() || terms.holdsRecords());
        });
    }
    if (!fits)
        return giveUp();

    // The groups in the report's order; each level's groups must each be one run of them.
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return groups[a].sortBytes < groups[b].sortBytes; });
    for (size_t k = 1; k < order.size(); ++k)
        if (groups[order[k]].sortBytes == groups[order[k - 1]].sortBytes)
            return giveUp();
    // runs[L][k]: the first and the end of the run of groups at level L that the k-th is in.
    const auto prefix = [&](size_t k, size_t level) {
        const Group& g = groups[order[k]];
        return std::string_view(g.key).substr(0, g.levelEnds[level]);
    };
    std::vector<std::vector<std::pair<size_t, size_t>>> runs(
        levels, std::vector<std::pair<size_t, size_t>>(order.size()));
    for (size_t level = 0; level < levels; ++level) {
        std::set<std::string_view> seen;
        for (size_t k = 0, from = 0; k <= order.size(); ++k) {
            if (k < order.size() && k > from && prefix(k, level) == prefix(from, level))
                continue;
            if (k > from) {
                if (!seen.insert(prefix(from, level)).second)
                    return giveUp();
                for (size_t j = from; j < k; ++j)
                    runs[level][j] = {from, k};
            }
            from = k;
        }
    }
    // A group's row: Sum and Count are the totals of its runs of groups.
    class Totalled : public FormulaRow {
    public:
        Totalled(const Compiled& c, const Row* values, RowTerms& terms, const std::vector<double>& totals,
                 const std::vector<size_t>& order,
                 const std::vector<std::vector<std::pair<size_t, size_t>>>& runs, size_t at)
            : context_(c, values), terms_(terms), totals_(totals), order_(order), runs_(runs), at_(at) {}
        Value field(int index) const override { return context_.field(index); }
        Value formulaField(int index) const override { return context_.formulaField(index); }
        Value summarize(const void* id, bool, int level,
                        const std::function<Value(const FormulaRow&)>&) const override {
            const size_t term = terms_.termOf(id);
            const auto [from, to] =
                level >= 0 ? runs_[size_t(level)][at_] : std::pair<size_t, size_t>{0, order_.size()};
            double total = 0;
            for (size_t k = from; k < to; ++k)
                total += totals_[order_[k] * terms_.termCount() + term];
            return Value::ofNumber(total);
        }

    private:
        RowContext context_;
        RowTerms& terms_;
        const std::vector<double>& totals_;  // by group, then term
        const std::vector<size_t>& order_;
        const std::vector<std::vector<std::pair<size_t, size_t>>>& runs_;
        size_t at_;
    };

    std::vector<std::pair<const Kept*, const Group*>> kept;
    bool whole = true;
    for (size_t k = 0; k < order.size(); ++k) {
        if (kept.size() >= limit) {
            whole = false;
            break;
        }
        Group& g = groups[order[k]];
        const auto holds = [&](const Row* values) {
            const Totalled totalled(c, values, terms, totals, order, runs, k);
            return std::all_of(conditions.begin(), conditions.end(),
                               [&](const Formula* f) { return f->holds(totalled); });
        };
        if (!isHeld[order[k]]) {
            // Its rows were not held: nothing past it is known, unless the selections drop it whole.
            if (!terms.readsRecord() && !holds(nullptr))
                continue;
            whole = false;
            break;
        }
        std::sort_heap(g.first.begin(), g.first.end(), before);
        std::map<std::uint32_t, bool> keeps;  // by the record values
        for (const Kept& row : g.first) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw Cancelled{};
            auto known = keeps.find(row.record);
            if (known == keeps.end())
                known = keeps
                            .emplace(row.record,
                                     holds(terms.readsRecord() ? &terms.recordValues(row.record) : nullptr))
                            .first;
            if (known->second)
                kept.emplace_back(&row, &g);
        }
        if (g.more) {
            whole = false;
            break;
        }
    }
    store.setSeekable(true);
    store.setFeed(
        [whole]() -> bool {
            if (whole)
                return false;
            throw SortInstead{};
        },
        levels);
    for (const auto& [row, group] : kept)
        store.addInOrder(row->places, group->key, group->levelEnds);
    return true;
}

// Rows read in report order from an index of the first table, as the layout reaches them, so that the
// first page costs the records of its rows rather than the whole table.
//
// The report's order is its group keys, then its sort keys. Leading keys that can give only a few
// values (an if choosing between literals, such as an Open or Closed status) split the report into
// parts, one per value in order, each a walk over the table that keeps the records of that value.
// The next key, a number or date field of the first table alone, is walked by the table's index on
// that field; the rows of one value of it (and of the later keys) are sorted among themselves by the
// rest of their keys and then by record, which is the order a full sort of the records gives.
//
// Group selections that sum or count over groups (`groupConditions`) are decided a group at a time:
// the rows of the outermost group they sum over are held until the group ends, then its rows that
// the selections keep go on, so that page 1 costs the groups up to it, not the table.
class OrderedFeed {
public:
    // Null when the report's order cannot be read this way (or the table has no index for it).
    static std::unique_ptr<OrderedFeed> make(Compiled& c, RowMaker& maker, RowSource& source,
                                             const std::vector<const Formula*>& groupConditions,
                                             const std::atomic<bool>* cancel) {
        if (!maker.keysReadFirstTableOnly())
            return nullptr;
        // Each record walked is joined to its links through their tables' indexes where they can.
        const bool lookUp = maker.joinsLater();
        if (!lookUp && !maker.linkedSeekable())
            return nullptr;
        // A sum over the whole report needs every row before any is kept.
        size_t gateLevel = maker.groupKeys.size();
        for (const Formula* f : groupConditions)
            for (const int level : f->summaryLevels()) {
                if (level < 0)
                    return nullptr;
                gateLevel = std::min(gateLevel, size_t(level));
            }
        struct Component {
            const Formula* formula;
            bool descending;
        };
        std::vector<Component> components;
        for (const Formula& f : maker.groupKeys)
            components.push_back({&f, false});
        for (size_t k = 0; k < maker.sortKeys.size(); ++k)
            components.push_back({&maker.sortKeys[k], c.def.sort[k].descending});

        auto feed = std::unique_ptr<OrderedFeed>(new OrderedFeed(c, maker, cancel));
        feed->lookUp_ = lookUp;
        feed->groupConditions_ = groupConditions;
        feed->gateLevel_ = gateLevel;
        // The leading keys of few values, and every combination of their values, in order.
        std::vector<std::string> parts{std::string()};
        size_t k = 0;
        for (; k < components.size(); ++k) {
            const auto values = components[k].formula->outcomes();
            if (!values)
                break;
            std::vector<std::string> longer;
            for (const std::string& part : parts)
                for (const Value& v : *values) {
                    std::string key = part;
                    appendKey(key, v, true, components[k].descending);
                    longer.push_back(std::move(key));
                }
            std::sort(longer.begin(), longer.end());
            longer.erase(std::unique(longer.begin(), longer.end()), longer.end());
            if (longer.size() > kMaxParts)
                return nullptr;
            parts = std::move(longer);
            feed->choices_.push_back(components[k].formula);
            feed->choiceDescending_.push_back(components[k].descending);
        }
        feed->parts_ = std::move(parts);
        int walkField = -1;
        bool walkDescending = false;
        if (k < components.size()) {
            const std::optional<int> slot = components[k].formula->bareField();
            if (!slot)
                return nullptr;
            const Slot& s = c.slotList[size_t(*slot)];
            const ValueType type = components[k].formula->type();
            if (s.table != 0 || (type != ValueType::Number && type != ValueType::Date))
                return nullptr;
            walkField = s.field;
            walkDescending = components[k].descending;
            feed->runKeyParts_ = k + 1;
            // A selection that bounds the walked field (a date range, one number, no empty date)
            // leaves the walk within those keys.
            for (const Formula* f : maker.earlySelections()) {
                const auto bounds = f->boundsOf(*slot);
                if (!bounds)
                    continue;
                KeyRange& range = feed->walkRange_;
                if (bounds->first.type == type &&
                    (!range.low || compareForSort(bounds->first, *range.low) > 0))
                    range.low = bounds->first;
                if (bounds->second.type == type &&
                    (!range.high || compareForSort(bounds->second, *range.high) < 0))
                    range.high = bounds->second;
            }
        }
        for (const Formula* f : feed->choices_) {
            const std::set<int> used = c.slotsOf(*f);
            feed->choiceSlots_.insert(used.begin(), used.end());
        }
        try {
            feed->walk_ = source.openTable(c.tables[0].ref.file);
        } catch (const Error&) {
            return nullptr;
        }
        if (!feed->walk_->restart(walkField, walkDescending, feed->walkRange_))
            return nullptr;
        feed->walkField_ = walkField;
        feed->walkDescending_ = walkDescending;
        feed->walkLimit_ = std::max<std::int64_t>(kWalkFloor, feed->walk_->recordCount() / kWalkShare);
        return feed;
    }

    // Adds the next rows to `store`; false when there are none left.
    bool pull(RowStore& store) {
        while (part_ < parts_.size()) {
            if (!started_) {
                started_ = true;
                if (part_ > 0 && !walk_->restart(walkField_, walkDescending_, walkRange_))
                    throw SortInstead{};
            }
            bool more = false;
            try {
                more = walk_->next();
            } catch (const Error&) {
                throw SortInstead{};
            }
            if (!more) {
                flush(store);
                ++part_;
                started_ = false;
                if (store.size() > before_)
                    return markPulled(store);
                continue;
            }
            if (cancel_ && cancel_->load(std::memory_order_relaxed))
                throw Cancelled{};
            if (walk_->position() < 0 || ++walked_ > walkLimit_)
                throw SortInstead{};
            if (!inPart())
                continue;
            const auto take = [&](const RowMaker::Made& made) { this->take(store, made); };
            if (lookUp_)
                maker_.makeLookingUp(*walk_, take);
            else
                maker_.make(*walk_, false, take);
            if (store.size() > before_)
                return markPulled(store);
        }
        if (!gated_.empty()) {
            decide(store);
            if (store.size() > before_)
                return markPulled(store);
        }
        return false;
    }

private:
    struct Pending {
        std::vector<std::int64_t> places;
        std::string sortKey, groupKey;
        std::vector<std::uint32_t> levelEnds;
    };

    static constexpr size_t kMaxParts = 64;
    // A step of the walk costs a few times a record of a plain reading, so the walk serves the first
    // pages only: past this many records (a fiftieth of the table, at least ten thousand) reading the
    // table whole and sorting costs less than going on.
    static constexpr std::int64_t kWalkFloor = 10000;
    static constexpr std::int64_t kWalkShare = 50;

    OrderedFeed(Compiled& c, RowMaker& maker, const std::atomic<bool>* cancel)
        : c_(c), maker_(maker), cancel_(cancel) {}

    bool markPulled(RowStore& store) {
        before_ = store.size();
        return true;
    }

    // Whether the walk's record gives the leading keys of the part being read.
    bool inPart() {
        if (choices_.empty())
            return true;
        Row row{std::vector<Value>(c_.slotList.size())};
        for (int s : choiceSlots_)
            row.values[size_t(s)] = walk_->value(c_.slotList[size_t(s)].field);
        const RowContext ctx(c_, &row);
        key_.clear();
        for (size_t i = 0; i < choices_.size(); ++i)
            appendKey(key_, choices_[i]->evaluate(ctx), true, choiceDescending_[i]);
        return key_ == parts_[part_];
    }

    void take(RowStore& store, const RowMaker::Made& made) {
        const std::string_view runKey =
            runKeyParts_ ? made.sortKey.substr(0, made.componentEnds[runKeyParts_ - 1]) : std::string_view();
        if (!run_.empty() && runKey != runKey_) {
            if (runKey < std::string_view(runKey_))
                throw SortInstead{};
            flush(store);
        }
        if (run_.empty())
            runKey_.assign(runKey);
        run_.push_back({made.places, std::string(made.sortKey), std::string(made.groupKey), made.levelEnds});
        // Without a walked key every row of a part has the same keys: it goes in as read.
        if (!runKeyParts_)
            flush(store);
    }

    // The rows of one walked key, by the rest of their keys and then by record.
    void flush(RowStore& store) {
        std::stable_sort(run_.begin(), run_.end(), [](const Pending& a, const Pending& b) {
            if (a.sortKey != b.sortKey)
                return a.sortKey < b.sortKey;
            return a.places[0] < b.places[0];
        });
        for (Pending& p : run_)
            put(store, std::move(p));
        run_.clear();
    }

    // A row in report order: into the store, or held with its group until the group is decided.
    void put(RowStore& store, Pending&& p) {
        if (groupConditions_.empty()) {
            store.addInOrder(p.places, p.groupKey, p.levelEnds);
            return;
        }
        const auto gateKey = [&](const Pending& row) {
            return std::string_view(row.groupKey).substr(0, row.levelEnds[gateLevel_]);
        };
        if (!gated_.empty() && gateKey(gated_.front()) != gateKey(p))
            decide(store);
        gated_.push_back(std::move(p));
    }

    // The group held is whole: its rows for which the group selections hold go into the store.
    void decide(RowStore& store) {
        RowStore group(c_);
        group.setFeed([] { return false; }, maker_.groupKeys.size());
        for (const Pending& p : gated_)
            group.addInOrder(p.places, p.groupKey, p.levelEnds);
        group.total();
        std::map<std::pair<const void*, int>, Value> known;
        Row row;
        for (size_t i = 0; i < gated_.size(); ++i) {
            group.read(i, row);
            const GroupedRow grouped(c_, group, group.groups(), int(i), row, known);
            if (std::all_of(groupConditions_.begin(), groupConditions_.end(),
                            [&](const Formula* f) { return f->holds(grouped); }))
                store.addInOrder(gated_[i].places, gated_[i].groupKey, gated_[i].levelEnds);
        }
        gated_.clear();
    }

    Compiled& c_;
    RowMaker& maker_;
    const std::atomic<bool>* cancel_;
    bool lookUp_ = false;  // the links of each record walked are looked up
    std::unique_ptr<TableReader> walk_;
    int walkField_ = -1;
    bool walkDescending_ = false;
    KeyRange walkRange_;
    std::vector<const Formula*> choices_;
    std::vector<bool> choiceDescending_;
    std::set<int> choiceSlots_;
    std::vector<std::string> parts_;
    size_t runKeyParts_ = 0;  // the keys that make a run: the leading ones and the walked one
    size_t part_ = 0;
    std::int64_t walked_ = 0;
    std::int64_t walkLimit_ = kWalkFloor;
    bool started_ = true;  // the first part's walk is set up by make()
    size_t before_ = 0;
    std::string key_, runKey_;
    std::vector<Pending> run_;
    std::vector<const Formula*> groupConditions_;
    size_t gateLevel_ = 0;        // the outermost group level the group selections sum over
    std::vector<Pending> gated_;  // that group's rows so far, the group selections still to decide
};

struct CompiledObject {
    Formula formula;
    int defaultDecimals = -1;
};

// Far beyond any real report; stops a definition whose sections can never fit from printing forever.
constexpr size_t kMaxPages = 100000;

// Lays the rows out on pages. A pass goes through the whole report working out where each section
// falls; only the pages asked for are built (their items made, the values of their rows read again),
// and a pass stops after the last of them. So the first page costs one page's work, the page count
// a pass that builds nothing, and a printed report one page held at a time.
class Layout {
public:
    Layout(Compiled& c, const RunOptions& options, RowStore& store)
        : c_(c), def_(c.def), options_(options), store_(store) {
        title_ = options.title.isEmpty() ? def_.title : options.title;
        size_ = def_.page.pointSize();
        const auto compileArea = [&](const Area& area, const QString& where) {
            for (const Section& s : area)
                for (const ReportObject& o : s.objects)
                    compileObject(o, where);
        };
        compileArea(def_.reportHeader, QStringLiteral("Report header"));
        compileArea(def_.pageHeader, QStringLiteral("Page header"));
        compileArea(def_.details, QStringLiteral("Details"));
        compileArea(def_.reportFooter, QStringLiteral("Report footer"));
        compileArea(def_.pageFooter, QStringLiteral("Page footer"));
        for (size_t g = 0; g < def_.groups.size(); ++g) {
            compileArea(def_.groups[g].header, QStringLiteral("Group header %1").arg(g + 1));
            compileArea(def_.groups[g].footer, QStringLiteral("Group footer %1").arg(g + 1));
        }
    }

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QSizeF size() const { return size_; }
    int pagesBuilt() const { return pagesBuilt_; }

    // One pass: pages `first` to `last` are built and handed to `sink` as each is finished (false from
    // it stops the pass); the pass stops after `last` when `stopAfterLast`. It starts where an earlier
    // pass began the last row it began on a page before `first`. Gives the number of pages
    // the pass went through: all of them when it ran to the report's end.
    int run(int first, int last, bool stopAfterLast, const std::function<bool(Page&&, int)>& sink) {
        first_ = first;
        last_ = last;
        stopAfterLast_ = stopAfterLast;
        finished_ = false;
        sink_ = &sink;
        pageIndex_ = -1;
        cursor_ = pageTop_ = 0;
        lastRow_ = -1;
        breakPending_ = firstPageHeaderDue_ = false;
        rowCache_.clear();
        try {
            // Rows are asked of the store as the pass reaches them, one ahead to know the last.
            const int groups = int(def_.groups.size());
            const int innermost = groups - 1;
            int i = 0;
            // A pass to a later page goes on from the last row begun on a page before it.
            const auto mark = std::partition_point(marks_.begin(), marks_.end(),
                                                   [&](const Mark& m) { return m.pageIndex < first; });
            if (mark != marks_.begin()) {
                const Mark& m = *std::prev(mark);
                i = m.row;
                pageIndex_ = m.pageIndex;
                cursor_ = m.cursor;
                pageTop_ = m.pageTop;
                lastRow_ = m.lastRow;
                breakPending_ = m.breakPending;
                firstPageHeaderDue_ = m.firstPageHeaderDue;
                page_ = Page{};
            } else {
                const bool any = store_.has(0);
                newPage(any ? 0 : -1, true);
                placeArea(def_.reportHeader, any ? 0 : -1, -1, false, true);
            }
            for (; store_.has(size_t(i)); ++i) {
                if (options_.cancel && options_.cancel->load(std::memory_order_relaxed))
                    throw Cancelled{};
                if (marks_.empty() || marks_.back().pageIndex < pageIndex_)
                    marks_.push_back(
                        {i, pageIndex_, cursor_, pageTop_, lastRow_, breakPending_, firstPageHeaderDue_});
                if (const auto hook = layoutRowHook.load(std::memory_order_relaxed))
                    hook();
                const bool last = !store_.has(size_t(i) + 1);
                for (int g = 0; g < groups; ++g)
                    if (store_.startsGroup(size_t(g), i))
                        placeArea(def_.groups[size_t(g)].header, i, g, false);
                placeArea(def_.details, i, innermost, last);
                for (int g = groups - 1; g >= 0; --g)
                    if (store_.endsGroup(size_t(g), i))
                        placeArea(def_.groups[size_t(g)].footer, i, g, last);
            }
            breakPending_ = false;
            placeArea(def_.reportFooter, i - 1, -1, true);
            finishPage();
            finished_ = true;
        } catch (const Stop&) {
        } catch (...) {
            sink_ = nullptr;
            throw;
        }
        sink_ = nullptr;
        return pageIndex_ + 1;
    }

    // Whether the last pass went through to the report's end.
    bool finished() const { return finished_; }

private:
    struct Stop {};

    bool building() const { return pageIndex_ >= first_ && pageIndex_ <= last_; }

    void compileObject(const ReportObject& o, const QString& where) {
        if (o.kind != ObjectKind::Field && o.kind != ObjectKind::Memo && o.kind != ObjectKind::Summary)
            return;
        CompiledObject co;
        co.formula = c_.compile(o.formula, where);
        if (o.kind == ObjectKind::Summary && (o.op == SummaryOp::Sum || o.op == SummaryOp::Average) &&
            co.formula.type() != ValueType::Number)
            throw Error(QStringLiteral("%1: a sum or average needs numbers:\n%2").arg(where, o.formula));
        // A bare field prints with its own decimals.
        const QString t = o.formula.trimmed();
        const auto slotsUsed = co.formula.fieldSlots();
        if (t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}')) &&
            t.count(QLatin1Char('{')) == 1 && slotsUsed.size() == 1) {
            const Slot& s = c_.slotList[size_t(slotsUsed[0])];
            co.defaultDecimals = c_.tables[size_t(s.table)].reader->fields()[size_t(s.field)].decimals;
        }
        if (o.kind == ObjectKind::Summary && o.op == SummaryOp::Count)
            co.defaultDecimals = 0;
        objects_[&o] = std::move(co);
    }

    // The row's values, read again; a page's rows stay at hand while it is built.
    const Row* rowAt(int i) {
        if (i < 0 || i >= int(store_.size()))
            return nullptr;
        auto it = rowCache_.find(i);
        if (it == rowCache_.end()) {
            Row row;
            store_.read(size_t(i), row);
            it = rowCache_.emplace(i, std::move(row)).first;
        }
        return &it->second;
    }

    // Worked out once per group (or report) and kept: the pages holding it may be built again.
    Value summary(const ReportObject& o, const Formula& f, int row, int level) {
        int begin = 0, end = -1;
        if (!o.overReport && level >= 0 && row >= 0) {
            begin = store_.groupBegin(size_t(level), row);
            end = store_.groupEnd(size_t(level), row);
        } else {
            end = int(store_.total());
        }
        const auto known = summaries_.find({&o, begin});
        if (known != summaries_.end())
            return known->second;
        const Value v = summarise(o, f, begin, end);
        summaries_.emplace(std::make_pair(&o, begin), v);
        return v;
    }

    Value summarise(const ReportObject& o, const Formula& f, int begin, int end) {
        double sum = 0;
        int count = 0;
        Value best;
        Row row;
        for (int i = begin; i < end; ++i) {
            // A report's totals read every row again: a closing window must not wait for them.
            if (options_.cancel && options_.cancel->load(std::memory_order_relaxed))
                throw Cancelled{};
            store_.read(size_t(i), row);
            const Value v = f.evaluate(RowContext(c_, &row));
            if (v.isNull() || v.isEmptyDate())
                continue;
            ++count;
            if (v.type == ValueType::Number)
                sum += v.number;
            const int cmp = best.isNull() ? 0 : compareForSort(v, best);
            if (best.isNull() || (o.op == SummaryOp::Minimum && cmp < 0) ||
                (o.op == SummaryOp::Maximum && cmp > 0))
                best = v;
        }
        switch (o.op) {
            case SummaryOp::Sum:
                return Value::ofNumber(sum);
            case SummaryOp::Count:
                return Value::ofNumber(count);
            case SummaryOp::Average:
                return count ? Value::ofNumber(sum / count) : Value{};
            default:
                return best;
        }
    }

    // Where an object prints on the paper. One that reaches beyond the printable width (laid out in
    // landscape, printed in portrait) is pulled in to end at the right margin, cut to that width,
    // rather than left off the paper.
    QRectF onPage(const QRectF& r, double top) const {
        const double printable = std::max(1.0, size_.width() - def_.page.marginLeft - def_.page.marginRight);
        QRectF placed = r;
        if (std::max(r.left(), r.right()) > printable) {
            placed.setWidth(std::min(r.width(), printable));
            placed.moveLeft(std::max(0.0, printable - std::abs(placed.width())));
        }
        return placed.translated(def_.page.marginLeft, top);
    }

    DrawItem textItem(const ReportObject& o, double top, const QString& text) const {
        DrawItem item;
        item.kind = DrawItem::Kind::Text;
        item.rect = onPage(o.rect, top);
        item.text = text;
        item.font = o.font;
        item.align = o.align;
        return item;
    }

    QString singleLine(QString s) const {
        s.replace(QLatin1String("\r\n"), QLatin1String(" "));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return s;
    }

    // Every object of the section but the growing memos, at `top`.
    void emitFixed(const Section& s, double top, int row, int level, bool memosToo) {
        if (!building())
            return;
        Page& page = page_;
        const RowContext ctx(c_, rowAt(row));
        for (const ReportObject& o : s.objects) {
            switch (o.kind) {
                case ObjectKind::Text:
                    page.items.push_back(textItem(o, top, o.text));
                    break;
                case ObjectKind::Field: {
                    const CompiledObject& co = objects_.at(&o);
                    page.items.push_back(textItem(
                        o, top,
                        singleLine(formatValue(co.formula.evaluate(ctx), o.format, co.defaultDecimals))));
                    break;
                }
                case ObjectKind::Memo:
                    if (memosToo) {
                        // In a section that cannot grow, a memo shows the lines that fit its box.
                        const double lh = lineHeight(o.font);
                        const QStringList lines = memoLines(o, row);
                        for (qsizetype k = 0;
                             k < lines.size() && (k + 1) * lh <= std::max(o.rect.height(), lh); ++k) {
                            DrawItem item = textItem(o, top + double(k) * lh, lines[k]);
                            item.rect.setHeight(lh);
                            page.items.push_back(item);
                        }
                    }
                    break;
                case ObjectKind::Summary: {
                    const CompiledObject& co = objects_.at(&o);
                    page.items.push_back(textItem(
                        o, top,
                        formatValue(summary(o, co.formula, row, level), o.format, co.defaultDecimals)));
                    break;
                }
                case ObjectKind::Special: {
                    DrawItem item = textItem(o, top, QString());
                    switch (o.special) {
                        case SpecialField::Title:
                            item.text = title_;
                            break;
                        case SpecialField::PrintDate:
                            item.text = formatValue(Value::ofDate(options_.printDate), o.format);
                            break;
                        case SpecialField::PageNumber:
                            item.pageField = DrawItem::PageField::PageNumber;
                            break;
                        case SpecialField::PageNofM:
                            item.pageField = DrawItem::PageField::PageNofM;
                            break;
                    }
                    page.items.push_back(item);
                    break;
                }
                case ObjectKind::Line:
                case ObjectKind::Box: {
                    DrawItem item;
                    item.kind = o.kind == ObjectKind::Line ? DrawItem::Kind::Line : DrawItem::Kind::Box;
                    item.rect = onPage(o.rect, top);
                    item.lineWidth = o.lineWidth;
                    page.items.push_back(item);
                    break;
                }
            }
        }
    }

    QStringList memoLines(const ReportObject& o, int row) {
        const Value v = objects_.at(&o).formula.evaluate(RowContext(c_, rowAt(row)));
        return wrapText(o.font, formatValue(v, o.format), std::max(o.rect.width(), 1.0));
    }

    double bodyTop() const { return def_.page.marginTop + areaHeight(def_.pageHeader); }
    double bodyBottom() const {
        return size_.height() - def_.page.marginBottom - areaHeight(def_.pageFooter);
    }

    void newPage(int row, bool first = false) {
        if (!first)
            finishPage();
        ++pageIndex_;
        if (size_t(pageIndex_) >= kMaxPages)
            throw Error(QStringLiteral("The report runs to more than %1 pages.").arg(kMaxPages));
        if (stopAfterLast_ && pageIndex_ > last_)
            throw Stop{};
        page_ = Page{};
        rowCache_.clear();
        cursor_ = def_.page.marginTop;
        pageTop_ = cursor_;
        // The report header opens the first page, above the page header.
        if (first)
            firstPageHeaderDue_ = true;
        else
            placePageHeader(row);
    }

    void placePageHeader(int row) {
        for (const Section& s : def_.pageHeader) {
            if (s.suppress)
                continue;
            emitFixed(s, cursor_, row, -1, true);
            cursor_ += s.height;
        }
        pageTop_ = cursor_;
    }

    void finishPage() {
        if (firstPageHeaderDue_) {
            firstPageHeaderDue_ = false;
            placePageHeader(lastRow_);
        }
        double top = bodyBottom();
        for (const Section& s : def_.pageFooter) {
            if (s.suppress)
                continue;
            emitFixed(s, top, lastRow_, -1, true);
            top += s.height;
        }
        if (building()) {
            ++pagesBuilt_;
            if (!(*sink_)(std::move(page_), pageIndex_))
                throw Stop{};
        }
    }

    // Places a section at the cursor; a section taller than the space left moves to a new page, and
    // one taller than a page breaks between the lines of its memos.
    // `finalRow`: no record follows, so a page break asked for after the area's last section is dropped.
    void placeArea(const Area& area, int row, int level, bool finalRow, bool reportHeader = false) {
        for (size_t k = 0; k < area.size(); ++k) {
            const Section& s = area[k];
            if (s.suppress)
                continue;
            place(s, row, level, reportHeader);
            if (s.newPageAfter && (!finalRow || k + 1 < area.size()))
                breakPending_ = true;
        }
    }

    void place(const Section& s, int row, int level, bool reportHeader) {
        if (breakPending_) {
            breakPending_ = false;
            newPage(row);
        }
        if (firstPageHeaderDue_ && !reportHeader) {
            firstPageHeaderDue_ = false;
            placePageHeader(row);
        }
        lastRow_ = row;
        struct Grow {
            const ReportObject* object;
            QStringList lines;
            double lineHeight;
            qsizetype next = 0;
        };
        std::vector<Grow> grows;
        double full = s.height;
        for (const ReportObject& o : s.objects) {
            if (o.kind != ObjectKind::Memo)
                continue;
            Grow g{&o, memoLines(o, row), lineHeight(o.font)};
            full =
                std::max(full, o.rect.y() + std::max(o.rect.height(), double(g.lines.size()) * g.lineHeight));
            grows.push_back(std::move(g));
        }
        const bool atTop = cursor_ <= pageTop_ + 0.01;
        if (full > bodyBottom() - cursor_ && !atTop && (grows.empty() || full <= bodyBottom() - bodyTop()))
            newPage(row);
        if (full <= bodyBottom() - cursor_ || grows.empty()) {
            emitFixed(s, cursor_, row, level, false);
            for (Grow& g : grows)
                emitLines(g.object, g.lines, 0, g.lines.size(), cursor_ + g.object->rect.y(), g.lineHeight);
            cursor_ += full;
            return;
        }
        // Break across pages: the first part holds every object, later parts the rest of the memos.
        bool first = true;
        for (;;) {
            const double avail = bodyBottom() - cursor_;
            double used = first ? std::min(s.height, avail) : 0;
            bool more = false;
            if (first)
                emitFixed(s, cursor_, row, level, false);
            for (Grow& g : grows) {
                const double top = first ? g.object->rect.y() : 0;
                qsizetype fit = qsizetype(std::floor((avail - top) / g.lineHeight + 1e-9));
                fit = std::clamp<qsizetype>(fit, first ? 0 : 1, g.lines.size() - g.next);
                emitLines(g.object, g.lines, g.next, fit, cursor_ + top, g.lineHeight);
                g.next += fit;
                used = std::max(used, top + double(fit) * g.lineHeight);
                more = more || g.next < g.lines.size();
            }
            cursor_ += used;
            if (!more)
                break;
            newPage(row);
            first = false;
        }
    }

    void emitLines(const ReportObject* o, const QStringList& lines, qsizetype from, qsizetype count,
                   double top, double lh) {
        if (!building())
            return;
        for (qsizetype k = 0; k < count; ++k) {
            DrawItem item = textItem(*o, 0, lines[from + k]);
            item.rect = onPage(QRectF(o->rect.x(), 0, o->rect.width(), lh), top + double(k) * lh);
            page_.items.push_back(item);
        }
    }

    Compiled& c_;
    const ReportDefinition& def_;
    RunOptions options_;
    RowStore& store_;
    QString title_;
    QSizeF size_;
    std::map<const ReportObject*, CompiledObject> objects_;
    std::map<std::pair<const ReportObject*, int>, Value> summaries_;
    std::unordered_map<int, Row> rowCache_;
    int first_ = 0, last_ = -1;
    bool stopAfterLast_ = false;
    bool finished_ = false;
    const std::function<bool(Page&&, int)>* sink_ = nullptr;
    // Where the layout stood as it began the first row begun on each page (by page), to go on from.
    // The rows in the store keep their order, so what a pass worked out stays true for the next.
    struct Mark {
        int row;
        int pageIndex;
        double cursor, pageTop;
        int lastRow;
        bool breakPending, firstPageHeaderDue;
    };
    std::vector<Mark> marks_;
    int pageIndex_ = -1;
    int pagesBuilt_ = 0;
    Page page_;
    double cursor_ = 0;
    double pageTop_ = 0;
    int lastRow_ = -1;
    bool breakPending_ = false;
    bool firstPageHeaderDue_ = false;
};

}  // namespace paged

using namespace paged;

struct ReportPages::Parts {
    Parts(const ReportDefinition& d, RowSource& s, std::unique_ptr<RowSource> owned, const RunOptions& o)
        : definition(d),
          ownedSource(std::move(owned)),
          source(s),
          options(o),
          compiled(definition, source),
          store(compiled) {}

    ReportDefinition definition;
    std::unique_ptr<RowSource> ownedSource;
    RowSource& source;
    RunOptions options;
    Compiled compiled;
    std::vector<Formula> selections;
    std::vector<const Formula*> groupConditions;
    RowStore store;
    std::unique_ptr<RowMaker> maker;
    std::unique_ptr<OrderedFeed> feed;  // null: every row read and sorted
    std::unique_ptr<Layout> layout;
    int builtBefore = 0;         // by a layout given up for sorted rows
    bool firstRowsOnly = false;  // the store holds the first rows of the order, not every row
    bool firstRowsTried = false;
    double sortBytesPerRow = 0;        // the most a full sort held for each row
    std::atomic<bool> stopped{false};  // the run's cancel flag when it was given none
};

namespace {

// The rows the first pages hold, by the height of the details: some pages' worth, so that paging
// on from page 1 does not sort at once.
size_t firstRowsLimit(const ReportDefinition& def) {
    constexpr double kFirstPages = 10;
    constexpr double kFewest = 200, kMost = 10000;
    double rowHeight = 0;
    for (const Section& s : def.details)
        if (!s.suppress)
            rowHeight += s.height;
    const double body = def.page.pointSize().height() - def.page.marginTop - def.page.marginBottom -
                        areaHeight(def.pageHeader) - areaHeight(def.pageFooter);
    const double rows = std::max(body, 1.0) / std::max(rowHeight, 1.0) * kFirstPages;
    return size_t(std::clamp(rows, kFewest, kMost));
}

// The rows of the report's first pages, out of one reading; false when they cannot be had so.
bool loadFirstRowsOf(Compiled& c, RowMaker& maker, const std::vector<const Formula*>& groupConditions,
                     RowStore& store, const std::atomic<bool>* cancel) {
    const size_t limit = firstRowsLimit(c.def);
    if (groupConditions.empty())
        return loadFirstRows(c, maker, store, limit, cancel);
    return loadFirstGroupedRows(c, maker, groupConditions, store, limit, cancel);
}

}  // namespace

ReportPages::ReportPages(const ReportDefinition& definition, RowSource& source, const RunOptions& options,
                         std::unique_ptr<RowSource> owned) {
    if (definition.tables.empty())
        throw Error(QStringLiteral("The report names no table."));
    parts_ = std::make_unique<Parts>(definition, source, std::move(owned), options);
    Parts& p = *parts_;
    if (!p.options.cancel)
        p.options.cancel = &p.stopped;
    Compiled& compiled = p.compiled;
    const ReportDefinition& def = p.definition;
    // Group selections hold for the records of the groups they keep; a group selection over record
    // fields (such as a date range) is therefore tested on each record as it is read, and one that
    // uses Sum or Count on the records' groups once they are grouped.
    p.selections.push_back(
        compiled.compileSelection(def.recordSelection, QStringLiteral("The report's record selection")));
    p.selections.push_back(compiled.compileSelection(options.selection, QStringLiteral("Selection formula")));
    p.selections.push_back(
        compiled.compileSelection(def.groupSelection, QStringLiteral("The report's group selection"), true));
    p.selections.push_back(
        compiled.compileSelection(options.groupSelection, QStringLiteral("Group selection formula"), true));
    // The objects' formulas are compiled before any record is read: every error before a page.
    p.layout = std::make_unique<Layout>(compiled, p.options, p.store);
    std::vector<const Formula*> list;
    for (const Formula& f : p.selections)
        (f.usesSummaries() ? p.groupConditions : list).push_back(&f);
    p.maker = std::make_unique<RowMaker>(compiled, list, p.groupConditions, p.options.cancel);
}

void ReportPages::readRows() {
    if (rowsRead_)
        return;
    rowsRead_ = true;
    Parts& p = *parts_;
    Compiled& compiled = p.compiled;
    const ReportDefinition& def = p.definition;
    const RunOptions& options = p.options;
    // Sum and Count over a group need the group whole before any of its rows is laid out: in index
    // order a group at a time, else every row sorted.
    p.feed = OrderedFeed::make(compiled, *p.maker, p.source, p.groupConditions, options.cancel);
    if (p.feed) {
        p.store.setFeed([&p] { return p.feed->pull(p.store); }, def.groups.size());
        return;
    }
    // Only the first pages are laid out at first, unless every page is.
    if (!options.everyPage) {
        p.firstRowsTried = true;
        p.firstRowsOnly = loadFirstRowsOf(p.compiled, *p.maker, p.groupConditions, p.store, p.options.cancel);
    }
    if (!p.firstRowsOnly)
        loadSortedRows(compiled, *p.maker, p.groupConditions, p.store, options.cancel, p.sortBytesPerRow);
}

void ReportPages::stop() {
    parts_->stopped = true;
}

ReportPages::~ReportPages() = default;

void ReportPages::inReportOrder(const std::function<void()>& step, bool everyRow) {
    for (;;) {
        bool lookUpFailed = false;
        try {
            step();
            return;
        } catch (const SortInstead& e) {
            lookUpFailed = e.linksLookedUp;
        }
        Parts& p = *parts_;
        const QString title = p.layout->title();
        p.builtBefore += p.layout->pagesBuilt();
        p.feed.reset();
        p.store.clear();
        p.firstRowsOnly = false;
        if (!p.compiled.tables[0].reader->restart())
            throw Error(
                QStringLiteral("Table %1 could not be read again.").arg(p.compiled.tables[0].ref.file));
        // A walk given up while the first pages were asked for leaves them to the first rows of one
        // reading (so too first rows whose links could not be looked up: joined now from the linked
        // tables read whole); past those rows, or for every page, every row is sorted.
        if (!everyRow && (!p.firstRowsTried || lookUpFailed)) {
            p.firstRowsTried = true;
            p.firstRowsOnly =
                loadFirstRowsOf(p.compiled, *p.maker, p.groupConditions, p.store, p.options.cancel);
        }
        if (!p.firstRowsOnly)
            loadSortedRows(p.compiled, *p.maker, p.groupConditions, p.store, p.options.cancel,
                           p.sortBytesPerRow);
        p.layout = std::make_unique<Layout>(p.compiled, p.options, p.store);
        p.layout->setTitle(title);
        held_.clear();
        count_ = -1;
    }
}

QString ReportPages::title() const {
    return parts_->layout->title();
}

QSizeF ReportPages::size() const {
    return parts_->layout->size();
}

void ReportPages::setTitle(const QString& title) {
    parts_->layout->setTitle(title);
}

int ReportPages::pageCount() {
    readRows();
    if (count_ < 0)
        inReportOrder(
            [&] {
                parts_->store.total();
                count_ = parts_->layout->run(0, -1, false, [](Page&&, int) { return true; });
            },
            true);
    return count_;
}

bool ReportPages::hasPage(int index) {
    readRows();
    if (index < 0)
        return false;
    if (count_ < 0)
        page(index);
    return count_ < 0 || index < count_;
}

const Page& ReportPages::page(int index) {
    readRows();
    const auto held = held_.find(index);
    if (held != held_.end())
        return held->second;
    // The pages held are the few nearest the one asked for.
    while (held_.size() >= kHeldPages) {
        auto farthest = held_.begin();
        for (auto it = held_.begin(); it != held_.end(); ++it)
            if (std::abs(it->first - index) > std::abs(farthest->first - index))
                farthest = it;
        held_.erase(farthest);
    }
    Page built;
    inReportOrder(
        [&] {
            const int passed = parts_->layout->run(index, index, true, [&](Page&& page, int) {
                built = std::move(page);
                return true;
            });
            if (parts_->layout->finished())
                count_ = passed;
        },
        false);
    return held_.emplace(index, std::move(built)).first->second;
}

bool ReportPages::eachPage(const std::function<bool(const Page& page, int index)>& sink) {
    readRows();
    // Every row is in before the first page goes out, so that no page is handed over twice.
    inReportOrder([&] { parts_->store.total(); }, true);
    bool whole = true;
    const int passed =
        parts_->layout->run(0, std::numeric_limits<int>::max(), false, [&](Page&& page, int index) {
            whole = sink(page, index);
            return whole;
        });
    if (whole)
        count_ = passed;
    return whole;
}

int ReportPages::pagesBuilt() const {
    return parts_->builtBefore + parts_->layout->pagesBuilt();
}

bool ReportPages::readsInOrder() const {
    return parts_->feed != nullptr;
}

bool ReportPages::holdsFirstRowsOnly() const {
    return parts_->firstRowsOnly;
}

size_t ReportPages::rowsHeld() const {
    return parts_->store.size();
}

size_t ReportPages::rowBytesHeld() const {
    return parts_->store.bytesHeld();
}

double ReportPages::sortBytesPerRow() const {
    return parts_->sortBytesPerRow;
}

PageModel ReportPages::allPages() {
    PageModel model;
    model.title = title();
    model.size = size();
    eachPage([&](const Page& page, int) {
        model.pages.push_back(page);
        return true;
    });
    return model;
}

std::unique_ptr<ReportPages> openReport(const ReportDefinition& definition, std::unique_ptr<RowSource> source,
                                        const RunOptions& options) {
    std::unique_ptr<ReportPages> pages = openReportUnread(definition, std::move(source), options);
    pages->readRows();
    return pages;
}

std::unique_ptr<ReportPages> openReportUnread(const ReportDefinition& definition,
                                              std::unique_ptr<RowSource> source, const RunOptions& options) {
    RowSource& tables = *source;
    return std::unique_ptr<ReportPages>(new ReportPages(definition, tables, options, std::move(source)));
}

PageModel runReport(const ReportDefinition& definition, RowSource& source, const RunOptions& options) {
    RunOptions whole = options;
    whole.everyPage = true;
    ReportPages pages(definition, source, whole, nullptr);
    return pages.allPages();
}

void checkFormula(const ReportDefinition& definition, RowSource& source, const QString& text,
                  FormulaUse use) {
    std::unique_ptr<Compiled> compiled;
    try {
        compiled = std::make_unique<Compiled>(definition, source);
    } catch (const Error& e) {
        throw Error(e.message());  // a fault of the tables or another formula: not a place in `text`
    }
    const QString where = QStringLiteral("The formula");
    if (use == FormulaUse::Value)
        compiled->compile(text, where);
    else
        compiled->compileSelection(text, where, use == FormulaUse::GroupSelection);
}

}  // namespace report
