#include "helpdesk/dm_hd.h"

#include <QDir>

#include "core/fts_wrapper.h"
#include "core/off_thread.h"
#include "core/round_to_decimals.h"
#include "helpdesk/task_index_upkeep.h"
#include "helpdesk/task_key_text.h"
#include "platform/data/apollo.h"
#include "platform/data/code_page.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/xbase/table.h"

namespace helpdesk {

TdmHD* dmHD = nullptr;

namespace {

// The columns of the work-order list, in order; every other field of TASKS.DBF is hidden.
constexpr data::FieldLook kTaskColumns[] = {
    {"WO_NUM", "Number", 8},           {"REQDATE", "Date", 9},       {"REQTIME", "Time", 0},
    {"TASK", "Short Description", 25}, {"REQUEST", "Requestor", 22}, {"RESPONS", "Assigned", 0},
    {"PRIORITY", "Priority", 15},      {"DUEDATE", "Due Date", 0},
};

}  // namespace

TdmHD::TdmHD(QObject* owner, const QString& dataDirectory) : data::TDataModule(owner, dataDirectory) {
    setObjectName(QStringLiteral("dmHD"));
    // Exact string comparison and invisible deleted records, for every module from now on.
    ApolloEnv1 = new data::TApolloEnv(data::TApolloEnv::Settings{true, true, false}, this);

    tblTasks = addTable(QStringLiteral("TASKS.DBF"), QStringLiteral("WO_NUM"), false);
    dsTasks = addSource(tblTasks);
    apTasks = addApollo(tblTasks);
    tblWSItem = addTable(QStringLiteral("ITEM.DBF"), {}, true);
    dsWSItem = addSource(tblWSItem);
    apWsItem = addApollo(tblWSItem);
    tblDept = addTable(QStringLiteral("DEPT"), QStringLiteral("DEPT"), false);
    dsDept = addSource(tblDept);
    tblNetwork = addTable(QStringLiteral("NETWORK"), QStringLiteral("NETWORK"), false);
    dsNetwork = addSource(tblNetwork);
    tblStaf = addTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"), false);
    dsStaf = addSource(tblStaf);
    tblLocation = addTable(QStringLiteral("LOCATION"), QStringLiteral("LOCATION"), false);
    dsLocation = addSource(tblLocation);
    tblUSER = addTable(QStringLiteral("USERFLDS"), {}, false);
    dsUSER = addSource(tblUSER);
    tblAuditCfg = addTable(QStringLiteral("AUDITCFG"), {}, false);
    dsAuditCfg = addSource(tblAuditCfg);
    tblLastWO = addTable(QStringLiteral("Last.Dbf"), {}, false);
    tblPriority = addTable(QStringLiteral("PRIORITY.DBF"), QStringLiteral("PRIORITY"), false);
    dsPriority = addSource(tblPriority);
    tblConfig = addTable(QStringLiteral("CONFIG.DBF"), {}, false);
    tblTaskType = addTable(QStringLiteral("TASKTYPE.DBF"), QStringLiteral("TYPE"), false);
    dsTaskType = addSource(tblTaskType);
    tblWorkStat = addTable(QStringLiteral("WORKSTAT.DBF"), QStringLiteral("NAME"), true);
    dsWorkStat = addSource(tblWorkStat);
    tblTasksRO = addTable(QStringLiteral("TASKS.DBF"), QStringLiteral("WO_NUM"), true);
    tblNConfig = addTable(QStringLiteral("NCONFIG.DBF"), {}, false);
    Fts1 = new core::TFts(this);

    tblTasks->AfterPost = [this](data::TTable&) { tblTasksAfterPost(); };
    tblTasks->BeforeDelete = [this](data::TTable&) { tblTasksBeforeDelete(); };
    tblTasks->AfterDelete = [this](data::TTable&) { tblTasksAfterDelete(); };

    dmInvCreate();
}

TdmHD::~TdmHD() {
    dmInvDestroy();
    if (dmHD == this)
        dmHD = nullptr;
}

void TdmHD::queryTasks(const QString& condition) {
    if (condition.trimmed().isEmpty() || !tblTasks->active()) {
        apTasks->query(condition);
        return;
    }
    tblTasks->checkBrowseMode();
    const std::string file = tblTasks->filePath().toStdString();
    const QByteArray bytes = data::encodeText(condition, tblTasks->codePage());
    QVector<quint32> found;
    uint32_t tested = 0;
    core::runOffTheWindowsThread([&] {
        auto cursor = xbase::Table::open(file, xbase::OpenOptions{.readOnly = true});
        tested = cursor->physicalCount();
        cursor->setQuery(std::string_view(bytes.constData(), size_t(bytes.size())));
        for (cursor->top(); !cursor->eof(); cursor->skip(1))
            found.append(cursor->recno());
    });
    tblTasks->setQueryFound(condition, found, tested);
}

QString TdmHD::taskIndexFile() const {
    QString dir = dataDirectory();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(dir).filePath(kTaskIndexFile);
}

void TdmHD::dmInvCreate() {
    openTables();
    describeTaskFields();
    describeLookupFields();
}

void TdmHD::dmInvDestroy() {
    closeTables();
}

void TdmHD::describeTaskFields() {
    hideAllFields(tblTasks);
    tblTasks->fieldByName(QStringLiteral("COMPLETED"))->setDisplayLabel(QStringLiteral("Completed"));
    for (const data::FieldLook& column : kTaskColumns)
        describe(tblTasks, column);

    tblTasks->fieldByName(QStringLiteral("RESPONS"))->OnChange = [this](data::TField&) {
        tblTasksRESPONSChange();
    };
    auto charge = [this](data::TField&) { tblTasksHOURSChange(); };
    tblTasks->fieldByName(QStringLiteral("HOURS"))->OnChange = charge;
    tblTasks->fieldByName(QStringLiteral("RATE"))->OnChange = charge;
}

void TdmHD::describeLookupFields() {
    describe(tblDept, {"DEPT_NUM", "Dept #", 0});
    describe(tblDept, {"DEPT", "Name", 25});
    describe(tblTaskType, {"TYPE", "Type", 25});
    describe(tblTaskType, {"SPECIALIST", "Specialist", 30});
}

void TdmHD::tblTasksRESPONSChange() {
    const QString assignee = tblTasks->fieldByName(QStringLiteral("RESPONS"))->asString();
    double rate = 0;
    if (!assignee.isEmpty()) {
        tblStaf->refresh();
        // The NAME tag holds UPPER(NAME).
        if (tblStaf->findKey({assignee.toUpper()}))
            rate = tblStaf->fieldByName(QStringLiteral("RATE"))->asFloat();
    }
    tblTasks->fieldByName(QStringLiteral("RATE"))->setAsFloat(rate);  // the charge follows
}

void TdmHD::tblTasksHOURSChange() {
    const double hours = tblTasks->fieldByName(QStringLiteral("HOURS"))->asFloat();
    const double rate = tblTasks->fieldByName(QStringLiteral("RATE"))->asFloat();
    tblTasks->fieldByName(QStringLiteral("CHARGE"))->setAsFloat(core::RoundToDecimals(hours * rate, 2));
}

void TdmHD::tblTasksAfterPost() {
    // The record is written: its number is final and the buffer holds what was stored, so the entry
    // matches the record even when another user appended at the same moment.
    try {
        const auto recNo = static_cast<int>(tblTasks->recNo());
        const QString key = taskKeyText(tblTasks->fieldByName(QStringLiteral("TASK"))->asString(),
                                        tblTasks->fieldByName(QStringLiteral("NOTE"))->asString(),
                                        tblTasks->fieldByName(QStringLiteral("DESCRIPT"))->asString());
        writeTaskEntry(*Fts1, taskIndexFile(), recNo, key);
    } catch (...) {
        // The work order is saved; its index entry must never undo or stop that.
    }
}

void TdmHD::tblTasksBeforeDelete() {
    deletingRecNo_ = tblTasks->recNo();
}

void TdmHD::tblTasksAfterDelete() {
    const quint32 recNo = deletingRecNo_;
    deletingRecNo_ = 0;
    try {
        removeTaskEntry(*Fts1, taskIndexFile(), static_cast<int>(recNo));
    } catch (...) {
    }
}

}  // namespace helpdesk
