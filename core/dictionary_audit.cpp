// The audit tables, the templates the agents, the merge and the audit disk copy, and the agents'
// schedule table.

#include <stdexcept>

#include "core/dictionary_fields.h"

namespace core::dictionary {

namespace {

const TableSpec& workstationTable() {
    static const TableSpec table = [] {
        for (auto& t : inventoryTables())
            if (t.fileName == "WORKSTAT.DBF")
                return t;
        throw std::logic_error("the inventory tables lack WORKSTAT.DBF");
    }();
    return table;
}

TableSpec auditLog() {
    return {"AUDIT.DBF",
            {workstationNumber(), character("FIELD", 10), character("OLD_VALUE", 25),
             character("NEW_VALUE", 25), date("AUDIT_DATE"), character("AUDIT_TIME", 8)},
            {}};
}

TableSpec programs() {
    return {"PROGRAM.DBF",
            {character("FILE", 15), character("PROGRAM", 40), character("COMPANY", 40), character("CODE", 1),
             character("SIZE", 9), character("KEY", 24)},
            {upperTag("PROGRAM"), upperTag("KEY")}};
}

TableSpec excludedFiles() {
    return {"EXCLUDE.DBF", {character("FILE", 15), character("DESCRIPT", 40)}, {upperTag("FILE")}};
}

TableSpec unidentifiedFiles() {
    return {"UNIDENT.DBF", {workstationNumber(), character("FILE", 15), character("PATH", 40)}, {}};
}

// The hardware record an agent appends to its copy HW<n>.dbf: the workstation fields the agents write,
// and NET_ADDR, which the merge reads when it adds a workstation. The merge copies field by field by
// name, so each keeps the workstation table's shape.
TableSpec hardwareTemplate() {
    return {
        "DEVPROBE.DBF",
        fieldsOf(workstationTable(),
                 {"CPU",       "CPU_SPEED", "BUS",       "BIOS_DATE", "FPU",        "KEYBOARD",   "MOUSE",
                  "MOUSE_VER", "VIDEO",     "DRIVE_A",   "DRIVE_B",   "DRIVE_C",    "FREE_C",     "DRIVE_D",
                  "FREE_D",    "DRIVE_E",   "FREE_E",    "DOS_MEM",   "FRE_MEM",    "EXT_MEM",    "EXP_MEM",
                  "SER_PORTS", "PAR_PORTS", "GAM_PORTS", "DOS_VER",   "AUDIT_DATE", "AUDIT_TIME", "LOGIN",
                  "NET_ADDR",  "NODE_ADDR", "LAN_CARD",  "TCPIP",     "DRIVE_TYPE"}),
        {}};
}

// One record per line of an agent's program list FI<n>.txt, stored as the raw record image, so the
// fields follow the line's columns: 1-14 the name, 15-30 the size, 31 on the directory.
TableSpec programListTemplate() {
    return {"FI.DBF", {character("FILE", 14), character("SIZE", 16), fullPath("PATH")}, {}};
}

TableSpec softwareResultTemplate() {
    return {"SWAUDIT.DBF", {character("FILE", 15), character("PROGRAM", 40), character("COMPANY", 40)}, {}};
}

const std::vector<std::string>& typedInWorkstationFields() {
    static const std::vector<std::string> names{
        "WS_NUM",   "NAME", "POSITION", "PHONE",   "PHONE_EXT", "MODEM", "MODEM_EXT", "FAX", "FAX_EXT",
        "DEPT_NUM", "DEPT", "LOCATION", "NETWORK", "ID_1",      "ID_2",  "ID_3",      "ID_4"};
    return names;
}

TableSpec stagingTemplate() {
    auto names = typedInWorkstationFields();
    names.push_back("NOTE");
    return {"NEW.DBF", fieldsOf(workstationTable(), names), {}};
}

TableSpec diskNewWorkstations() {
    TableSpec t{"NEWWS.DBF", fieldsOf(workstationTable(), typedInWorkstationFields()), {}};
    appendNumbered(t.fields, "WORKCOM", 1, 3, commentLine);
    return t;
}

// The workstations to audit with a disk: what identifies a workstation and its person.
TableSpec diskWorkstations() {
    auto names = typedInWorkstationFields();
    names.push_back("LOGIN");
    names.push_back("NODE_ADDR");
    return {"WS.DBF", fieldsOf(workstationTable(), names), {}};
}

// Read by the agents from their own directory; the program never writes it.
TableSpec agentSchedule() {
    TableSpec t{"Nodescan.dbf", {date("DATE"), number("MONTH_DATE", 2)}, {}};
    for (const char* day : {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"})
        t.fields.push_back(logical(day));
    return t;
}

}  // namespace

std::vector<TableSpec> auditTables() {
    return {auditLog(),
            programs(),
            excludedFiles(),
            unidentifiedFiles(),
            hardwareTemplate(),
            programListTemplate(),
            softwareResultTemplate(),
            stagingTemplate(),
            diskNewWorkstations(),
            diskWorkstations(),
            agentSchedule()};
}

}  // namespace core::dictionary
