#pragma once
// TdmHD: the help desk's data module. It holds the table objects the work-order list, the work-order
// window, the filter and the notification dialogs work on, and keeps three rules of the work-order
// record whoever edits it: the rate follows the assignee, the charge follows hours times rate, and
// every saved or deleted work order is mirrored into the full-text index tasks.ia.

#include <QString>

#include "platform/data/data_module.h"

namespace core {
class TFts;
}

namespace data {
class TApollo;
class TApolloEnv;
class TDataSource;
class TTable;
}  // namespace data

namespace helpdesk {

class TdmHD : public data::TDataModule {
    Q_OBJECT
public:
    // Opens every table in the data directory (".\", the current directory, unless given). A table
    // that cannot be opened stops the creation: the engine's error reaches the creator.
    explicit TdmHD(QObject* owner = nullptr, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TdmHD() override;

    // The table objects and their data sources, in creation order. Owned by the module.
    data::TApolloEnv* ApolloEnv1;
    data::TTable* tblTasks;
    data::TDataSource* dsTasks;
    data::TApollo* apTasks;
    data::TTable* tblWSItem;
    data::TDataSource* dsWSItem;
    data::TApollo* apWsItem;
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
    data::TTable* tblLastWO;
    data::TTable* tblPriority;
    data::TDataSource* dsPriority;
    data::TTable* tblConfig;
    data::TTable* tblTaskType;
    data::TDataSource* dsTaskType;
    data::TTable* tblWorkStat;
    data::TDataSource* dsWorkStat;
    data::TTable* tblTasksRO;
    data::TTable* tblNConfig;
    core::TFts* Fts1;

    // The full-text index of the work orders in the data directory.
    QString taskIndexFile() const;

    // Restricts tblTasks to `condition` (apTasks's query; empty: every order). The condition is tested
    // on a cursor of its own off the window's thread, as where no index answers it (the closed orders)
    // that reads every work order; the windows repaint meanwhile and typing waits. Throws what the
    // query throws (ExpressionError), leaving the query as it was.
    void queryTasks(const QString& condition);

    // Module created: opens every table and sets the engine's system property 1009 to 0 through each
    // xBase object; attaches the field rules.
    void dmInvCreate();
    // Module destroyed: closes every table.
    void dmInvDestroy();

    // RESPONS changed: RATE from the assignee's staff record (0 when there is none).
    void tblTasksRESPONSChange();
    // HOURS or RATE changed: CHARGE = HOURS x RATE, rounded to cents.
    void tblTasksHOURSChange();
    // A work order was saved: its full-text entry is written with its record number.
    void tblTasksAfterPost();
    // A work order is about to be deleted: its record number is kept for AfterDelete.
    void tblTasksBeforeDelete();
    // The delete succeeded: its full-text entry is emptied.
    void tblTasksAfterDelete();

private:
    void describeTaskFields();
    void describeLookupFields();

    quint32 deletingRecNo_ = 0;
};

// The one instance, made by the program block (and again by the Help Desk command after pack and
// reindex or upgrade freed it); null while there is none.
extern TdmHD* dmHD;

}  // namespace helpdesk
