#pragma once
// TdmPO: the purchasing data module. It holds the table objects of the purchase-order list, the order
// window and the line editor, and keeps the order's amounts right whoever edits it: each line's
// extended amount, the order's subtotal over its lines, the tax amount and the total.

#include <QString>

#include "platform/data/data_module.h"

namespace data {
class TApollo;
class TApolloEnv;
class TDataSource;
class TTable;
}  // namespace data

namespace purchasing {

class TdmPO : public data::TDataModule {
    Q_OBJECT
public:
    // Opens every table in the data directory (".\", the current directory, unless given). A table
    // that cannot be opened stops the creation: the engine's error reaches the creator.
    explicit TdmPO(QObject* owner = nullptr, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TdmPO() override;

    data::TApolloEnv* ApolloEnv1;
    data::TTable* tblPurch;
    data::TDataSource* dsPurch;
    data::TApollo* apPurch;
    data::TTable* tblUniquePO;
    data::TDataSource* dsuniquePO;
    data::TApollo* apUniquePO;
    data::TTable* tblPOItem;
    data::TDataSource* dsPOItem;
    data::TApollo* apPOItem;
    data::TTable* tblVend;
    data::TDataSource* dsVend;
    data::TTable* tblUSERFLDS;
    data::TDataSource* dsUSERFLDS;
    data::TTable* tblStaf;
    data::TDataSource* dsStaf;
    data::TTable* tblConfig;
    data::TTable* tblLastPO;
    data::TTable* tblProduct;
    data::TDataSource* dsProduct;
    data::TTable* tblItem;

    void dmPOCreate();
    void dmPODestroy();

    // EXTENDED = QTY x PRICE, rounded to cents.
    void tblPOItemCalcFields();
    // TAXAMT = PO_TAXRATE % of SUBTOTAL, rounded to cents.
    void tblPurchCalcFields();
    // SUBTOTAL, PO_TAXRATE or SHIPRATE changed: TOTAL = SUBTOTAL + TAXAMT + SHIPRATE (the order is put
    // into edit, which locks it, when it is browsing).
    void tblPurchTOTALAMTChange();
    // SUBTOTAL := the sum of EXTENDED over the lines tblPOItem shows now.
    void RecalcPOSubtotal();
    // Deletes every line of the current order (any letter case of its number); the order's inventory
    // items stay. tblPOItem keeps the restriction it had.
    void tblPurchBeforeDelete();

private:
    void describePurchaseFields();
    void describeLineFields();

    bool totalling_ = false;
    bool deletingLines_ = false;
};

// The one instance: made when the purchasing module is first opened; null while there is none.
extern TdmPO* dmPO;

// The tax amount of a subtotal at a percentage rate, and the extended amount of a line.
double taxAmount(double subtotal, double taxRatePercent);
double extendedAmount(int quantity, double price);

}  // namespace purchasing
