#include "platform/report/report_runner.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_map>

#include "platform/report/formula.h"
#include "platform/report/value_format.h"

namespace report {
namespace {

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

std::vector<Row> loadRows(Compiled& c, const std::vector<const Formula*>& selections) {
    const size_t slotCount = c.slotList.size();
    // Selections over the first table alone are tested before the rest of a record is read.
    std::vector<const Formula*> early, late;
    std::set<int> earlySlots;
    for (const Formula* f : selections) {
        if (f->isEmpty())
            continue;
        const std::set<int> used = c.slotsOf(*f);
        const bool primaryOnly =
            std::all_of(used.begin(), used.end(), [&](int s) { return c.slotList[size_t(s)].table == 0; });
        (primaryOnly ? early : late).push_back(f);
        if (primaryOnly)
            earlySlots.insert(used.begin(), used.end());
    }

    std::vector<Row> rows;
    TableReader& primary = *c.tables[0].reader;
    while (primary.next()) {
        Row row{std::vector<Value>(slotCount)};
        for (int s : earlySlots)
            row.values[size_t(s)] = primary.value(c.slotList[size_t(s)].field);
        const RowContext ctx(c, &row);
        if (!std::all_of(early.begin(), early.end(), [&](const Formula* f) { return f->holds(ctx); }))
            continue;
        for (size_t s = 0; s < slotCount; ++s)
            if (c.slotList[s].table == 0 && !earlySlots.count(int(s)))
                row.values[s] = primary.value(c.slotList[s].field);
        rows.push_back(std::move(row));
    }

    for (size_t t = 1; t < c.tables.size(); ++t) {
        Compiled::Table& table = c.tables[t];
        std::unordered_map<QString, std::vector<std::vector<std::pair<size_t, Value>>>> byKey;
        while (table.reader->next()) {
            const auto key = linkKey(table.reader->value(table.linkFieldIndex));
            if (!key)
                continue;
            std::vector<std::pair<size_t, Value>> values;
            for (size_t s = 0; s < slotCount; ++s)
                if (c.slotList[s].table == int(t))
                    values.emplace_back(s, table.reader->value(c.slotList[s].field));
            byKey[*key].push_back(std::move(values));
        }
        std::vector<Row> joined;
        for (Row& row : rows) {
            const auto key = linkKey(row.values[size_t(table.linkFromSlot)]);
            const auto it = key ? byKey.find(*key) : byKey.end();
            if (it == byKey.end()) {
                joined.push_back(std::move(row));
                continue;
            }
            for (const auto& match : it->second) {
                Row copy = row;
                for (const auto& [s, v] : match)
                    copy.values[s] = v;
                joined.push_back(std::move(copy));
            }
        }
        rows = std::move(joined);
    }

    if (!late.empty()) {
        std::vector<Row> kept;
        for (Row& row : rows) {
            const RowContext ctx(c, &row);
            if (std::all_of(late.begin(), late.end(), [&](const Formula* f) { return f->holds(ctx); }))
                kept.push_back(std::move(row));
        }
        rows = std::move(kept);
    }
    return rows;
}

struct CompiledObject {
    Formula formula;
    int defaultDecimals = -1;
};

// Far beyond any real report; stops a definition whose sections can never fit from printing forever.
constexpr size_t kMaxPages = 100000;

class Layout {
public:
    Layout(Compiled& c, const RunOptions& options) : c_(c), def_(c.def), options_(options) {
        model_.title = options.title.isEmpty() ? def_.title : options.title;
        model_.size = def_.page.pointSize();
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

    // `groupConditions`: selections that use Sum or Count; a record stays when they hold for its group.
    PageModel run(std::vector<Row> rows, const std::vector<const Formula*>& groupConditions = {}) {
        rows_ = std::move(rows);
        sortAndGroup();
        if (!groupConditions.empty())
            keepGroups(groupConditions);
        const int last = int(rows_.size()) - 1;
        const int groups = int(def_.groups.size());
        const int innermost = groups - 1;
        newPage(rows_.empty() ? -1 : 0, true);
        placeArea(def_.reportHeader, rows_.empty() ? -1 : 0, -1, false, true);
        for (int i = 0; i <= last; ++i) {
            for (int g = 0; g < groups; ++g)
                if (groupStart_[size_t(g)][size_t(i)] == i)
                    placeArea(def_.groups[size_t(g)].header, i, g, false);
            placeArea(def_.details, i, innermost, i == last);
            for (int g = groups - 1; g >= 0; --g)
                if (groupEnd_[size_t(g)][size_t(i)] == i + 1)
                    placeArea(def_.groups[size_t(g)].footer, i, g, i == last);
        }
        breakPending_ = false;
        placeArea(def_.reportFooter, last, -1, true);
        finishPage();
        return std::move(model_);
    }

private:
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

    void sortAndGroup() {
        std::vector<Formula> keys;
        for (size_t g = 0; g < def_.groups.size(); ++g)
            keys.push_back(c_.compile(def_.groups[g].formula, QStringLiteral("Group %1").arg(g + 1)));
        for (const SortKey& s : def_.sort)
            keys.push_back(c_.compile(s.formula, QStringLiteral("Sort key")));
        std::vector<std::vector<Value>> keyValues(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i) {
            const RowContext ctx(c_, &rows_[i]);
            for (const Formula& k : keys)
                keyValues[i].push_back(k.evaluate(ctx));
        }
        std::vector<size_t> order(rows_.size());
        std::iota(order.begin(), order.end(), 0);
        const size_t groupCount = def_.groups.size();
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            for (size_t k = 0; k < keys.size(); ++k) {
                int cmp = compareForSort(keyValues[a][k], keyValues[b][k]);
                if (k >= groupCount && def_.sort[k - groupCount].descending)
                    cmp = -cmp;
                if (cmp != 0)
                    return cmp < 0;
            }
            return false;
        });
        std::vector<Row> sorted;
        keys_.clear();
        for (size_t i : order) {
            sorted.push_back(std::move(rows_[i]));
            keys_.push_back(std::move(keyValues[i]));
        }
        rows_ = std::move(sorted);
        findGroups();
    }

    // For each level, the range of rows of the group each row belongs to.
    void findGroups() {
        const size_t groupCount = def_.groups.size();
        const std::vector<std::vector<Value>>& sortedKeys = keys_;
        const int n = int(rows_.size());
        groupStart_.assign(groupCount, std::vector<int>(size_t(n)));
        groupEnd_.assign(groupCount, std::vector<int>(size_t(n)));
        for (size_t g = 0; g < groupCount; ++g) {
            int start = 0;
            for (int i = 0; i < n; ++i) {
                bool changed = i == 0;
                for (size_t k = 0; k <= g && !changed; ++k)
                    changed = !sameValue(sortedKeys[size_t(i)][k], sortedKeys[size_t(i - 1)][k]);
                if (changed)
                    start = i;
                groupStart_[g][size_t(i)] = start;
            }
            int end = n;
            for (int i = n - 1; i >= 0; --i) {
                groupEnd_[g][size_t(i)] = end;
                if (groupStart_[g][size_t(i)] == i)
                    end = i;
            }
        }
    }

    // A record of the sorted and grouped report, for group selections: Sum and Count run over its group.
    class GroupedRow : public FormulaRow {
    public:
        GroupedRow(const Layout& layout, int row, std::map<std::pair<const void*, int>, Value>& known)
            : layout_(layout), row_(row), context_(layout.c_, &layout.rows_[size_t(row)]), known_(known) {}
        Value field(int index) const override { return context_.field(index); }
        Value formulaField(int index) const override { return context_.formulaField(index); }
        Value summarize(const void* id, bool count, int level,
                        const std::function<Value(const FormulaRow&)>& value) const override {
            int begin = 0, end = int(layout_.rows_.size());
            if (level >= 0) {
                begin = layout_.groupStart_[size_t(level)][size_t(row_)];
                end = layout_.groupEnd_[size_t(level)][size_t(row_)];
            }
            const auto key = std::make_pair(id, begin);
            if (const auto it = known_.find(key); it != known_.end())
                return it->second;
            double total = 0;
            for (int i = begin; i < end; ++i) {
                const Value v = value(RowContext(layout_.c_, &layout_.rows_[size_t(i)]));
                if (v.isNull() || v.isEmptyDate())
                    continue;
                total += count ? 1 : v.number;
            }
            return known_[key] = Value::ofNumber(total);
        }

    private:
        const Layout& layout_;
        int row_;
        RowContext context_;
        std::map<std::pair<const void*, int>, Value>& known_;
    };

    void keepGroups(const std::vector<const Formula*>& conditions) {
        std::map<std::pair<const void*, int>, Value> known;
        std::vector<char> keep(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i) {
            const GroupedRow row(*this, int(i), known);
            keep[i] = std::all_of(conditions.begin(), conditions.end(),
                                  [&](const Formula* f) { return f->holds(row); });
        }
        std::vector<Row> rows;
        std::vector<std::vector<Value>> keys;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (keep[i]) {
                rows.push_back(std::move(rows_[i]));
                keys.push_back(std::move(keys_[i]));
            }
        rows_ = std::move(rows);
        keys_ = std::move(keys);
        findGroups();  // the groups left, and their totals, are those of the records kept
    }

    const Row* rowAt(int i) const { return i >= 0 && i < int(rows_.size()) ? &rows_[size_t(i)] : nullptr; }

    Value summary(const ReportObject& o, const Formula& f, int row, int level) const {
        int begin = 0, end = int(rows_.size());
        if (!o.overReport && level >= 0 && row >= 0) {
            begin = groupStart_[size_t(level)][size_t(row)];
            end = groupEnd_[size_t(level)][size_t(row)];
        }
        double sum = 0;
        int count = 0;
        Value best;
        for (int i = begin; i < end; ++i) {
            const Value v = f.evaluate(RowContext(c_, &rows_[size_t(i)]));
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

    DrawItem textItem(const ReportObject& o, double top, const QString& text) const {
        DrawItem item;
        item.kind = DrawItem::Kind::Text;
        item.rect = o.rect.translated(def_.page.marginLeft, top);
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
        Page& page = model_.pages.back();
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
                            item.text = model_.title;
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
                    item.rect = o.rect.translated(def_.page.marginLeft, top);
                    item.lineWidth = o.lineWidth;
                    page.items.push_back(item);
                    break;
                }
            }
        }
    }

    QStringList memoLines(const ReportObject& o, int row) const {
        const Value v = objects_.at(&o).formula.evaluate(RowContext(c_, rowAt(row)));
        return wrapText(o.font, formatValue(v, o.format), std::max(o.rect.width(), 1.0));
    }

    double bodyTop() const { return def_.page.marginTop + areaHeight(def_.pageHeader); }
    double bodyBottom() const {
        return model_.size.height() - def_.page.marginBottom - areaHeight(def_.pageFooter);
    }

    void newPage(int row, bool first = false) {
        if (!first)
            finishPage();
        model_.pages.emplace_back();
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
        for (qsizetype k = 0; k < count; ++k) {
            DrawItem item = textItem(*o, 0, lines[from + k]);
            item.rect = QRectF(o->rect.x() + def_.page.marginLeft, top + double(k) * lh, o->rect.width(), lh);
            model_.pages.back().items.push_back(item);
        }
    }

    Compiled& c_;
    const ReportDefinition& def_;
    RunOptions options_;
    PageModel model_;
    std::map<const ReportObject*, CompiledObject> objects_;
    std::vector<Row> rows_;
    std::vector<std::vector<Value>> keys_;  // each row's group and sort keys
    std::vector<std::vector<int>> groupStart_, groupEnd_;
    double cursor_ = 0;
    double pageTop_ = 0;
    int lastRow_ = -1;
    bool breakPending_ = false;
    bool firstPageHeaderDue_ = false;
};

}  // namespace

PageModel runReport(const ReportDefinition& definition, RowSource& source, const RunOptions& options) {
    if (definition.tables.empty())
        throw Error(QStringLiteral("The report names no table."));
    Compiled compiled(definition, source);
    // Group selections hold for the records of the groups they keep; a group selection over record
    // fields (such as a date range) is therefore tested on each record as it is read, and one that
    // uses Sum or Count on the records' groups once they are grouped.
    const Formula selections[] = {
        compiled.compileSelection(definition.recordSelection,
                                  QStringLiteral("The report's record selection")),
        compiled.compileSelection(options.selection, QStringLiteral("Selection formula")),
        compiled.compileSelection(definition.groupSelection, QStringLiteral("The report's group selection"),
                                  true),
        compiled.compileSelection(options.groupSelection, QStringLiteral("Group selection formula"), true),
    };
    Layout layout(compiled, options);  // compiles the objects' formulas: every error before any record
    std::vector<const Formula*> list, groupConditions;
    for (const Formula& f : selections)
        (f.usesSummaries() ? groupConditions : list).push_back(&f);
    return layout.run(loadRows(compiled, list), groupConditions);
}

void checkFormula(const ReportDefinition& definition, RowSource& source, const QString& text, FormulaUse use) {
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
