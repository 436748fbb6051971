#include "reports/graph_build.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/xbase/bulk.h"
#include "platform/xbase/table.h"

namespace reports {

namespace {

const char* const kMonthNames[12] = {"Jan",  "Feb", "Mar",  "Apr", "May", "June",
                                     "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
const char* const kMonthFields[12] = {"JAN",  "FEB", "MAR",  "APR", "MAY", "JUNE",
                                      "JULY", "AUG", "SEPT", "OCT", "NOV", "DEC"};

// One record as a computation sees it, or a tally of work orders of one key and day (`count` orders
// whose charges sum to `cents`).
struct Fact {
    Fact(std::string k, xbase::Date d, double a, int64_t n = 1, std::optional<int64_t> c = std::nullopt)
        : key(std::move(k)), date(d), amount(a), count(n), cents(c) {}
    std::string key;
    xbase::Date date;
    double amount = 0;
    int64_t count = 1;
    std::optional<int64_t> cents;
};

enum class Kind { None, CountByKey, PriceByKey, ByDate, ByKeyAndMonth };
enum class Measure { Count, Sum };

struct Computation {
    Kind kind = Kind::None;
    Measure measure = Measure::Count;
    const char* singleTitle = "";
    std::vector<Fact> facts;
};

std::string trimRight(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

bool blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// The title a key is shown under: a blank key is "UNKNOWN", and so is a key stored as "UNKNOWN".
std::string titleOf(const std::string& key) {
    return blank(key) ? std::string("UNKNOWN") : key;
}

// Keys compare without regard to letter case; trailing blanks do not count, whatever the reader kept.
bool sameKey(const std::string& a, const std::string& b) {
    const std::string x = trimRight(a), y = trimRight(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(x[i])) != std::toupper(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

using Rows = std::vector<std::pair<std::string, int64_t>>;

// Adds to the row of the key's title, so a blank key and "UNKNOWN" share one row.
void add(Rows& rows, const std::string& key, int64_t n) {
    const std::string title = titleOf(key);
    for (auto& row : rows)
        if (sameKey(row.first, title)) {
            row.second += n;
            return;
        }
    rows.emplace_back(title, n);
}

template <typename Record, typename F>
std::vector<Fact> from(const std::vector<PrimaryRecord>& records, F fact) {
    std::vector<Fact> facts;
    for (const auto& r : records)
        if (const auto* typed = std::get_if<Record>(&r))
            facts.push_back(fact(*typed));
    return facts;
}

std::vector<Fact> fromItems(const std::vector<ItemGraphRecord>& items, std::string ItemGraphRecord::*key) {
    std::vector<Fact> facts;
    for (const auto& item : items)
        facts.emplace_back(item.*key, xbase::Date(), item.PUR_PRI);
    return facts;
}

std::vector<Fact> fromWorkstations(const std::vector<PrimaryRecord>& records,
                                   std::string WorkstationGraphRecord::*key) {
    return from<WorkstationGraphRecord>(records, [&](const auto& w) {
        return Fact{w.*key, w.AUDIT_DATE, 0};
    });
}

// The work orders' tallies of one grouping field, in the order they were first read; without a key
// they still come per key and day, the key left out.
void addTallies(std::vector<Fact>& facts, const WorkOrderTallies& orders, WorkOrderTallies::Field field,
                bool withKey) {
    const auto& keys = orders.keys(field);
    for (const WorkOrderTallies::Tally& t : orders.tallies(field))
        facts.emplace_back(withKey ? keys[t.key] : std::string(), t.day, 0, t.count, t.cents);
}

std::vector<Fact> fromWorkOrders(const GraphDataSet& d, std::string WorkOrderGraphRecord::*key,
                                 WorkOrderTallies::Field field) {
    std::vector<Fact> facts = from<WorkOrderGraphRecord>(d.PrimaryRecords, [&](const auto& w) {
        return Fact{key ? w.*key : std::string(), w.COMPLETED, w.CHARGE};
    });
    addTallies(facts, d.WorkOrders, field, key != nullptr);
    return facts;
}

std::vector<Fact> fromTraining(const std::vector<PrimaryRecord>& records,
                               std::string TrainingGraphRecord::*key) {
    return from<TrainingGraphRecord>(records, [&](const auto& t) {
        return Fact{key ? t.*key : std::string(), t.DATE, t.COST};
    });
}

// Every primary record with its own date and first text field (graphs 5, 8 and 28).
std::vector<Fact> fromAnyPrimary(const GraphDataSet& d) {
    const auto& records = d.PrimaryRecords;
    std::vector<Fact> facts;
    addTallies(facts, d.WorkOrders, WorkOrderTallies::Priority, true);
    for (const auto& r : records)
        facts.push_back(std::visit(
            [](const auto& x) -> Fact {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, WorkstationGraphRecord>)
                    return {x.BUS, x.AUDIT_DATE, 0};
                else if constexpr (std::is_same_v<T, WorkOrderGraphRecord>)
                    return {x.PRIORITY, x.COMPLETED, x.CHARGE};
                else if constexpr (std::is_same_v<T, PurchaseGraphRecord>)
                    return {std::string(), x.PODATE, x.TOTAL};
                else
                    return {x.NAME, x.DATE, x.COST};
            },
            r));
    return facts;
}

Computation computation(int graphNum, const GraphDataSet& d) {
    const auto& p = d.PrimaryRecords;
    const auto& items = d.ItemRecords;
    using K = Kind;
    using M = Measure;
    using I = ItemGraphRecord;
    using W = WorkstationGraphRecord;
    using O = WorkOrderGraphRecord;
    using T = TrainingGraphRecord;
    switch (graphNum) {
        case 1:
            return {K::CountByKey, M::Count, "", fromItems(items, &I::TYPE)};
        case 2:
            return {K::CountByKey, M::Count, "", fromItems(items, &I::DEPT_NUM)};
        case 3:
            return {K::PriceByKey, M::Sum, "", fromItems(items, &I::DEPT_NUM)};
        case 4:
            return {K::CountByKey, M::Count, "", fromWorkstations(p, &W::CPU)};
        case 5:
            return {K::ByDate, M::Count, "Count", fromAnyPrimary(d)};
        case 6:
            return {K::ByDate, M::Sum, "Amount", from<PurchaseGraphRecord>(p, [](const auto& r) {
                        return Fact{std::string(), r.PODATE, r.TOTAL};
                    })};
        case 7:
            return {K::ByKeyAndMonth, M::Count, "", fromWorkOrders(d, &O::RESPONS, WorkOrderTallies::Respons)};
        case 8:
        case 28:
            return {K::ByKeyAndMonth, M::Count, "", fromAnyPrimary(d)};
        case 9:
            return {K::ByKeyAndMonth, M::Count, "", fromWorkOrders(d, &O::TYPE, WorkOrderTallies::Type)};
        case 10:
            return {K::ByDate, M::Sum, "CALLS", fromWorkOrders(d, nullptr, WorkOrderTallies::Priority)};
        case 12:
            return {K::ByKeyAndMonth, M::Sum, "", fromTraining(p, &T::DEPT_NUM)};
        case 13:
            return {K::CountByKey, M::Count, "", fromWorkstations(p, &W::BUS)};
        case 14:
            return {K::CountByKey, M::Count, "", fromWorkstations(p, &W::VIDEO)};
        case 15:
            return {K::CountByKey, M::Count, "", fromWorkstations(p, &W::DOS_VER)};
        case 16:
            return {K::CountByKey, M::Count, "", fromWorkstations(p, &W::LAN_CARD)};
        case 17:
            return {K::CountByKey, M::Count, "", fromWorkstations(p, &W::SHELL_VER)};
        case 18:
            return {K::PriceByKey, M::Sum, "", fromItems(items, &I::TYPE)};
        case 19:
            return {K::CountByKey, M::Count, "", fromItems(items, &I::LOCATION)};
        case 20:
            return {K::PriceByKey, M::Sum, "", fromItems(items, &I::LOCATION)};
        case 21:
            return {K::CountByKey, M::Count, "", fromItems(items, &I::NETWORK)};
        case 22:
            return {K::PriceByKey, M::Sum, "", fromItems(items, &I::NETWORK)};
        case 23:
            return {K::ByKeyAndMonth, M::Count, "", fromTraining(p, &T::DEPT_NUM)};
        case 24:
            return {K::ByDate, M::Count, "Classes", fromTraining(p, nullptr)};
        case 25:
            return {K::ByDate, M::Sum, "Cost", fromTraining(p, nullptr)};
        case 26:
            return {K::ByKeyAndMonth, M::Count, "", fromTraining(p, &T::INSTRUCTOR)};
        case 27:
            return {K::ByKeyAndMonth, M::Sum, "", fromTraining(p, &T::INSTRUCTOR)};
        case 29:
            return {K::ByKeyAndMonth, M::Sum, "", fromTraining(p, &T::NAME)};
        case 30:
            return {K::ByDate, M::Count, "AUDITS", fromWorkstations(p, &W::BUS)};
        case 31:
            return {K::ByKeyAndMonth, M::Sum, "", fromWorkOrders(d, &O::RESPONS, WorkOrderTallies::Respons)};
        case 32:
            return {K::ByKeyAndMonth, M::Sum, "", fromWorkOrders(d, &O::TYPE, WorkOrderTallies::Type)};
        case 33:
            return {K::ByDate, M::Count, "CALLS", fromWorkOrders(d, nullptr, WorkOrderTallies::Priority)};
        case 34:
            return {K::ByKeyAndMonth, M::Sum, "", fromWorkOrders(d, &O::PRIORITY, WorkOrderTallies::Priority)};
        default:
            return {};
    }
}

// Records are dated at 01:01:01, so "From <= date-time <= To + 1 day" is From <= day <= To. A range
// without one of its ends holds nothing: an empty date would compare below every real one.
bool inRange(const GraphDates& dates, xbase::Date d) {
    if (dates.preset == dpAll)
        return true;
    return !d.empty() && !dates.from.empty() && !dates.to.empty() && dates.from <= d && d <= dates.to;
}

// A sum in whole cents, rounded to the nearest cent (ties to even).
int64_t cents(double amount) {
    return static_cast<int64_t>(std::nearbyint(amount * 100.0));
}

// A purchase price in whole cents, truncated toward zero. Binary fractions make 0.29 * 100 come out as
// 28.999...; the tiny nudge keeps such a price at 29 cents while a real fraction of a cent is still cut.
int64_t truncatedCents(double amount) {
    return static_cast<int64_t>(std::trunc(amount * 100.0 + std::copysign(1e-6, amount)));
}

}  // namespace

std::vector<int> rangeMonths(xbase::Date from, xbase::Date to) {
    const int f = from.month(), t = to.month();
    int count = f <= t ? t - f + 1 : 12 - f + t + 1;
    if (from <= to)
        count = std::min(12, (to.year() - from.year()) * 12 + t - f + 1);
    std::vector<int> months;
    for (int i = 0; i < count; ++i)
        months.push_back((f - 1 + i) % 12 + 1);
    return months;
}

namespace {
thread_local uint64_t recordsComputedHere = 0;
}  // namespace

uint64_t recordsComputedOnThisThread() {
    return recordsComputedHere;
}

GraphTables computeGraph(int graphNum, const GraphDataSet& data, const GraphDates& datesIn) {
    recordsComputedHere += data.retainedRecords();
    GraphDates dates = datesIn;
    GraphTables out;
    // Month buckets of a yearly range, in calendar order from the start month, wrapping at December.
    std::vector<int> bucketMonths;
    if ((dates.preset == dpYearToDate || dates.preset == dpPreviousYear) && !dates.from.empty() &&
        !dates.to.empty())
        bucketMonths = rangeMonths(dates.from, dates.to);
    std::vector<Rows> buckets(bucketMonths.size());
    Rows rows;
    bool inCents = false;

    const Computation c = computation(graphNum, data);
    const auto measure = [&](const Fact& f) {
        return c.measure == Measure::Count ? f.count : f.cents.value_or(cents(f.amount));
    };
    switch (c.kind) {
        case Kind::None:
            break;
        case Kind::CountByKey:
        case Kind::PriceByKey:
            out.resetToAll = true;
            bucketMonths.clear();
            inCents = c.kind == Kind::PriceByKey;
            for (const Fact& f : c.facts)
                add(rows, f.key, inCents ? truncatedCents(f.amount) : 1);
            break;
        case Kind::ByDate: {
            const bool byMonth = dates.preset == dpYearToDate || dates.preset == dpPreviousYear;
            bucketMonths.clear();
            inCents = c.measure == Measure::Sum;
            if (byMonth)
                for (const char* month : kMonthNames)
                    rows.emplace_back(month, 0);
            else
                rows.emplace_back(c.singleTitle, 0);
            for (const Fact& f : c.facts)
                if (inRange(dates, f.date))
                    rows[byMonth ? std::size_t(f.date.month() - 1) : 0].second += measure(f);
            break;
        }
        case Kind::ByKeyAndMonth:
            inCents = c.measure == Measure::Sum;
            for (const Fact& f : c.facts) {
                if (!inRange(dates, f.date))
                    continue;
                if (bucketMonths.empty()) {
                    add(rows, f.key, measure(f));
                    continue;
                }
                for (std::size_t b = 0; b < bucketMonths.size(); ++b)
                    if (!f.date.empty() && bucketMonths[b] == f.date.month()) {
                        add(buckets[b], f.key, measure(f));
                        break;
                    }
            }
            break;
    }

    const double scale = inCents ? 0.01 : 1.0;
    if (bucketMonths.empty()) {
        for (const auto& [key, n] : rows)
            out.single.push_back({titleOf(key), double(n) * scale});
        return out;
    }
    out.monthlySource = true;
    std::vector<std::string> series;
    for (const Rows& bucket : buckets)
        for (const auto& entry : bucket) {
            const std::string title = titleOf(entry.first);
            bool known = false;
            for (const auto& s : series)
                known = known || sameKey(s, title);
            if (!known)
                series.push_back(title);
        }
    for (const std::string& s : series) {
        MonthlyRow row{s, {}};
        double total = 0;
        for (std::size_t b = 0; b < buckets.size(); ++b)
            for (const auto& [key, n] : buckets[b])
                if (sameKey(titleOf(key), s)) {
                    auto& cell = row.months[std::size_t(bucketMonths[b] - 1)];
                    cell = cell.value_or(0) + double(n) * scale;
                }
        for (const auto& cell : row.months)
            total += cell.value_or(0);
        out.monthly.push_back(row);
        out.single.push_back({s, total});
    }
    return out;
}

void writeGraphTables(const GraphTables& tables, xbase::Table& monthly, xbase::Table& single) {
    xbase::zap(monthly);
    xbase::zap(single);
    const int title1 = monthly.requireField("TITLE");
    for (const MonthlyRow& row : tables.monthly) {
        monthly.appendBlank();
        monthly.putString(title1, row.title);
        for (int m = 0; m < 12; ++m)
            if (row.months[std::size_t(m)])
                monthly.putNumber(monthly.requireField(kMonthFields[m]), *row.months[std::size_t(m)]);
        monthly.flush();
    }
    const int title2 = single.requireField("TITLE");
    const int value = single.requireField("VALUE");
    for (const SingleRow& row : tables.single) {
        single.appendBlank();
        single.putString(title2, row.title);
        single.putNumber(value, row.value);
        single.flush();
    }
}

}  // namespace reports
