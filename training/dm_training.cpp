#include "training/dm_training.h"

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace training {

TdmTraining* dmTraining = nullptr;

namespace {

// The engine's per-work-area system property each data module sets to 0 when it is created.
constexpr int kSysProp1009 = 1009;

struct FieldLook {
    const char* field;
    const char* label;  // nullptr: the field's own name
    int width;          // display width in characters; 0: the field's own
};

// The people as the lists show them; every other field of WORKSTAT.DBF is hidden.
constexpr FieldLook kPeopleFields[] = {
    {"NAME", "Name", 30},        {"WS_NUM", "Number", 11},   {"PHONE", "Phone", 18},
    {"DEPT_NUM", "Dept #", 10},  {"DEPT", "Department", 31}, {"PHONE_EXT", "Ext.", 6},
    {"EMAILADDR", nullptr, 0},   {"DRIVE_TYPE", nullptr, 0}, {"TCPIP", nullptr, 0},
    {"POSITION", "Position", 0},
};

constexpr FieldLook kHistoryFields[] = {
    {"NAME", nullptr, 39},     {"DATE", nullptr, 12},     {"TIME", nullptr, 12}, {"INSTRUCTOR", nullptr, 30},
    {"WS_NUM", nullptr, 12},   {"DEPT_NUM", nullptr, 12}, {"DEPT", nullptr, 36}, {"TYPE", nullptr, 30},
    {"LOCATION", nullptr, 30}, {"DATEINFO", nullptr, 30}, {"COST", nullptr, 12}, {"DESC1", nullptr, 94},
    {"DESC2", nullptr, 94},    {"DESC3", nullptr, 94},
};

void describe(data::TTable* table, const FieldLook& look) {
    data::TField* field = table->fieldByName(QString::fromLatin1(look.field));
    if (look.label)
        field->setDisplayLabel(QString::fromLatin1(look.label));
    if (look.width > 0)
        field->setDisplayWidth(look.width);
    field->setVisible(true);
}

}  // namespace

TdmTraining::TdmTraining(QObject* owner, const QString& dataDirectory)
    : QObject(owner), dataDirectory_(dataDirectory) {
    setObjectName(QStringLiteral("dmTraining"));
    tblWorkStat = addTable(QStringLiteral("WORKSTAT.DBF"), QStringLiteral("NAME"));
    dsWorkStat = new data::TDataSource(tblWorkStat, this);
    apWorkStat = new data::TApollo(tblWorkStat, this);
    tblDept = addTable(QStringLiteral("DEPT"), QStringLiteral("DEPT"));
    dsDept = new data::TDataSource(tblDept, this);
    tblNetwork = addTable(QStringLiteral("NETWORK"), QStringLiteral("NETWORK"));
    dsNetwork = new data::TDataSource(tblNetwork, this);
    tblStaf = addTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"));
    dsStaf = new data::TDataSource(tblStaf, this);
    tblLocation = addTable(QStringLiteral("LOCATION"), QStringLiteral("LOCATION"));
    dsLocation = new data::TDataSource(tblLocation, this);
    tblUSER = addTable(QStringLiteral("USERFLDS"), {});
    dsUSER = new data::TDataSource(tblUSER, this);
    tblTraiHist = addTable(QStringLiteral("TRAIHIST"), QStringLiteral("WS_NUM"));
    dsTraiHist = new data::TDataSource(tblTraiHist, this);
    apTraiHist = new data::TApollo(tblTraiHist, this);
    tblCourse = addTable(QStringLiteral("COURSE"), QStringLiteral("NAME"));
    dsCourse = new data::TDataSource(tblCourse, this);
    apCourse = new data::TApollo(tblCourse, this);
    apollos_ = {apWorkStat, apTraiHist, apCourse};

    try {
        dmInvCreate();
    } catch (...) {
        dmInvDestroy();
        throw;
    }
}

TdmTraining::~TdmTraining() {
    dmInvDestroy();
    if (dmTraining == this)
        dmTraining = nullptr;
}

data::TTable* TdmTraining::addTable(const QString& tableName, const QString& indexName) {
    auto* table = new data::TTable(this);
    table->setDatabaseName(dataDirectory_);
    table->setTableName(tableName);
    table->setIndexName(indexName);
    tables_.append(table);
    return table;
}

void TdmTraining::dmInvCreate() {
    for (data::TTable* table : tables_)
        table->open();
    for (data::TApollo* apollo : apollos_)
        apollo->sysProp(kSysProp1009, 0);
    describeFields();
}

void TdmTraining::dmInvDestroy() {
    for (data::TTable* table : tables_)
        table->close();
}

void TdmTraining::describeFields() {
    for (int i = 0; i < tblWorkStat->fieldCount(); ++i)
        tblWorkStat->field(i)->setVisible(false);
    for (const FieldLook& look : kPeopleFields)
        describe(tblWorkStat, look);

    for (const FieldLook& look : kHistoryFields)
        describe(tblTraiHist, look);
    tblTraiHist->fieldByName(QStringLiteral("NAME"))->setRequired(true);
    tblCourse->fieldByName(QStringLiteral("NAME"))->setRequired(true);
}

}  // namespace training
