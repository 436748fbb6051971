#pragma once
// The data dictionary: every table of a data directory with its fields, its index tags and its memo
// file, held once here. vkinit writes a new data directory from it, the tests build their fixtures
// from it, and the pack and reindex re-creates the tags from it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/schema.h"

namespace core {

// The workstation that collects equipment belonging to no workstation.
inline constexpr int UNASSIGNED_WS_NUM = 999999;

// Every table of a data directory, in a stable order: the settings, staff and code tables, inventory,
// audit (with the templates and the agents' schedule), help desk, purchasing, training, library,
// reports and graphs.
const std::vector<xbase::TableSpec>& dataDictionary();

// The table of that name, with or without its extension, matched without regard to case
// ("last.dbf", "LAST", "Last.Dbf"); nullptr when the dictionary has no such table.
const xbase::TableSpec* findTable(std::string_view name);

// As findTable, but an unknown name throws std::out_of_range naming it.
const xbase::TableSpec& tableSpec(std::string_view name);

// Templates are copied under new names (a plain file copy), never written in place.
bool isTemplate(std::string_view name);

// The shape of a field of a dictionary table; nullptr when the table or the field is unknown.
const xbase::FieldSpec* findField(std::string_view table, std::string_view field);

// A record a new installation needs, field name to value as text: numbers in decimal, logicals
// "T" or "F", dates "YYYYMMDD"; fields not named stay blank.
struct InitialRecord {
    std::string table;
    std::vector<std::pair<std::string, std::string>> values;
};

// The one-record settings and next-number tables, the unassigned-equipment workstation and the
// agents' schedule (one record that schedules nothing), in the order they are appended. Rows that
// ship with the system (catalogues) belong here too, one entry per row.
const std::vector<InitialRecord>& initialRecords();

}  // namespace core
