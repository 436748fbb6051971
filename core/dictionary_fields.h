#pragma once
// Building blocks of the data dictionary: one constructor per stored field kind, and the numeric shapes
// chosen once for the whole directory. A field that appears in several files takes its shape from here,
// so the same field has the same type, width and decimals wherever it is stored.

#include <string>
#include <vector>

#include "platform/xbase/schema.h"

namespace core::dictionary {

using xbase::FieldSpec;
using xbase::TableSpec;
using xbase::TagSpec;

inline FieldSpec character(std::string name, int width) {
    return {std::move(name), 'C', width, 0};
}
inline FieldSpec number(std::string name, int width, int decimals = 0) {
    return {std::move(name), 'N', width, decimals};
}
inline FieldSpec date(std::string name) {
    return {std::move(name), 'D', 8, 0};
}
inline FieldSpec logical(std::string name) {
    return {std::move(name), 'L', 1, 0};
}
// FoxPro 2.x memo fields hold the memo's block number as 10 ASCII digits.
inline FieldSpec memo(std::string name) {
    return {std::move(name), 'M', 10, 0};
}

// Chosen numeric shapes.
// A workstation number holds 999999, the unassigned-equipment workstation.
inline FieldSpec workstationNumber(std::string name = "WS_NUM") {
    return number(std::move(name), 6);
}
// Money carries two decimals; 999,999,999.99 at most.
inline FieldSpec money(std::string name) {
    return number(std::move(name), 12, 2);
}
// A small integer has at most 4 digits, so it reads as an integer.
inline FieldSpec smallInteger(std::string name) {
    return number(std::move(name), 4);
}
// A whole number wider than a small integer (counts, megabytes, kilobytes, user-defined integers).
inline FieldSpec wholeNumber(std::string name) {
    return number(std::move(name), 10);
}
// A user-defined number shown and edited with two decimals.
inline FieldSpec decimalNumber(std::string name) {
    return number(std::move(name), 12, 2);
}
// Work-order numbers: more than 4 digits.
inline FieldSpec workOrderNumber(std::string name) {
    return number(std::move(name), 8);
}
// A percentage with three decimals ("%##0.000").
inline FieldSpec percentage(std::string name) {
    return number(std::move(name), 7, 3);
}
// A full path of a file on a workstation or of a program to start.
inline FieldSpec fullPath(std::string name) {
    return character(std::move(name), 254);
}
// A graph value: a count or a sum of money.
inline FieldSpec graphValue(std::string name) {
    return number(std::move(name), 15, 2);
}
// A caption of a user-defined field: holds "User Def." and "ID #5" with room to spare.
inline FieldSpec caption(std::string name) {
    return character(std::move(name), 20);
}
// A free comment line of a form.
inline FieldSpec commentLine(std::string name) {
    return character(std::move(name), 78);
}

// Tags: ascending, no condition, not unique unless said.
inline TagSpec tag(std::string name, std::string key) {
    return {std::move(name), std::move(key), "", false, false};
}
inline TagSpec descendingTag(std::string name, std::string key) {
    return {std::move(name), std::move(key), "", true, false};
}
// The usual tag of a character field: the field's name over its upper-cased value.
inline TagSpec upperTag(const std::string& field) {
    return tag(field, "UPPER(" + field + ")");
}

// Appends name1 .. nameN made by make(nameK), e.g. COMMENT1 .. COMMENT3.
template <typename Make>
void appendNumbered(std::vector<FieldSpec>& fields, const std::string& stem, int from, int to, Make make) {
    for (int k = from; k <= to; ++k)
        fields.push_back(make(stem + std::to_string(k)));
}

// The tables of each group, in the order their layouts list them.
std::vector<TableSpec> settingsTables();
std::vector<TableSpec> staffAndCodeTables();
std::vector<TableSpec> inventoryTables();
std::vector<TableSpec> auditTables();  // includes the audit templates and the agents' schedule
std::vector<TableSpec> helpDeskTables();
std::vector<TableSpec> purchasingTrainingLibraryReportGraphTables();

// Copies the named fields of a table, in the order named, with the table's shapes; a name the table
// lacks is a programming error and throws std::logic_error.
std::vector<FieldSpec> fieldsOf(const TableSpec& table, const std::vector<std::string>& names);

}  // namespace core::dictionary
