// Work orders, the last work-order number and the solutions knowledge base.

#include "core/dictionary_fields.h"

namespace core::dictionary {

namespace {

// In the order the help-desk data module declares the fields.
TableSpec workOrders() {
    TableSpec t{"TASKS.DBF",
                {},
                {descendingTag("WO_NUM", "WO_NUM"), descendingTag("COMPLETED", "COMPLETED"), upperTag("TYPE"),
                 upperTag("REQUEST"), upperTag("PRIORITY"), upperTag("RESPONS"), upperTag("DEPT_NUM"),
                 tag("WS_NUM", "WS_NUM"), tag("FT", "FT")}};
    auto& f = t.fields;
    f.push_back(date("COMPLETED"));
    f.push_back(workOrderNumber("WO_NUM"));
    f.push_back(date("REQDATE"));
    f.push_back(character("REQTIME", 6));
    f.push_back(character("TASK", 50));
    f.push_back(character("REQUEST", 30));
    f.push_back(character("RESPONS", 30));
    f.push_back(character("TYPE", 30));
    f.push_back(character("OPENBY", 15));
    f.push_back(date("OPENDATE"));
    f.push_back(character("OPENTIME", 6));
    f.push_back(character("MODIBY", 15));
    f.push_back(date("MODIDATE"));
    f.push_back(character("MODITIME", 6));
    f.push_back(date("CLSDDATE"));
    f.push_back(character("CLSDTIME", 6));
    f.push_back(character("ELAPSETIME", 20));
    f.push_back(character("PRIORITY", 30));
    f.push_back(date("DUEDATE"));
    f.push_back(date("ASSNDATE"));
    f.push_back(money("RATE"));
    f.push_back(money("CHARGE"));
    f.push_back(workstationNumber());
    f.push_back(character("DEPT_NUM", 8));
    f.push_back(character("DEPT", 30));
    f.push_back(character("PHONE", 30));
    f.push_back(character("PHONE_EXT", 8));
    f.push_back(character("LOCATION", 30));
    f.push_back(memo("DESCRIPT"));
    appendNumbered(f, "WO_TEXT", 3, 6, [](std::string n) { return character(std::move(n), 40); });
    f.push_back(date("WO_DATE1"));
    f.push_back(date("WO_DATE2"));
    f.push_back(decimalNumber("WO_NUM1"));
    f.push_back(wholeNumber("WO_INT1"));
    f.push_back(memo("NOTE"));
    f.push_back(logical("FT"));
    f.push_back(character("CLSDBY", 15));
    f.push_back(number("HOURS", 9, 3));
    f.push_back(character("WO_TEXT1", 40));
    f.push_back(character("WO_TEXT2", 40));
    f.push_back(wholeNumber("ELAPSEMIN"));
    return t;
}

TableSpec lastWorkOrderNumber() {
    return {"Last.Dbf", {workOrderNumber("LAST")}, {}};
}

TableSpec solutions() {
    return {"SOLUTION.DBF",
            {character("SUMMARY", 50), character("TYPE", 30), memo("DETAIL")},
            {upperTag("SUMMARY"), upperTag("TYPE")}};
}

}  // namespace

std::vector<TableSpec> helpDeskTables() {
    return {workOrders(), lastWorkOrderNumber(), solutions()};
}

}  // namespace core::dictionary
