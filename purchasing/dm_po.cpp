#include "purchasing/dm_po.h"

#include "core/round_to_decimals.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "purchasing/controls_paused.h"
#include "purchasing/po_match.h"

namespace purchasing {

TdmPO* dmPO = nullptr;

namespace {

struct ColumnDescription {
    const char* field;
    const char* label;  // nullptr: the field's own name
    int width;          // 0: the field's own
    bool visible;
};

// PURCHASE.DBF as the list shows it; every field not named here is hidden.
constexpr ColumnDescription kPurchaseColumns[] = {
    {"RECEIVED", "Received", 0, false}, {"PONUM", "P.O. #", 15, true},    {"PODATE", "Date", 0, true},
    {"REQUIRED", "Due", 0, true},       {"VENDOR", "Vendor", 30, true},   {"TOTAL", "Total", 0, true},
    {"RESPONS", "Attn.", 30, true},     {"COMMENT", "Comment", 60, true},
};

constexpr ColumnDescription kLineColumns[] = {
    {"PONUM", nullptr, 0, false},    {"PRODUCT", "Product", 30, true},  {"PART_NUM", "Part #", 13, true},
    {"QTY", "Qty", 0, true},         {"PRICE", "Price", 0, true},       {"RECD", "Received", 0, true},
    {"MANUFACT", nullptr, 0, false}, {"EXTENDED", "Extended", 0, true}, {"TYPE", nullptr, 0, false},
    {"CREATED", nullptr, 0, false},
};

void describeColumn(data::TTable* table, const ColumnDescription& column) {
    data::TField* field = table->fieldByName(QString::fromLatin1(column.field));
    if (column.label)
        field->setDisplayLabel(QString::fromLatin1(column.label));
    if (column.width > 0)
        field->setDisplayWidth(column.width);
    field->setVisible(column.visible);
}

double number(const data::TTable* table, const char* name) {
    return table->fieldByName(QString::fromLatin1(name))->asFloat();
}

bool browsing(const data::TTable* table) {
    return table->state() == data::TDataSetState::dsBrowse;
}

}  // namespace

double taxAmount(double subtotal, double taxRatePercent) {
    return core::RoundToDecimals(taxRatePercent * 0.01 * subtotal, 2);
}

double extendedAmount(int quantity, double price) {
    return core::RoundToDecimals(quantity * price, 2);
}

TdmPO::TdmPO(QObject* owner, const QString& dataDirectory) : data::TDataModule(owner, dataDirectory) {
    setObjectName(QStringLiteral("dmPO"));
    // Exact string comparison and invisible deleted records, as in every module.
    ApolloEnv1 = new data::TApolloEnv(data::TApolloEnv::Settings{true, true, false}, this);

    tblPurch = addTable(QStringLiteral("PURCHASE.DBF"), {});
    dsPurch = addSource(tblPurch);
    apPurch = addApollo(tblPurch);
    tblUniquePO = addTable(QStringLiteral("PURCHASE.DBF"), QStringLiteral("PONUM"));
    dsuniquePO = addSource(tblUniquePO);
    apUniquePO = addApollo(tblUniquePO);
    tblPOItem = addTable(QStringLiteral("POITEM.DBF"), QStringLiteral("PRODUCT"));
    dsPOItem = addSource(tblPOItem);
    apPOItem = addApollo(tblPOItem);
    tblVend = addTable(QStringLiteral("VENDOR.DBF"), QStringLiteral("COMPANY"));
    dsVend = addSource(tblVend);
    tblUSERFLDS = addTable(QStringLiteral("USERFLDS.DBF"), {});
    dsUSERFLDS = addSource(tblUSERFLDS);
    tblStaf = addTable(QStringLiteral("STAF.DBF"), {});
    dsStaf = addSource(tblStaf);
    tblConfig = addTable(QStringLiteral("CONFIG.DBF"), {});
    tblLastPO = addTable(QStringLiteral("LASTPO.DBF"), {});
    tblProduct = addTable(QStringLiteral("PRODUCT.DBF"), QStringLiteral("PRODUCT"));
    dsProduct = addSource(tblProduct);
    tblItem = addTable(QStringLiteral("ITEM.DBF"), QStringLiteral("PRODUCT"));

    tblPurch->addCalcField(QStringLiteral("TAXAMT"), data::TFieldType::ftFloat);
    tblPurch->OnCalcFields = [this](data::TTable&) { tblPurchCalcFields(); };
    tblPOItem->addCalcField(QStringLiteral("EXTENDED"), data::TFieldType::ftFloat);
    tblPOItem->OnCalcFields = [this](data::TTable&) { tblPOItemCalcFields(); };
    tblPOItem->AfterPost = [this](data::TTable&) { RecalcPOSubtotal(); };
    tblPOItem->AfterDelete = [this](data::TTable&) {
        if (!deletingLines_)  // the order goes as well: nothing to total
            RecalcPOSubtotal();
    };
    tblPurch->BeforeDelete = [this](data::TTable&) { tblPurchBeforeDelete(); };

    dmPOCreate();
}

TdmPO::~TdmPO() {
    dmPODestroy();
    if (dmPO == this)
        dmPO = nullptr;
}

void TdmPO::dmPOCreate() {
    openTables();
    describePurchaseFields();
    describeLineFields();
}

void TdmPO::dmPODestroy() {
    closeTables();
}

void TdmPO::describePurchaseFields() {
    hideAllFields(tblPurch);
    for (const ColumnDescription& column : kPurchaseColumns)
        describeColumn(tblPurch, column);
    auto totalChange = [this](data::TField&) { tblPurchTOTALAMTChange(); };
    for (const char* name : {"SUBTOTAL", "PO_TAXRATE", "SHIPRATE"})
        tblPurch->fieldByName(QString::fromLatin1(name))->OnChange = totalChange;
}

void TdmPO::describeLineFields() {
    for (const ColumnDescription& column : kLineColumns)
        describeColumn(tblPOItem, column);
}

void TdmPO::tblPOItemCalcFields() {
    const int quantity = tblPOItem->fieldByName(QStringLiteral("QTY"))->asInteger();
    tblPOItem->fieldByName(QStringLiteral("EXTENDED"))
        ->setAsFloat(extendedAmount(quantity, number(tblPOItem, "PRICE")));
}

void TdmPO::tblPurchCalcFields() {
    tblPurch->fieldByName(QStringLiteral("TAXAMT"))
        ->setAsFloat(taxAmount(number(tblPurch, "SUBTOTAL"), number(tblPurch, "PO_TAXRATE")));
}

void TdmPO::tblPurchTOTALAMTChange() {
    if (totalling_)
        return;
    totalling_ = true;
    try {
        if (browsing(tblPurch))
            tblPurch->edit();
        const double subtotal = number(tblPurch, "SUBTOTAL");
        const double total =
            subtotal + taxAmount(subtotal, number(tblPurch, "PO_TAXRATE")) + number(tblPurch, "SHIPRATE");
        tblPurch->fieldByName(QStringLiteral("TOTAL"))->setAsFloat(total);
    } catch (...) {
        totalling_ = false;
        throw;
    }
    totalling_ = false;
}

void TdmPO::RecalcPOSubtotal() {
    double sum = 0;
    {
        ControlsPaused paused(tblPOItem);
        const quint32 remembered = apPOItem->recNo();
        data::TField* extended = tblPOItem->fieldByName(QStringLiteral("EXTENDED"));
        for (tblPOItem->first(); !tblPOItem->eof(); tblPOItem->next())
            sum += extended->asFloat();
        if (remembered != 0)
            apPOItem->go(remembered);
    }
    if (tblPurch->isEmpty() && browsing(tblPurch))
        return;  // no order to total
    if (browsing(tblPurch))
        tblPurch->edit();
    tblPurch->fieldByName(QStringLiteral("SUBTOTAL"))->setAsFloat(sum);
}

void TdmPO::tblPurchBeforeDelete() {
    const QString orderNumber = tblPurch->fieldByName(QStringLiteral("PONUM"))->asString();
    ControlsPaused paused(tblPOItem);
    const QString restriction = tblPOItem->query();
    const quint32 remembered = apPOItem->recNo();
    // Whatever happens, the line table gets back the restriction the order window gave it.
    struct Restore {
        TdmPO* module;
        const QString& restriction;
        quint32 recno;
        ~Restore() {
            try {
                module->apPOItem->query(restriction);
                if (recno != 0)
                    module->tblPOItem->gotoRecord(recno);
            } catch (...) {
            }
        }
    } restore{this, restriction, remembered};

    deletingLines_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{deletingLines_};
    apPOItem->query(wholeValueMatch(QStringLiteral("PONUM"), orderNumber));
    const int count = apPOItem->queryCount();
    int handled = 0;
    tblPOItem->first();
    while (!tblPOItem->eof() && handled < count) {
        tblPOItem->deleteRecord();
        ++handled;
        tblPOItem->first();
    }
}

}  // namespace purchasing
