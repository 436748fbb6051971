#include "core/demo_records.h"

#include <QDate>
#include <string>
#include <utility>
#include <vector>

#include "core/new_data_directory.h"
#include "core/password.h"
#include "platform/xbase/table.h"

namespace core {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

std::string daysFromToday(int days) {
    return QDate::currentDate().addDays(days).toString("yyyyMMdd").toStdString();
}

void append(const std::filesystem::path& directory, const char* table, const std::vector<Values>& rows) {
    auto t = xbase::Table::open((directory / table).string());
    for (const auto& row : rows)
        appendRecord(*t, row);
}

void setFirst(const std::filesystem::path& directory, const char* table, const char* field,
              const std::string& value) {
    auto t = xbase::Table::open((directory / table).string());
    t->top();
    t->putString(t->requireField(field), value);
    t->flush();
}

Values staffMember(const char* name, const char* title, const char* login, const char* helpDeskRight) {
    Values v{{"NAME", name},    {"TITLE", title},
             {"LOGIN", login},  {"PASSWORD", hashPassword("demo").toStdString()},
             {"RATE", "45.00"}, {"PORT", "COM1"}};
    for (const char* right : {"INVENTORY", "AUDITING", "PURCHASING", "TRAINING", "LIBRARY", "REPORTING"})
        v.emplace_back(right, "1");
    v.emplace_back("HELPDESK", helpDeskRight);
    v.emplace_back("ADMINISTRA", "3");
    return v;
}

Values workstation(int number, const char* name, const char* position, const char* deptNum, const char* dept,
                   const char* location, const char* phone) {
    return {{"WS_NUM", std::to_string(number)},
            {"NAME", name},
            {"POSITION", position},
            {"DEPT_NUM", deptNum},
            {"DEPT", dept},
            {"LOCATION", location},
            {"NETWORK", "Main LAN"},
            {"PHONE", phone}};
}

}  // namespace

void addDemoRecords(const std::filesystem::path& d) {
    append(d, "DEPT.DBF",
           {{{"DEPT_NUM", "100"}, {"DEPT", "Information Technology"}, {"DEPT_HEAD", "Pat Jones"}},
            {{"DEPT_NUM", "200"}, {"DEPT", "Accounting"}, {"DEPT_HEAD", "Sam Rivera"}},
            {{"DEPT_NUM", "300"}, {"DEPT", "Sales"}, {"DEPT_HEAD", "Alex Morgan"}}});
    append(d, "LOCATION.DBF", {{{"LOCATION", "Head Office"}}, {{"LOCATION", "Warehouse"}}});
    append(d, "NETWORK.DBF", {{{"NETWORK", "Main LAN"}}});
    append(d, "PRIORITY.DBF",
           {{{"PRIORITY", "1 - Urgent"}},
            {{"PRIORITY", "2 - High"}},
            {{"PRIORITY", "3 - Normal"}},
            {{"PRIORITY", "4 - Low"}}});
    append(d, "PRODTYPE.DBF",
           {{{"TYPE", "COMPUTER"}},
            {{"TYPE", "MONITOR"}},
            {{"TYPE", "PRINTER"}},
            {{"TYPE", "SOFTWARE"}},
            {{"TYPE", "SUPPLIES"}}});
    append(d, "TASKTYPE.DBF",
           {{{"TYPE", "Hardware"}, {"SPECIALIST", "Pat Jones"}},
            {{"TYPE", "Software"}, {"SPECIALIST", "Lee Chan"}},
            {{"TYPE", "Network"}, {"SPECIALIST", "Pat Jones"}}});
    append(d, "VENDOR.DBF",
           {{{"COMPANY", "Northwind Computers"},
             {"CONTACT", "Dana White"},
             {"ADDRESS1", "12 Harbour Road"},
             {"ADDRESS2", "Springfield"},
             {"PHONE", "555-0100"}}});
    append(d, "STAF.DBF",
           {staffMember("Pat Jones", "Technician", "PJONES", "1"),
            staffMember("Lee Chan", "Support Analyst", "LCHAN", "4")});
    append(d, "PRODUCT.DBF",
           {{{"PRODUCT", "Office Desktop 5000"},
             {"MANUFACT", "Acme"},
             {"TYPE", "COMPUTER"},
             {"PRICE", "899.00"},
             {"VENDOR", "Northwind Computers"}},
            {{"PRODUCT", "24in Monitor"},
             {"MANUFACT", "Acme"},
             {"TYPE", "MONITOR"},
             {"PRICE", "189.99"},
             {"VENDOR", "Northwind Computers"}},
            {{"PRODUCT", "Laser Printer L2"},
             {"MANUFACT", "Printworks"},
             {"TYPE", "PRINTER"},
             {"PRICE", "249.50"},
             {"VENDOR", "Northwind Computers"}}});
    append(d, "WORKSTAT.DBF",
           {workstation(1, "Robin Baker", "Accountant", "200", "Accounting", "Head Office", "555-0111"),
            workstation(2, "Chris Hale", "Sales Manager", "300", "Sales", "Head Office", "555-0112"),
            workstation(3, "Jo Turner", "Clerk", "200", "Accounting", "Warehouse", "555-0113"),
            workstation(4, "Pat Jones", "Technician", "100", "Information Technology", "Head Office",
                        "555-0114")});
    setFirst(d, "LASTWS.DBF", "LASTWS", "5");
    append(d, "ITEM.DBF",
           {{{"PRODUCT", "Office Desktop 5000"},
             {"MANUFACT", "Acme"},
             {"TYPE", "COMPUTER"},
             {"SER_NUM", "AC-1001"},
             {"WS_NUM", "1"},
             {"VENDOR", "Northwind Computers"},
             {"PUR_DAT", daysFromToday(-400)},
             {"PUR_PRI", "899.00"}},
            {{"PRODUCT", "24in Monitor"},
             {"MANUFACT", "Acme"},
             {"TYPE", "MONITOR"},
             {"SER_NUM", "MN-2001"},
             {"WS_NUM", "1"},
             {"PUR_PRI", "189.99"}},
            {{"PRODUCT", "Office Desktop 5000"},
             {"MANUFACT", "Acme"},
             {"TYPE", "COMPUTER"},
             {"SER_NUM", "AC-1002"},
             {"WS_NUM", "2"},
             {"PUR_PRI", "899.00"}},
            {{"PRODUCT", "Laser Printer L2"},
             {"MANUFACT", "Printworks"},
             {"TYPE", "PRINTER"},
             {"SER_NUM", "LP-3001"},
             {"WS_NUM", "999999"},
             {"PUR_PRI", "249.50"}}});
    append(d, "TASKS.DBF",
           {{{"WO_NUM", "1"},
             {"REQDATE", daysFromToday(-20)},
             {"REQTIME", "9:15a"},
             {"TASK", "Printer jams on every page"},
             {"REQUEST", "Robin Baker"},
             {"RESPONS", "Pat Jones"},
             {"TYPE", "Hardware"},
             {"PRIORITY", "2 - High"},
             {"OPENBY", "PJONES"},
             {"OPENDATE", daysFromToday(-20)},
             {"WS_NUM", "1"},
             {"DEPT_NUM", "200"},
             {"DEPT", "Accounting"},
             {"PHONE", "555-0111"},
             {"LOCATION", "Head Office"},
             {"DUEDATE", daysFromToday(-13)},
             {"RATE", "45.00"},
             {"DESCRIPT", "The printer at the front desk jams on every page."}},
            {{"WO_NUM", "2"},
             {"REQDATE", daysFromToday(-3)},
             {"REQTIME", "2:40p"},
             {"TASK", "Install the spreadsheet program"},
             {"REQUEST", "Chris Hale"},
             {"RESPONS", "Lee Chan"},
             {"TYPE", "Software"},
             {"PRIORITY", "3 - Normal"},
             {"OPENBY", "LCHAN"},
             {"OPENDATE", daysFromToday(-3)},
             {"WS_NUM", "2"},
             {"DEPT_NUM", "300"},
             {"DEPT", "Sales"},
             {"PHONE", "555-0112"},
             {"LOCATION", "Head Office"},
             {"DUEDATE", daysFromToday(7)},
             {"RATE", "45.00"}},
            {{"WO_NUM", "3"},
             {"REQDATE", daysFromToday(-30)},
             {"REQTIME", "11:05a"},
             {"TASK", "No network connection"},
             {"REQUEST", "Jo Turner"},
             {"RESPONS", "Pat Jones"},
             {"TYPE", "Network"},
             {"PRIORITY", "1 - Urgent"},
             {"OPENBY", "PJONES"},
             {"OPENDATE", daysFromToday(-30)},
             {"WS_NUM", "3"},
             {"DEPT_NUM", "200"},
             {"DEPT", "Accounting"},
             {"PHONE", "555-0113"},
             {"LOCATION", "Warehouse"},
             {"COMPLETED", daysFromToday(-29)},
             {"CLSDDATE", daysFromToday(-29)},
             {"CLSDTIME", "4:30p"},
             {"CLSDBY", "PJONES"},
             {"HOURS", "1.5"},
             {"RATE", "45.00"},
             {"CHARGE", "67.50"},
             {"NOTE", "Replaced the network cable."}}});
    setFirst(d, "Last.Dbf", "LAST", "3");
}

}  // namespace core
