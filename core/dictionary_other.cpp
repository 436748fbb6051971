// Purchasing, training, library, report catalogue, graph catalogue and the graph data templates.

#include "core/dictionary_fields.h"

namespace core::dictionary {

namespace {

TableSpec purchaseOrders() {
    TableSpec t{"PURCHASE.DBF",
                {},
                {upperTag("PONUM"), descendingTag("PODATE", "PODATE"), descendingTag("RECEIVED", "RECEIVED"),
                 upperTag("VENDOR"), upperTag("RESPONS")}};
    auto& f = t.fields;
    f.push_back(date("RECEIVED"));
    f.push_back(character("PONUM", 15));
    f.push_back(date("PODATE"));
    f.push_back(date("REQUIRED"));
    f.push_back(character("VENDOR", 30));
    f.push_back(money("TOTAL"));
    f.push_back(character("RESPONS", 30));
    f.push_back(character("COMMENT", 60));
    f.push_back(character("TERMS", 30));
    f.push_back(character("SHIPPING", 30));
    f.push_back(money("SUBTOTAL"));
    f.push_back(character("CONTACT", 30));
    appendNumbered(f, "ADDRESS", 1, 3, [](std::string n) { return character(std::move(n), 30); });
    f.push_back(character("PHONE", 15));
    f.push_back(character("FAX", 15));
    f.push_back(date("PO_DATE1"));
    f.push_back(date("PO_DATE2"));
    f.push_back(decimalNumber("PO_NUM1"));
    f.push_back(wholeNumber("PO_INT1"));
    f.push_back(percentage("PO_TAXRATE"));
    f.push_back(money("SHIPRATE"));
    f.push_back(memo("NOTE"));
    f.push_back(memo("SHIPTO"));
    f.push_back(memo("BILLTO"));
    appendNumbered(f, "PO_TEXT", 1, 4, [](std::string n) { return character(std::move(n), 40); });
    return t;
}

TableSpec purchaseOrderLines() {
    return {"POITEM.DBF",
            {character("PONUM", 15), character("PRODUCT", 55), character("PART_NUM", 20), smallInteger("QTY"),
             money("PRICE"), smallInteger("RECD"), character("MANUFACT", 55), character("TYPE", 30),
             smallInteger("CREATED")},
            {upperTag("PONUM"), upperTag("PRODUCT")}};
}

// Purchase-order numbers are stored as text of up to 15 characters; the counter stays well inside.
TableSpec lastPurchaseOrderNumber() {
    return {"LASTPO.DBF", {number("LASTPO", 10)}, {}};
}

TableSpec courses() {
    TableSpec t{
        "COURSE.DBF",
        {character("NAME", 50), character("TYPE", 25), character("INSTRUCTOR", 25), character("LOCATION", 25),
         date("DATE"), character("TIME", 10), character("DATEINFO", 25), money("COST"),
         character("CONTACT", 25), character("PHONE", 15), character("EXT", 7), character("FAX", 15)},
        {tag("name", "UPPER(NAME)")}};
    appendNumbered(t.fields, "DESC", 1, 4, commentLine);
    return t;
}

TableSpec trainingHistory() {
    TableSpec t{"TRAIHIST.DBF",
                {character("NAME", 50), date("DATE"), character("TIME", 10), character("INSTRUCTOR", 25),
                 workstationNumber(), character("DEPT_NUM", 8), character("DEPT", 30), character("TYPE", 25),
                 character("LOCATION", 25), character("DATEINFO", 25), money("COST")},
                {tag("WS_NUM", "WS_NUM")}};
    appendNumbered(t.fields, "DESC", 1, 3, commentLine);
    return t;
}

TableSpec library() {
    TableSpec t{"LIBRARY.DBF",
                {character("ITEM", 30), character("USER", 30), date("OUTDATE"), date("DUEDATE"),
                 character("PHONE", 15), character("PHONE_EXT", 8), character("DEPT", 30),
                 character("DEPT_NUM", 8), character("LOCATION", 30)},
                {upperTag("ITEM")}};
    appendNumbered(t.fields, "L", 1, 4, commentLine);
    return t;
}

// The memo NOTE is what Reports.fpt belongs to: free notes on a catalogue entry.
TableSpec reportCatalogue() {
    return {"Reports.dbf",
            {character("REPORT", 10), character("DESCRIPT", 80), character("TYPE", 1),
             character("DATADIC", 2), logical("SUMMARY"), memo("NOTE")},
            {upperTag("DESCRIPT")}};
}

TableSpec graphCatalogue() {
    return {"GRAPHS.DBF",
            {smallInteger("GRAPH_NUM"), character("TITLE", 50), smallInteger("DISPLAY"), character("TYPE", 1),
             character("DATABASE", 10)},
            {}};
}

TableSpec monthlyGraphTemplate() {
    TableSpec t{"graph1.dbf", {character("TITLE", 80)}, {}};
    for (const char* month :
         {"JAN", "FEB", "MAR", "APR", "MAY", "JUNE", "JULY", "AUG", "SEPT", "OCT", "NOV", "DEC"})
        t.fields.push_back(graphValue(month));
    return t;
}

TableSpec singleValueGraphTemplate() {
    return {"graph2.dbf", {character("TITLE", 80), graphValue("VALUE")}, {}};
}

}  // namespace

std::vector<TableSpec> purchasingTrainingLibraryReportGraphTables() {
    return {purchaseOrders(),          purchaseOrderLines(),
            lastPurchaseOrderNumber(), courses(),
            trainingHistory(),         library(),
            reportCatalogue(),         graphCatalogue(),
            monthlyGraphTemplate(),    singleValueGraphTemplate()};
}

}  // namespace core::dictionary
