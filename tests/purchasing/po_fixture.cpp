#include "tests/purchasing/po_fixture.h"

#include "core/new_data_directory.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/report/shipped_reports.h"
#include "purchasing/dm_po.h"

namespace pofixture {

namespace {

class OpenTable {
public:
    OpenTable(const QString& directory, const QString& name) {
        table_.setDatabaseName(directory);
        table_.setTableName(name);
        table_.open();
    }
    data::TTable* operator->() { return &table_; }
    void set(const char* field, const QVariant& value) {
        table_.fieldByName(QString::fromLatin1(field))->setValue(value);
    }

private:
    data::TApolloEnv env_{data::TApolloEnv::Settings{true, true, false}};
    data::TTable table_;
};

}  // namespace

PurchasingDirectory::PurchasingDirectory() : path_(dir_.path()) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("not-a-real-secret")};
    core::createDataDirectory(path_.toStdString(), options);
}

void PurchasingDirectory::addOrders(const std::vector<Order>& orders) {
    OpenTable t(path_, QStringLiteral("PURCHASE.DBF"));
    for (const Order& o : orders) {
        t->append();
        t.set("PONUM", o.ponum);
        if (o.podate.isValid())
            t.set("PODATE", o.podate);
        if (o.required.isValid())
            t.set("REQUIRED", o.required);
        if (o.received.isValid())
            t.set("RECEIVED", o.received);
        t.set("VENDOR", o.vendor);
        t.set("TOTAL", o.total);
        t.set("RESPONS", o.respons);
        t->post();
    }
}

void PurchasingDirectory::addLines(const std::vector<Line>& lines) {
    OpenTable t(path_, QStringLiteral("POITEM.DBF"));
    for (const Line& l : lines) {
        t->append();
        t.set("PONUM", l.ponum);
        t.set("PRODUCT", l.product);
        t.set("QTY", l.qty);
        t.set("PRICE", l.price);
        t->post();
    }
}

void PurchasingDirectory::addCountedLines(const std::vector<CountedLine>& lines) {
    OpenTable t(path_, QStringLiteral("POITEM.DBF"));
    for (const CountedLine& l : lines) {
        t->append();
        t.set("PONUM", l.ponum);
        t.set("PRODUCT", l.product);
        t.set("QTY", l.qty);
        t.set("PRICE", l.price);
        t.set("TYPE", l.type);
        t.set("RECD", l.recd);
        t.set("CREATED", l.created);
        t->post();
    }
}

void PurchasingDirectory::addVendors(const QStringList& companies) {
    OpenTable t(path_, QStringLiteral("VENDOR.DBF"));
    for (const QString& company : companies) {
        t->append();
        t.set("COMPANY", company);
        t->post();
    }
}

void PurchasingDirectory::setConfig(const QString& field, bool value) {
    OpenTable t(path_, QStringLiteral("CONFIG.DBF"));
    if (t->isEmpty())
        t->append();
    else
        t->edit();
    t->fieldByName(field)->setAsBoolean(value);
    t->post();
}

void PurchasingDirectory::addProducts(const std::vector<Product>& products) {
    OpenTable t(path_, QStringLiteral("PRODUCT.DBF"));
    for (const Product& p : products) {
        t->append();
        t.set("PRODUCT", p.product);
        t.set("TYPE", p.type);
        t.set("MANUFACT", p.manufact);
        t.set("PART_NUM", p.partNum);
        t.set("PRICE", p.price);
        t->post();
    }
}

void PurchasingDirectory::setConfigValue(const QString& field, const QVariant& value) {
    OpenTable t(path_, QStringLiteral("CONFIG.DBF"));
    if (t->isEmpty())
        t->append();
    else
        t->edit();
    t->fieldByName(field)->setValue(value);
    t->post();
}

void PurchasingDirectory::setLastPO(int number) {
    OpenTable t(path_, QStringLiteral("LASTPO.DBF"));
    if (t->isEmpty())
        t->append();
    else
        t->edit();
    t.set("LASTPO", number);
    t->post();
}

int PurchasingDirectory::lastPO() const {
    OpenTable t(path_, QStringLiteral("LASTPO.DBF"));
    t->first();
    return t->isEmpty() ? -1 : t->fieldByName(QStringLiteral("LASTPO"))->asInteger();
}

std::vector<StoredItem> PurchasingDirectory::items() const {
    OpenTable t(path_, QStringLiteral("ITEM.DBF"));
    std::vector<StoredItem> out;
    for (t->first(); !t->eof(); t->next()) {
        out.push_back({t->fieldByName(QStringLiteral("PRODUCT"))->asString(),
                       t->fieldByName(QStringLiteral("WS_NUM"))->asInteger(),
                       t->fieldByName(QStringLiteral("PO_NUM"))->asString(),
                       t->fieldByName(QStringLiteral("VENDOR"))->asString(),
                       t->fieldByName(QStringLiteral("PUR_PRI"))->asFloat()});
    }
    return out;
}

void PurchasingDirectory::addShippedReports() {
    report::writeShippedReports(path_);
}

int PurchasingDirectory::lineCount(const QString& ponum) const {
    OpenTable t(path_, QStringLiteral("POITEM.DBF"));
    int n = 0;
    for (t->first(); !t->eof(); t->next())
        n += t->fieldByName(QStringLiteral("PONUM"))->asString() == ponum ? 1 : 0;
    return n;
}

int PurchasingDirectory::orderCount() const {
    OpenTable t(path_, QStringLiteral("PURCHASE.DBF"));
    return t->recordCount();
}

std::vector<StoredOrder> PurchasingDirectory::orders() const {
    OpenTable t(path_, QStringLiteral("PURCHASE.DBF"));
    std::vector<StoredOrder> stored;
    for (t->first(); !t->eof(); t->next())
        stored.push_back({t->fieldByName(QStringLiteral("PONUM"))->asString(),
                          t->fieldByName(QStringLiteral("SUBTOTAL"))->asFloat(),
                          t->fieldByName(QStringLiteral("TOTAL"))->asFloat()});
    return stored;
}

double PurchasingDirectory::lineAmount(const QString& ponum) const {
    OpenTable t(path_, QStringLiteral("POITEM.DBF"));
    double sum = 0;
    for (t->first(); !t->eof(); t->next())
        if (t->fieldByName(QStringLiteral("PONUM"))->asString() == ponum)
            sum += t->fieldByName(QStringLiteral("QTY"))->asInteger() *
                   t->fieldByName(QStringLiteral("PRICE"))->asFloat();
    return sum;
}

ModuleOnDirectory::ModuleOnDirectory(const PurchasingDirectory& directory)
    : module_(new purchasing::TdmPO(nullptr, directory.path())) {
    purchasing::dmPO = module_;
}

ModuleOnDirectory::~ModuleOnDirectory() {
    delete module_;
}

}  // namespace pofixture
