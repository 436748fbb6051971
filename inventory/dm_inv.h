#pragma once
// TdmInv: the inventory module's data module. It holds the table objects that the workstation list,
// the workstation window, the item editor, the copy utility and the product catalogue work on, and
// keeps the one rule of the workstation table itself: a deleted workstation hands its items over to
// the unassigned-equipment workstation (999999), which can never be deleted.

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/data/data_module.h"

namespace data {
class TApollo;
class TApolloEnv;
class TDataSource;
class TTable;
}  // namespace data

namespace inventory {

// The workstation that collects equipment belonging to no workstation.
inline constexpr int UNASSIGNED_WS_NUM = 999999;

class TdmInv : public data::TDataModule {
    Q_OBJECT
public:
    // Opens every table in the data directory (".\", the current directory, unless given). A table
    // that cannot be opened stops the creation: the engine's error reaches the creator, and the
    // tables opened before it are closed again.
    explicit TdmInv(QObject* owner = nullptr, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TdmInv() override;

    // The table objects, data sources and xBase objects, in the module's order. Owned by the module.
    data::TApolloEnv* ApolloEnv1;
    data::TTable* tblWorkStat;
    data::TDataSource* dsWorkStat;
    data::TTable* tblWSItem;
    data::TDataSource* dsWSItem;
    data::TTable* tblDept;
    data::TDataSource* dsDept;
    data::TTable* tblNetwork;
    data::TDataSource* dsNetwork;
    data::TTable* tblStaf;
    data::TDataSource* dsStaf;
    data::TTable* tblLocation;
    data::TDataSource* dsLocation;
    data::TTable* tblUSER;
    data::TDataSource* dsUSER;
    data::TTable* tblAuditCfg;
    data::TDataSource* dsAuditCfg;
    data::TTable* tblUniqueWS;
    data::TDataSource* dsUniqueWS;
    data::TTable* tblLastWS;
    data::TTable* tblVendor;
    data::TDataSource* dsVendor;
    data::TTable* tblUniqueSN;
    data::TDataSource* dsUniqueSN;
    data::TTable* tblProduct;
    data::TDataSource* dsProduct;
    data::TTable* tblFindItem;
    data::TDataSource* dsFindItem;
    data::TApollo* apWorkStat;
    data::TApollo* apWSItem;
    data::TApollo* apFindItem;
    data::TApollo* apUniqueSN;
    data::TApollo* apUniqueWS;
    data::TApollo* apProduct;
    data::TTable* tblHistory;
    data::TDataSource* dsHistory;
    data::TTable* tblConfig;
    data::TDataSource* dsConfig;

    // The columns a workstation grid shows, in order: the list's six, then the other visible fields.
    static QStringList workStatColumns();
    // The columns an items grid shows, in order.
    static QStringList itemColumns();

    // The login ID stamped on history rows; the module's registration points it at the logged-in user.
    std::function<QString()> LoginID;

    // Module created: opens every table, then issues the system-property request 1009 with 0 through
    // each xBase object; then describes the fields.
    void dmInvCreate();
    // Module destroyed: closes every table.
    void dmInvDestroy();

    // Runs before the current workstation is deleted: refuses 999999 ("Cannot Delete This
    // Workstation"), otherwise moves every item of the workstation to 999999 and says how many moved.
    void tblWorkStatBeforeDelete();

    // Refreshes tblConfig and reads HISTORYLOG: whether inventory changes are logged. Callers read it
    // once per operation.
    bool historyLogOn();
    // Appends one inventory history row (today, now, the login ID, "INVENTORY", `description`).
    void appendHistory(const QString& description);

private:
    void describeFields();
    // Moves the current item of tblWSItem to 999999; returns its history description.
    QString transferCurrentItem();
};

// The one instance; null while there is none. The main window creates it when missing and frees it
// around pack/reindex and upgrade.
extern TdmInv* dmInv;

}  // namespace inventory
