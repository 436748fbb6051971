#pragma once
// The records the graphs are computed from: only the fields the graphs read, held in memory for every
// graph of one data set. Text is the stored text in upper case (table bytes, Windows-1252), cut to the
// field's width; a date is the empty date when the record has none; amounts are plain numbers.

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/xbase/date.h"

namespace reports {

struct WorkstationGraphRecord {
    std::string BUS, CPU, LAN_CARD, DOS_VER, SHELL_VER, VIDEO;
    xbase::Date AUDIT_DATE;
};

struct ItemGraphRecord {
    std::string DEPT_NUM, LOCATION, NETWORK;  // of the item's workstation
    std::string TYPE;
    double PUR_PRI = 0;
};

struct WorkOrderGraphRecord {
    xbase::Date COMPLETED;
    std::string PRIORITY, RESPONS, TYPE;
    double CHARGE = 0;
};

struct PurchaseGraphRecord {
    xbase::Date PODATE;
    double TOTAL = 0;
};

struct TrainingGraphRecord {
    xbase::Date DATE;
    std::string NAME, DEPT_NUM, INSTRUCTOR;
    double COST = 0;
};

using PrimaryRecord =
    std::variant<WorkstationGraphRecord, WorkOrderGraphRecord, PurchaseGraphRecord, TrainingGraphRecord>;

// The work orders as the Help Desk graphs need them. A site keeps hundreds of thousands of orders but
// a few dozen priorities, technicians and types: rather than a record per order, each of the three
// grouping fields keeps, per key and completion day, how many orders there are and the sum of their
// charges in whole cents (each charge rounded to the cent as it is read), gathered while the orders
// are read. Memory grows with the keys and days, never with the orders.
//
// The tallies of a field stand in the order their key and day were first read, so a graph goes
// through them as it would through the orders: the first order in its date range of each key still
// decides where the key's row stands.
class WorkOrderTallies {
public:
    enum Field { Priority, Respons, Type };
    static constexpr int kFields = 3;

    struct Tally {
        uint32_t key = 0;  // into keys(field)
        xbase::Date day;   // the empty date: not completed
        int64_t count = 0;
        int64_t cents = 0;
    };

    // One order read: its three keys (stored text, upper case), completion day and charge.
    void add(const std::array<std::string, kFields>& keys, xbase::Date day, double charge);
    void clear();

    const std::vector<Tally>& tallies(Field field) const { return fields_[field].tallies; }
    const std::vector<std::string>& keys(Field field) const { return fields_[field].keys; }
    // Orders read since the last clear.
    uint64_t orders() const { return orders_; }
    // Tallies held for all three fields.
    std::size_t retained() const;

private:
    struct Grouping {
        std::vector<std::string> keys;
        std::vector<Tally> tallies;
        std::unordered_map<std::string, uint32_t> keyIndex;
        std::unordered_map<uint64_t, uint32_t> tallyIndex;  // key index and day number
    };
    std::array<Grouping, kFields> fields_;
    uint64_t orders_ = 0;
};

// What the graph selector holds: the records of the loaded data set and which set that is. The work
// orders are held only as tallies (PrimaryRecords then stays empty).
struct GraphDataSet {
    std::vector<PrimaryRecord> PrimaryRecords;
    std::vector<ItemGraphRecord> ItemRecords;
    WorkOrderTallies WorkOrders;
    // What is held for the graphs: records, and tallies of work orders.
    std::size_t retainedRecords() const {
        return PrimaryRecords.size() + ItemRecords.size() + WorkOrders.retained();
    }
    QString LoadedDataSet = QStringLiteral("NONE");
    int LoadedModule = 99;
};

}  // namespace reports
