/*
 * Builds the training data module: each table is registered with its index and a data source,
 * three of them also with an xBase object, and then every table is opened and the shown fields are
 * given captions and widths. The destructor closes the tables and clears the global pointer when
 * it points at this instance. Forms reach the tables through that pointer, so it must be set
 * before they run.
 */
#include "training/dm_training.h"

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace training {

// Stays null until an instance is assigned; the destructor resets it to null.
TdmTraining* dmTraining = nullptr;

namespace {

// The people as the lists show them; every other field of WORKSTAT.DBF is hidden.
constexpr data::FieldLook kPeopleFields[] = {
    {"NAME", "Name", 30},        {"WS_NUM", "Number", 11},   {"PHONE", "Phone", 18},
    {"DEPT_NUM", "Dept #", 10},  {"DEPT", "Department", 31}, {"PHONE_EXT", "Ext.", 6},
    {"EMAILADDR", nullptr, 0},   {"DRIVE_TYPE", nullptr, 0}, {"TCPIP", nullptr, 0},
    {"POSITION", "Position", 0},
};

constexpr data::FieldLook kHistoryFields[] = {
    {"NAME", nullptr, 39},     {"DATE", nullptr, 12},     {"TIME", nullptr, 12}, {"INSTRUCTOR", nullptr, 30},
    {"WS_NUM", nullptr, 12},   {"DEPT_NUM", nullptr, 12}, {"DEPT", nullptr, 36}, {"TYPE", nullptr, 30},
    {"LOCATION", nullptr, 30}, {"DATEINFO", nullptr, 30}, {"COST", nullptr, 12}, {"DESC1", nullptr, 94},
    {"DESC2", nullptr, 94},    {"DESC3", nullptr, 94},
};

}  // namespace

TdmTraining::TdmTraining(QObject* owner, const QString& dataDirectory)
    : data::TDataModule(owner, dataDirectory) {
    setObjectName(QStringLiteral("dmTraining"));
    // Each table is given its file and its index name; the people, the history and the catalogue
    // also get an xBase object.
    tblWorkStat = addTable(QStringLiteral("WORKSTAT.DBF"), QStringLiteral("NAME"));
    dsWorkStat = addSource(tblWorkStat);
    apWorkStat = addApollo(tblWorkStat);
    tblDept = addTable(QStringLiteral("DEPT"), QStringLiteral("DEPT"));
    dsDept = addSource(tblDept);
    tblNetwork = addTable(QStringLiteral("NETWORK"), QStringLiteral("NETWORK"));
    dsNetwork = addSource(tblNetwork);
    tblStaf = addTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"));
    dsStaf = addSource(tblStaf);
    tblLocation = addTable(QStringLiteral("LOCATION"), QStringLiteral("LOCATION"));
    dsLocation = addSource(tblLocation);
    // USERFLDS is opened with no index name.
    tblUSER = addTable(QStringLiteral("USERFLDS"), {});
    dsUSER = addSource(tblUSER);
    tblTraiHist = addTable(QStringLiteral("TRAIHIST"), QStringLiteral("WS_NUM"));
    dsTraiHist = addSource(tblTraiHist);
    apTraiHist = addApollo(tblTraiHist);
    tblCourse = addTable(QStringLiteral("COURSE"), QStringLiteral("NAME"));
    dsCourse = addSource(tblCourse);
    apCourse = addApollo(tblCourse);

    dmInvCreate();
}

TdmTraining::~TdmTraining() {
    dmInvDestroy();
    // The pointer is cleared only when this is the instance it names, so destroying some other
    // instance leaves it alone.
    if (dmTraining == this)
        dmTraining = nullptr;
}

void TdmTraining::dmInvCreate() {
    openTables();
    describeFields();
}

void TdmTraining::dmInvDestroy() {
    closeTables();
}

void TdmTraining::describeFields() {
    // Every people field is hidden first, so only the fields listed in kPeopleFields can be shown.
    hideAllFields(tblWorkStat);
    for (const data::FieldLook& look : kPeopleFields)
        describe(tblWorkStat, look);

    for (const data::FieldLook& look : kHistoryFields)
        describe(tblTraiHist, look);
    // NAME is marked required in both the history and the course table.
    tblTraiHist->fieldByName(QStringLiteral("NAME"))->setRequired(true);
    tblCourse->fieldByName(QStringLiteral("NAME"))->setRequired(true);
}

}  // namespace training
