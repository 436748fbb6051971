#pragma once
// TdmTraining: the training module's data module. It holds the people (one workstation record per
// person), the code tables the people filter looks up, the staff (instructors, and the dialer's port),
// the captions of the user-defined workstation fields, the training history and the course catalogue.
// Every form of the module works on these table objects unless it names one of its own.

#include <QString>

#include "platform/data/data_module.h"

namespace data {
class TApollo;
class TDataSource;
class TTable;
}  // namespace data

namespace training {

class TdmTraining : public data::TDataModule {
    Q_OBJECT
public:
    // Opens every table in the data directory (".\", the current directory, unless given). A table
    // that cannot be opened stops the creation: the engine's error reaches the creator.
    explicit TdmTraining(QObject* owner = nullptr, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TdmTraining() override;

    // The table objects and their data sources, in creation order. Owned by the module.
    data::TTable* tblWorkStat;
    data::TDataSource* dsWorkStat;
    data::TApollo* apWorkStat;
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
    data::TTable* tblTraiHist;
    data::TDataSource* dsTraiHist;
    data::TApollo* apTraiHist;
    data::TTable* tblCourse;
    data::TDataSource* dsCourse;
    data::TApollo* apCourse;

    // Module created: opens every table, sets the engine's system property 1009 to 0 through each
    // xBase object and describes the fields the forms show.
    void dmInvCreate();
    // Module destroyed: closes every table.
    void dmInvDestroy();

private:
    void describeFields();
};

// The one instance, made by the Training command when there is none (and again after pack and
// reindex or upgrade freed it); null while there is none.
extern TdmTraining* dmTraining;

}  // namespace training
