// Workstations, their items, the product catalogue, the item log and the next workstation number.

#include "core/dictionary_fields.h"

namespace core::dictionary {

namespace {

TableSpec workstations() {
    TableSpec t{"WORKSTAT.DBF",
                {},
                {upperTag("NAME"), upperTag("LOCATION"), upperTag("DEPT_NUM"), upperTag("DEPT"),
                 tag("WS_NUM", "WS_NUM"), upperTag("NETWORK"), tag("AUDIT_DATE", "AUDIT_DATE"),
                 upperTag("NODE_ADDR")}};
    auto& f = t.fields;
    f.push_back(workstationNumber());
    f.push_back(character("NAME", 30));
    f.push_back(character("POSITION", 30));
    f.push_back(character("PHONE", 15));
    f.push_back(character("PHONE_EXT", 5));
    f.push_back(character("MODEM", 15));
    f.push_back(character("MODEM_EXT", 5));
    f.push_back(character("FAX", 15));
    f.push_back(character("FAX_EXT", 5));
    f.push_back(character("DEPT_NUM", 8));
    f.push_back(character("DEPT", 30));
    f.push_back(character("LOCATION", 15));
    f.push_back(character("NETWORK", 15));
    appendNumbered(f, "ID_", 1, 6, [](std::string n) { return character(std::move(n), 40); });
    f.push_back(character("CPU", 20));
    f.push_back(character("CPU_SPEED", 10));
    f.push_back(character("BUS", 8));
    f.push_back(character("BIOS_DATE", 20));
    f.push_back(character("FPU", 10));
    f.push_back(character("KEYBOARD", 10));
    f.push_back(character("MOUSE", 20));
    f.push_back(character("MOUSE_VER", 10));
    f.push_back(character("VIDEO", 20));
    f.push_back(character("DRIVE_A", 25));
    f.push_back(character("DRIVE_B", 25));
    for (const char* drive : {"C", "D", "E"}) {
        f.push_back(wholeNumber(std::string("DRIVE_") + drive));
        f.push_back(wholeNumber(std::string("FREE_") + drive));
    }
    for (const char* memory : {"DOS_MEM", "FRE_MEM", "EXT_MEM", "EXP_MEM", "VID_MEM"})
        f.push_back(wholeNumber(memory));
    for (const char* ports : {"SER_PORTS", "PAR_PORTS", "GAM_PORTS"})
        f.push_back(smallInteger(ports));
    f.push_back(character("DOS_VER", 20));
    f.push_back(date("AUDIT_DATE"));
    f.push_back(character("AUDIT_TIME", 8));
    f.push_back(character("LOGIN", 30));
    f.push_back(character("NET_ADDR", 30));
    f.push_back(character("NODE_ADDR", 30));
    for (const char* net : {"NET", "IPX_VER", "SPX_VER", "DRIVER_VER"})
        f.push_back(character(net, 10));
    f.push_back(character("LAN_CARD", 55));
    f.push_back(character("LAN_IRQ", 10));
    f.push_back(character("LAN_IO", 10));
    f.push_back(character("SHELL_VER", 10));
    f.push_back(memo("NOTE"));
    f.push_back(character("GRAPHIC", 80));
    f.push_back(character("EMAILADDR", 50));
    f.push_back(character("TCPIP", 30));
    f.push_back(character("DRIVE_TYPE", 30));
    return t;
}

TableSpec items() {
    TableSpec t{"ITEM.DBF",
                {},
                {tag("WS_NUM", "WS_NUM"), upperTag("PRODUCT"), upperTag("SER_NUM"), upperTag("MISCTEXT1"),
                 upperTag("MISCTEXT2"), upperTag("TYPE")}};
    auto& f = t.fields;
    f.push_back(character("PRODUCT", 55));
    f.push_back(character("MANUFACT", 55));
    f.push_back(character("TYPE", 30));
    f.push_back(character("PART_NUM", 20));
    f.push_back(character("SER_NUM", 30));
    f.push_back(workstationNumber());
    f.push_back(character("VENDOR", 30));
    f.push_back(date("PUR_DAT"));
    f.push_back(money("PUR_PRI"));
    f.push_back(character("PO_NUM", 15));
    f.push_back(character("LEASOR", 15));
    f.push_back(character("LEASE_NUM", 15));
    f.push_back(date("LEASE_TO"));
    f.push_back(money("LEASE_COST"));
    f.push_back(date("INSTALL_DT"));
    f.push_back(character("INSTALL_BY", 15));
    f.push_back(date("WARR_TO"));
    f.push_back(character("MAIN_WITH", 30));
    f.push_back(character("MAIN_NUM", 15));
    f.push_back(date("MAIN_TO"));
    f.push_back(money("MAIN_COST"));
    f.push_back(character("MISCTEXT1", 40));
    f.push_back(character("MISCTEXT2", 40));
    f.push_back(date("MISCDATE1"));
    f.push_back(date("MISCDATE2"));
    f.push_back(decimalNumber("MISCNUM1"));
    f.push_back(wholeNumber("MISCINT1"));
    f.push_back(memo("NOTE"));
    f.push_back(logical("MARKED"));
    return t;
}

TableSpec products() {
    TableSpec t{"PRODUCT.DBF", {}, {upperTag("PRODUCT")}};
    auto& f = t.fields;
    f.push_back(character("PRODUCT", 55));
    f.push_back(character("MANUFACT", 55));
    f.push_back(character("TYPE", 30));
    f.push_back(character("PART_NUM", 20));
    f.push_back(character("VERSION", 12));
    f.push_back(character("VENDOR", 30));
    f.push_back(money("PRICE"));
    f.push_back(character("WARRANTY", 30));
    f.push_back(character("SUPPORT", 12));
    f.push_back(character("MAINTENANC", 30));
    f.push_back(character("CONTACT", 12));
    appendNumbered(f, "PRODCOM", 1, 4, commentLine);
    return t;
}

TableSpec itemHistory() {
    return {"HISTORY.DBF",
            {date("DATE"), character("TIME", 6), character("USERID", 30), character("MODULE", 20),
             character("DESCRIPT", 100)},
            {}};
}

TableSpec nextWorkstationNumber() {
    return {"LASTWS.DBF", {workstationNumber("LASTWS")}, {}};
}

}  // namespace

std::vector<TableSpec> inventoryTables() {
    return {workstations(), items(), products(), itemHistory(), nextWorkstationNumber()};
}

}  // namespace core::dictionary
