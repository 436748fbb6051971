#pragma once
// A data directory for purchasing tests: every table of the dictionary plus the orders, lines and
// vendors a test writes into it, and a helper that opens the purchasing data module on it.

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace purchasing {
class TdmPO;
}

namespace pofixture {

struct Order {
    QString ponum;
    QDate podate;
    QDate required;  // null: no due date
    QDate received;  // null: open
    QString vendor;
    double total = 0;
    QString respons;
};

struct Line {
    QString ponum;
    QString product;
    int qty = 0;
    double price = 0;
};

// A line with its receiving counts.
struct CountedLine {
    QString ponum;
    QString product;
    int qty = 0;
    double price = 0;
    QString type;
    int recd = 0;
    int created = 0;
};

struct Product {
    QString product;
    QString type;
    QString manufact;
    QString partNum;
    double price = 0;
};

// An inventory item as stored in ITEM.DBF.
struct StoredItem {
    QString product;
    int wsNum = 0;
    QString poNum;
    QString vendor;
    double price = 0;
};

// An order as stored in PURCHASE.DBF.
struct StoredOrder {
    QString ponum;
    double subtotal = 0;
    double total = 0;
};

class PurchasingDirectory {
public:
    PurchasingDirectory();
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    void addOrders(const std::vector<Order>& orders);
    void addLines(const std::vector<Line>& lines);
    void addCountedLines(const std::vector<CountedLine>& lines);
    void addVendors(const QStringList& companies);
    // Sets logical fields of the one CONFIG.DBF record (PO_OVERDUE, CUSTOMPO).
    void setConfig(const QString& field, bool value);
    void addProducts(const std::vector<Product>& products);
    // Sets a text or number field of the one CONFIG.DBF record.
    void setConfigValue(const QString& field, const QVariant& value);
    void setLastPO(int number);
    int lastPO() const;
    std::vector<StoredItem> items() const;
    // Writes the shipped report files (PO.RPT) into the directory.
    void addShippedReports();

    // Lines of an order number as stored, any case (read from a fresh cursor).
    int lineCount(const QString& ponum) const;
    int orderCount() const;
    std::vector<StoredOrder> orders() const;
    // QTY x PRICE summed over the stored lines of an order number.
    double lineAmount(const QString& ponum) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// The module on the fixture, set as the global dmPO for its life.
class ModuleOnDirectory {
public:
    explicit ModuleOnDirectory(const PurchasingDirectory& directory);
    ~ModuleOnDirectory();
    purchasing::TdmPO* operator->() const { return module_; }
    purchasing::TdmPO* get() const { return module_; }

private:
    purchasing::TdmPO* module_;
};

}  // namespace pofixture
