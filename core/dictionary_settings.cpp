// The one-record settings tables.

#include "core/dictionary_fields.h"

namespace core::dictionary {

namespace {

TableSpec config() {
    TableSpec t{"CONFIG.DBF", {}, {}};
    auto& f = t.fields;
    appendNumbered(f, "SHIPTO", 1, 4, [](std::string n) { return character(std::move(n), 50); });
    appendNumbered(f, "BILLTO", 1, 4, [](std::string n) { return character(std::move(n), 50); });
    f.push_back(character("DATETYPE", 8));
    f.push_back(logical("AUTOFILL"));
    f.push_back(logical("CUSTOMPO"));
    f.push_back(logical("CUSTOMWO"));
    f.push_back(percentage("PO_TAXRATE"));
    f.push_back(logical("PO_AUTONUM"));
    f.push_back(logical("EDIT_WONUM"));
    f.push_back(logical("NEWLOGIN"));
    f.push_back(logical("HISTORYLOG"));
    appendNumbered(f, "KBASENAME", 1, 3, [](std::string n) { return character(std::move(n), 10); });
    appendNumbered(f, "KBASEEXE", 1, 3, [](std::string n) { return fullPath(std::move(n)); });
    f.push_back(logical("PO_OVERDUE"));
    f.push_back(logical("WO_OVERDUE"));
    return t;
}

TableSpec notificationConfig() {
    return {"NCONFIG.DBF",
            {
                character("EMAILTYPE", 40),
                character("NETTYPE", 20),
                character("PORT", 6),
                character("BEEPBAUD", 6),
                character("BEEPINITST", 30),
                character("BEEPDIALST", 30),
                character("BEEPTODIAL", 20),
                character("BEEPRETMSG", 20),
                character("BEEPDELAY", 2),
                character("BEEPTERMST", 1),
                character("ALPHBAUD", 6),
                character("ALPHINITST", 30),
                character("ALPHDIALST", 30),
                character("ALPHACCESS", 20),
                character("ALPHPAGEID", 20),
                character("ALPHMAXBLK", 4),
            },
            {}};
}

TableSpec userFieldCaptions() {
    TableSpec t{"USERFLDS.DBF", {}, {}};
    auto& f = t.fields;
    appendNumbered(f, "ITEM", 1, 6, caption);
    appendNumbered(f, "WORK", 1, 6, caption);
    appendNumbered(f, "WO_TEXT", 1, 6, caption);
    appendNumbered(f, "WO_DATE", 1, 2, caption);
    f.push_back(caption("WO_NUM1"));
    f.push_back(caption("WO_INT1"));
    appendNumbered(f, "PO_TEXT", 1, 4, caption);
    appendNumbered(f, "PO_DATE", 1, 2, caption);
    f.push_back(caption("PO_NUM1"));
    f.push_back(caption("PO_INT1"));
    return t;
}

TableSpec auditCaptureList() {
    TableSpec t{"AUDITCFG.DBF", {}, {}};
    appendNumbered(t.fields, "F", 1, 10, fullPath);
    return t;
}

}  // namespace

std::vector<TableSpec> settingsTables() {
    return {config(), notificationConfig(), userFieldCaptions(), auditCaptureList()};
}

}  // namespace core::dictionary
