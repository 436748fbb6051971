#include "inventory/dm_inv.h"

#include <QDate>
#include <QTime>

#include "core/busy_cursor.h"
#include "inventory/history_text.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/field_display.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/quoting.h"

namespace inventory {

TdmInv* dmInv = nullptr;

namespace {

// The workstation list's columns; every other field is hidden except kWorkStatAlsoShown.
constexpr data::FieldLook kWorkStatColumns[] = {
    {"NAME", "Name", 25},       {"WS_NUM", "Number", 9}, {"DEPT_NUM", "Dept #", 0},
    {"DEPT", "Department", 26}, {"PHONE", "Phone", 0},   {"PHONE_EXT", "Ext.", 0},
};
constexpr const char* kWorkStatAlsoShown[] = {"EMAILADDR", "DRIVE_TYPE", "TCPIP"};

constexpr data::FieldLook kItemColumns[] = {
    {"PRODUCT", "Product", 51},
    {"SER_NUM", "Serial #", 15},
    {"PART_NUM", nullptr, 0},
    {"MARKED", "Marked", 7},
};

}  // namespace

TdmInv::TdmInv(QObject* owner, const QString& dataDirectory) : data::TDataModule(owner, dataDirectory) {
    setObjectName(QStringLiteral("dmInv"));
    // Exact string comparison and invisible deleted records, for every module from now on.
    ApolloEnv1 = new data::TApolloEnv(data::TApolloEnv::Settings{true, true, false}, this);

    tblWorkStat = addTable(QStringLiteral("WORKSTAT.DBF"), QStringLiteral("NAME"));
    dsWorkStat = addSource(tblWorkStat);
    tblWSItem = addTable(QStringLiteral("ITEM.DBF"), QStringLiteral("PRODUCT"));
    dsWSItem = addSource(tblWSItem);
    tblDept = addTable(QStringLiteral("DEPT"), QStringLiteral("DEPT"));
    dsDept = addSource(tblDept);
    tblNetwork = addTable(QStringLiteral("NETWORK"), QStringLiteral("NETWORK"));
    dsNetwork = addSource(tblNetwork);
    tblStaf = addTable(QStringLiteral("STAF.DBF"), QStringLiteral("NAME"));
    dsStaf = addSource(tblStaf);
    tblLocation = addTable(QStringLiteral("LOCATION"), QStringLiteral("LOCATION"));
    dsLocation = addSource(tblLocation);
    tblUSER = addTable(QStringLiteral("USERFLDS"), {});
    dsUSER = addSource(tblUSER);
    tblAuditCfg = addTable(QStringLiteral("AUDITCFG"), {});
    dsAuditCfg = addSource(tblAuditCfg);
    tblUniqueWS = addTable(QStringLiteral("WORKSTAT"), QStringLiteral("WS_NUM"));
    dsUniqueWS = addSource(tblUniqueWS);
    tblLastWS = addTable(QStringLiteral("LASTWS"), {});
    tblVendor = addTable(QStringLiteral("VENDOR"), QStringLiteral("COMPANY"));
    dsVendor = addSource(tblVendor);
    tblUniqueSN = addTable(QStringLiteral("ITEM"), QStringLiteral("SER_NUM"));
    dsUniqueSN = addSource(tblUniqueSN);
    tblProduct = addTable(QStringLiteral("PRODUCT"), QStringLiteral("PRODUCT"));
    dsProduct = addSource(tblProduct);
    tblFindItem = addTable(QStringLiteral("ITEM.DBF"), {});
    dsFindItem = addSource(tblFindItem);
    apWorkStat = addApollo(tblWorkStat);
    apWSItem = addApollo(tblWSItem);
    apFindItem = addApollo(tblFindItem);
    apUniqueSN = addApollo(tblUniqueSN);
    apUniqueWS = addApollo(tblUniqueWS);
    apProduct = addApollo(tblProduct);
    tblHistory = addTable(QStringLiteral("HISTORY.DBF"), {});
    dsHistory = addSource(tblHistory);
    tblConfig = addTable(QStringLiteral("CONFIG.DBF"), {});
    dsConfig = addSource(tblConfig);

    tblWorkStat->BeforeDelete = [this](data::TTable&) { tblWorkStatBeforeDelete(); };

    dmInvCreate();
}

TdmInv::~TdmInv() {
    dmInvDestroy();
    if (dmInv == this)
        dmInv = nullptr;
}

QStringList TdmInv::workStatColumns() {
    QStringList columns;
    for (const data::FieldLook& column : kWorkStatColumns)
        columns << QString::fromLatin1(column.field);
    return columns;
}

QStringList TdmInv::itemColumns() {
    QStringList columns;
    for (const data::FieldLook& column : kItemColumns)
        columns << QString::fromLatin1(column.field);
    return columns;
}

void TdmInv::dmInvCreate() {
    openTables();
    describeFields();
}

void TdmInv::dmInvDestroy() {
    closeTables();
}

void TdmInv::describeFields() {
    hideAllFields(tblWorkStat);
    for (const data::FieldLook& column : kWorkStatColumns)
        describe(tblWorkStat, column);
    for (const char* name : kWorkStatAlsoShown)
        describe(tblWorkStat, {name, nullptr, 0});

    hideAllFields(tblWSItem);
    for (const data::FieldLook& column : kItemColumns)
        describe(tblWSItem, column);
    // A mark is an X in the middle of its column; an unmarked item shows nothing.
    ui::setLogicalLook(tblWSItem, QStringLiteral("MARKED"),
                       {QStringLiteral("X"), QString(), Qt::AlignHCenter});

    // The location lookup is filtered with no condition, as it always was.
    tblLocation->setFiltered(true);
}

bool TdmInv::historyLogOn() {
    tblConfig->refresh();
    if (tblConfig->isEmpty())
        return false;
    return tblConfig->fieldByName(QStringLiteral("HISTORYLOG"))->asBoolean();
}

void TdmInv::appendHistory(const QString& description) {
    tblHistory->append();
    try {
        tblHistory->fieldByName(QStringLiteral("DATE"))->setAsDate(QDate::currentDate());
        tblHistory->fieldByName(QStringLiteral("TIME"))->setAsString(historyTime(QTime::currentTime()));
        tblHistory->fieldByName(QStringLiteral("USERID"))->setAsString(LoginID ? LoginID() : QString());
        tblHistory->fieldByName(QStringLiteral("MODULE"))->setAsString(QStringLiteral("INVENTORY"));
        tblHistory->fieldByName(QStringLiteral("DESCRIPT"))->setAsString(description);
        tblHistory->post();
    } catch (...) {
        if (tblHistory->state() != data::TDataSetState::dsBrowse)
            tblHistory->cancel();
        throw;
    }
}

QString TdmInv::transferCurrentItem() {
    // Our own edit is undone on failure so that no item stays locked; an edit that was pending before
    // the rule ran is not ours to drop.
    const bool ours = tblWSItem->state() == data::TDataSetState::dsBrowse;
    if (ours)
        tblWSItem->edit();  // the record lock; a refusal stops the rule here
    try {
        auto text = [this](const char* name) {
            return tblWSItem->fieldByName(QString::fromLatin1(name))->asString();
        };
        data::TField* wsNum = tblWSItem->fieldByName(QStringLiteral("WS_NUM"));
        const QString description =
            transferDescription(itemLabel(text("PRODUCT"), text("SER_NUM"), text("MISCTEXT1")),
                                wsNum->asInteger(), UNASSIGNED_WS_NUM);
        wsNum->setAsInteger(UNASSIGNED_WS_NUM);
        tblWSItem->post();
        return description;
    } catch (...) {
        if (ours && tblWSItem->state() != data::TDataSetState::dsBrowse)
            tblWSItem->cancel();
        throw;
    }
}

void TdmInv::tblWorkStatBeforeDelete() {
    const int wsNum = tblWorkStat->fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    if (wsNum == UNASSIGNED_WS_NUM)
        throw data::DataError(QStringLiteral("Cannot Delete This Workstation"));

    BusyCursor busy;
    const bool logged = historyLogOn();
    tblWSItem->setQuery(QStringLiteral("ws_num = ") + QString::fromStdString(xbase::numberLiteral(wsNum)));
    const int moved = tblWSItem->recordCount();
    tblWSItem->first();
    while (!tblWSItem->eof()) {
        const quint32 recno = tblWSItem->recNo();
        const QString description = transferCurrentItem();
        // Logged once the item has moved, so the log never tells of a transfer that did not happen.
        if (logged)
            appendHistory(description);
        tblWSItem->first();  // the moved item has left the set
        if (!tblWSItem->eof() && tblWSItem->recNo() == recno)
            throw data::DataError(QStringLiteral("The item could not be moved to unassigned equipment."));
    }
    busy.restore();
    ui::showInformation(QStringLiteral("%1 items moved to unassigned equipment").arg(moved));
}

}  // namespace inventory
