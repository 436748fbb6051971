#pragma once
// The computation of one graph: from the loaded records, the graph number and the window's date range,
// the rows of the two graph tables (monthly series and single values). Every graph number stands for a
// count or a sum of money grouped by a text field, by calendar month, or both.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/xbase/date.h"
#include "reports/graph_records.h"

namespace xbase {
class Table;
}

namespace reports {

// The date presets of the viewer's list.
enum DatePreset { dpAll = 0, dpToday, dpYearToDate, dpMonthToDate, dpPreviousYear, dpPreviousMonth };

struct GraphDates {
    int preset = dpAll;
    xbase::Date from, to;
};

struct MonthlyRow {
    std::string title;
    std::array<std::optional<double>, 12> months;  // January first; empty: no value that month
};

struct SingleRow {
    std::string title;
    double value = 0;
};

struct GraphTables {
    std::vector<MonthlyRow> monthly;
    std::vector<SingleRow> single;
    bool monthlySource = false;  // the graph shows the monthly table (else the single-value one)
    bool resetToAll = false;     // a graph over all records: the window goes to the preset All
};

// Runs on any thread; it reads every loaded record (the viewer runs it off the window's thread).
GraphTables computeGraph(int graphNum, const GraphDataSet& data, const GraphDates& dates);

// The loaded records computeGraph went through on the calling thread so far.
uint64_t recordsComputedOnThisThread();

// The calendar months (1..12) a yearly range touches, in order from its first, each once: a range
// from 15 March to 15 March of the next year touches all twelve (the two parts of March share one
// column of the monthly table). A To before From keeps the months from From's to To's.
std::vector<int> rangeMonths(xbase::Date from, xbase::Date to);

// Empties both tables and writes the rows (table bytes).
void writeGraphTables(const GraphTables& tables, xbase::Table& monthly, xbase::Table& single);

}  // namespace reports
