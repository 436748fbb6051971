#pragma once
// The records the graphs are computed from: only the fields the graphs read, held in memory for every
// graph of one data set. Text is the stored text in upper case (table bytes, Windows-1252), cut to the
// field's width; a date is the empty date when the record has none; amounts are plain numbers.

#include <QString>
#include <string>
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

// What the graph selector holds: the records of the loaded data set and which set that is.
struct GraphDataSet {
    std::vector<PrimaryRecord> PrimaryRecords;
    std::vector<ItemGraphRecord> ItemRecords;
    QString LoadedDataSet = QStringLiteral("NONE");
    int LoadedModule = 99;
};

}  // namespace reports
