#include "core/data_dictionary.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/dictionary_fields.h"

namespace core {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string_view stem(std::string_view name) {
    if (name.size() > 4 && sameText(name.substr(name.size() - 4), ".DBF"))
        name.remove_suffix(4);
    return name;
}

}  // namespace

namespace dictionary {

std::vector<FieldSpec> fieldsOf(const TableSpec& table, const std::vector<std::string>& names) {
    std::vector<FieldSpec> picked;
    for (const auto& name : names) {
        bool found = false;
        for (const auto& field : table.fields)
            if (field.name == name) {
                picked.push_back(field);
                found = true;
                break;
            }
        if (!found)
            throw std::logic_error(table.fileName + " has no field " + name);
    }
    return picked;
}

}  // namespace dictionary

const std::vector<xbase::TableSpec>& dataDictionary() {
    static const std::vector<xbase::TableSpec> tables = [] {
        std::vector<xbase::TableSpec> all;
        for (auto group :
             {dictionary::settingsTables(), dictionary::staffAndCodeTables(), dictionary::inventoryTables(),
              dictionary::auditTables(), dictionary::helpDeskTables(),
              dictionary::purchasingTrainingLibraryReportGraphTables()})
            for (auto& table : group)
                all.push_back(std::move(table));
        return all;
    }();
    return tables;
}

const xbase::TableSpec* findTable(std::string_view name) {
    for (const auto& table : dataDictionary())
        if (sameText(stem(table.fileName), stem(name)))
            return &table;
    return nullptr;
}

const xbase::TableSpec& tableSpec(std::string_view name) {
    if (const auto* table = findTable(name))
        return *table;
    throw std::out_of_range("The data dictionary has no table " + std::string(name));
}

bool isTemplate(std::string_view name) {
    for (std::string_view t : {"DEVPROBE", "FI", "SWAUDIT", "NEW", "NEWWS", "WS", "graph1", "graph2"})
        if (sameText(stem(name), t))
            return true;
    return false;
}

const xbase::FieldSpec* findField(std::string_view table, std::string_view field) {
    const auto* spec = findTable(table);
    if (!spec)
        return nullptr;
    for (const auto& f : spec->fields)
        if (sameText(f.name, field))
            return &f;
    return nullptr;
}

const std::vector<InitialRecord>& initialRecords() {
    static const std::vector<InitialRecord> records = [] {
        // Captions of the user-defined fields: the defaults the upgrade gives, extended to the
        // captions it leaves alone so that no field of a new installation is unlabelled.
        InitialRecord captions{"USERFLDS.DBF", {}};
        for (int k = 1; k <= 6; ++k)
            captions.values.emplace_back("WORK" + std::to_string(k), "ID #" + std::to_string(k));
        for (const auto& field : tableSpec("USERFLDS.DBF").fields)
            if (field.name.rfind("WORK", 0) != 0)
                captions.values.emplace_back(field.name, "User Def.");

        // The graph catalogue: number (the computation), title, first chart type (1 vertical bars, 2
        // horizontal, 3 pie, 4 line, 5 stacked), module letter and the data set the computation reads.
        struct GraphRow {
            int num;
            const char* title;
            int display;
            const char* type;
            const char* dataSet;
        };
        static const GraphRow graphs[] = {
            {1, "Items by Type", 1, "I", "ITEM"},
            {18, "Item Cost by Type", 1, "I", "ITEM"},
            {2, "Items by Department", 1, "I", "INVENTORY"},
            {3, "Item Cost by Department", 1, "I", "INVENTORY"},
            {19, "Items by Location", 1, "I", "INVENTORY"},
            {20, "Item Cost by Location", 1, "I", "INVENTORY"},
            {21, "Items by Network", 1, "I", "INVENTORY"},
            {22, "Item Cost by Network", 1, "I", "INVENTORY"},
            {4, "Workstations by CPU", 3, "I", "WORKSTAT"},
            {13, "Workstations by Bus", 3, "I", "WORKSTAT"},
            {14, "Workstations by Video", 1, "I", "WORKSTAT"},
            {15, "Workstations by DOS Version", 1, "I", "WORKSTAT"},
            {16, "Workstations by Network Card", 1, "I", "WORKSTAT"},
            {17, "Workstations by Shell Version", 1, "I", "WORKSTAT"},
            {30, "Workstation Audits", 1, "I", "INVENTORY"},
            {5, "Purchase Orders", 1, "P", "PURCHASE"},
            {6, "Purchase Amounts", 1, "P", "PURCHASE"},
            {33, "Calls Completed", 1, "H", "TASKS"},
            {10, "Charges", 1, "H", "TASKS"},
            {7, "Calls by Assignee", 5, "H", "TASKS"},
            {8, "Calls by Priority", 5, "H", "TASKS"},
            {9, "Calls by Type", 5, "H", "TASKS"},
            {31, "Charges by Assignee", 5, "H", "TASKS"},
            {32, "Charges by Type", 5, "H", "TASKS"},
            {34, "Charges by Priority", 5, "H", "TASKS"},
            {24, "Classes", 1, "T", "TRAIHIST"},
            {25, "Training Cost", 1, "T", "TRAIHIST"},
            {23, "Classes by Department", 5, "T", "TRAIHIST"},
            {12, "Training Cost by Department", 5, "T", "TRAIHIST"},
            {26, "Classes by Instructor", 5, "T", "TRAIHIST"},
            {27, "Training Cost by Instructor", 5, "T", "TRAIHIST"},
            {28, "Classes by Course", 5, "T", "TRAIHIST"},
            {29, "Training Cost by Course", 5, "T", "TRAIHIST"},
        };

        auto records = std::vector<InitialRecord>{
            // The set-up code stays off: a new installation has its administrator.
            {"CONFIG.DBF", {{"NEWLOGIN", "F"}}},
            {"NCONFIG.DBF", {}},
            captions,
            {"AUDITCFG.DBF", {}},
            {"LASTWS.DBF", {{"LASTWS", "1"}}},
            {"Last.Dbf", {{"LAST", "0"}}},
            {"LASTPO.DBF", {{"LASTPO", "0"}}},
            {"WORKSTAT.DBF",
             {{"WS_NUM", std::to_string(UNASSIGNED_WS_NUM)}, {"NAME", "Unassigned Equipment"}}},
            {"Nodescan.dbf",
             {{"MONTH_DATE", "0"},
              {"SUNDAY", "F"},
              {"MONDAY", "F"},
              {"TUESDAY", "F"},
              {"WEDNESDAY", "F"},
              {"THURSDAY", "F"},
              {"FRIDAY", "F"},
              {"SATURDAY", "F"}}},
        };
        // The catalogue's first reports; their files are the shipped report files of the same stems.
        struct ReportRow {
            const char* stem;
            const char* description;
            const char* type;
            const char* dateKind;
            const char* summary;
        };
        const ReportRow catalogue[] = {
            {"WOSTATUS", "Work Orders by Status", "H", "", "F"},
            {"WOASSIGN", "Work Orders by Assignee", "H", "", "F"},
            {"WOCOMPL", "Completed Work Orders", "H", "WO", "T"},
            {"WSLIST", "Workstation Listing", "I", "", "F"},
            {"POLIST", "Purchase Order Listing", "P", "", "F"},
            {"PORECV", "Received Purchase Orders", "P", "II", "T"},
        };
        for (const ReportRow& r : catalogue)
            records.push_back({"Reports.dbf",
                               {{"REPORT", r.stem},
                                {"DESCRIPT", r.description},
                                {"TYPE", r.type},
                                {"DATADIC", r.dateKind},
                                {"SUMMARY", r.summary}}});
        for (const GraphRow& g : graphs)
            records.push_back({"GRAPHS.DBF",
                               {{"GRAPH_NUM", std::to_string(g.num)},
                                {"TITLE", g.title},
                                {"DISPLAY", std::to_string(g.display)},
                                {"TYPE", g.type},
                                {"DATABASE", g.dataSet}}});
        return records;
    }();
    return records;
}

}  // namespace core
