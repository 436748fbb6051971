// The staff table and the code tables behind the lookup lists.

#include "core/dictionary_fields.h"

namespace core::dictionary {

namespace {

TableSpec staff() {
    TableSpec t{"STAF.DBF", {}, {upperTag("NAME"), upperTag("LOGIN")}};
    auto& f = t.fields;
    f.push_back(character("NAME", 30));
    f.push_back(character("TITLE", 30));
    f.push_back(character("PHONE", 15));
    f.push_back(character("EXT", 15));
    f.push_back(character("FAX", 15));
    f.push_back(character("EMAILADDR", 50));
    f.push_back(character("ACCESSID", 20));
    f.push_back(character("PAGERID", 20));
    f.push_back(character("PORT", 6));
    f.push_back(character("BEEPER", 20));
    f.push_back(character("BEEPRETMSG", 20));
    f.push_back(money("RATE"));
    appendNumbered(f, "COMMENT", 1, 3, commentLine);
    f.push_back(character("LOGIN", 15));
    f.push_back(logical("PASSREQ"));
    // Holds the marked one-way form of the password (core/password.h), never the password.
    f.push_back(character("PASSWORD", 15));
    for (const char* right : {"INVENTORY", "AUDITING", "PURCHASING", "HELPDESK", "TRAINING", "LIBRARY",
                              "REPORTING", "ADMINISTRA"})
        f.push_back(smallInteger(right));
    f.push_back(character("ESCALATETO", 30));
    f.push_back(smallInteger("ESCALATDAY"));
    return t;
}

TableSpec departments() {
    TableSpec t{"DEPT.DBF",
                {character("DEPT_NUM", 8), character("DEPT", 30), character("DEPT_HEAD", 30),
                 character("DEPT_PHON", 15), character("DEPT_FAX", 15), character("DEPT_LOC", 15)},
                {upperTag("DEPT_NUM"), upperTag("DEPT")}};
    appendNumbered(t.fields, "COMMENT", 1, 3, commentLine);
    return t;
}

TableSpec oneFieldCodeTable(std::string fileName, std::string field, int width) {
    return {std::move(fileName), {character(field, width)}, {upperTag(field)}};
}

TableSpec workOrderTypes() {
    return {"TASKTYPE.DBF", {character("TYPE", 30), character("SPECIALIST", 30)}, {upperTag("TYPE")}};
}

TableSpec vendors() {
    TableSpec t{"VENDOR.DBF", {}, {upperTag("COMPANY")}};
    auto& f = t.fields;
    f.push_back(character("COMPANY", 30));
    f.push_back(character("CONTACT", 30));
    f.push_back(character("EMAILADDR", 50));
    f.push_back(character("WEBSITE", 60));
    appendNumbered(f, "ADDRESS", 1, 3, [](std::string n) { return character(std::move(n), 30); });
    f.push_back(character("TITLE", 30));
    f.push_back(character("PHONE", 15));
    f.push_back(character("EXT", 7));
    f.push_back(character("FAX", 15));
    appendNumbered(f, "COMMENT", 1, 3, commentLine);
    return t;
}

}  // namespace

std::vector<TableSpec> staffAndCodeTables() {
    return {staff(),
            departments(),
            oneFieldCodeTable("LOCATION.DBF", "LOCATION", 15),
            oneFieldCodeTable("NETWORK.DBF", "NETWORK", 15),
            oneFieldCodeTable("PRIORITY.DBF", "PRIORITY", 30),
            oneFieldCodeTable("PRODTYPE.DBF", "TYPE", 30),
            workOrderTypes(),
            vendors()};
}

}  // namespace core::dictionary
