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

        return std::vector<InitialRecord>{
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
    }();
    return records;
}

}  // namespace core
