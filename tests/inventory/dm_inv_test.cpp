// The inventory data module: its tables in the module's order, the columns of its grids, the history
// texts, and the rule that a deleted workstation hands its items over to unassigned equipment.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "inventory/dm_inv.h"
#include "inventory/history_text.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

using inventory::TdmInv;

namespace {

QStringList tableNames(const TdmInv& dm) {
    QStringList names;
    for (const data::TTable* t : dm.tables())
        names << t->tableName();
    return names;
}

// Workstation numbers of the items, by product, read afresh from ITEM.DBF.
QMap<QString, int> itemOwners(const QString& dir) {
    data::TTable t;
    t.setDatabaseName(dir);
    t.setTableName(QStringLiteral("ITEM.DBF"));
    t.setReadOnly(true);
    t.open();
    QMap<QString, int> owners;
    for (t.first(); !t.eof(); t.next())
        owners[t.fieldByName(QStringLiteral("PRODUCT"))->asString()] =
            t.fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    return owners;
}

QStringList historyRows(const QString& dir) {
    data::TTable t;
    t.setDatabaseName(dir);
    t.setTableName(QStringLiteral("HISTORY.DBF"));
    t.setReadOnly(true);
    t.open();
    QStringList rows;
    for (t.first(); !t.eof(); t.next()) {
        rows << QStringList{t.fieldByName(QStringLiteral("USERID"))->asString(),
                            t.fieldByName(QStringLiteral("MODULE"))->asString(),
                            t.fieldByName(QStringLiteral("DESCRIPT"))->asString()}
                    .join(QLatin1Char('|'));
        EXPECT_EQ(t.fieldByName(QStringLiteral("DATE"))->asDate(), QDate::currentDate());
        EXPECT_EQ(t.fieldByName(QStringLiteral("TIME"))->asString().size(), 6);
    }
    return rows;
}

class DmInv : public ::testing::Test {
protected:
    void SetUp() override {
        dm_ = std::make_unique<TdmInv>(nullptr, dir_.path());
        dm_->LoginID = [] { return QStringLiteral("BOB"); };
    }
    // Positions the workstation list on a workstation by number.
    void goToWorkstation(int wsNum) {
        auto* ws = dm_->tblWorkStat;
        for (ws->first(); !ws->eof(); ws->next())
            if (ws->fieldByName(QStringLiteral("WS_NUM"))->asInteger() == wsNum)
                return;
        FAIL() << "no workstation " << wsNum;
    }
    bool workstationExists(int wsNum) {
        dm_->tblUniqueWS->refresh();
        return dm_->tblUniqueWS->findKey({wsNum});
    }

    invfixture::InventoryDirectory dir_;
    std::unique_ptr<TdmInv> dm_;
};

TEST_F(DmInv, OpensItsTablesInTheModulesOrderWithTheirTags) {
    EXPECT_EQ(tableNames(*dm_),
              (QStringList{"WORKSTAT.DBF", "ITEM.DBF", "DEPT", "NETWORK", "STAF.DBF", "LOCATION", "USERFLDS",
                           "AUDITCFG", "WORKSTAT", "LASTWS", "VENDOR", "ITEM", "PRODUCT", "ITEM.DBF",
                           "HISTORY.DBF", "CONFIG.DBF"}));
    for (const data::TTable* t : dm_->tables())
        EXPECT_TRUE(t->active()) << t->tableName().toStdString();
    EXPECT_EQ(dm_->tblWorkStat->indexName(), QStringLiteral("NAME"));
    EXPECT_EQ(dm_->tblUniqueWS->indexName(), QStringLiteral("WS_NUM"));
    EXPECT_EQ(dm_->tblUniqueSN->indexName(), QStringLiteral("SER_NUM"));
    EXPECT_EQ(dm_->tblVendor->indexName(), QStringLiteral("COMPANY"));
    EXPECT_TRUE(dm_->tblLocation->filtered());

    // The list's columns and labels; the other stored fields are hidden but three.
    const QStringList columns = TdmInv::workStatColumns();
    QStringList labels;
    for (const QString& name : columns)
        labels << dm_->tblWorkStat->fieldByName(name)->displayLabel();
    EXPECT_EQ(labels, (QStringList{"Name", "Number", "Dept #", "Department", "Phone", "Ext."}));
    QStringList alsoVisible;
    for (const QString& name : dm_->tblWorkStat->fieldNames())
        if (dm_->tblWorkStat->fieldByName(name)->visible() && !columns.contains(name))
            alsoVisible << name;
    alsoVisible.sort();
    EXPECT_EQ(alsoVisible, (QStringList{"DRIVE_TYPE", "EMAILADDR", "TCPIP"}));
    EXPECT_EQ(dm_->tblWSItem->fieldByName(QStringLiteral("SER_NUM"))->displayLabel(),
              QStringLiteral("Serial #"));
    EXPECT_FALSE(dm_->tblWSItem->fieldByName(QStringLiteral("WS_NUM"))->visible());

    // The global is cleared only by its own instance.
    inventory::dmInv = dm_.get();
    dm_.reset();
    EXPECT_EQ(inventory::dmInv, nullptr);
}

TEST(DmInvCreation, AMissingTableStopsTheCreationWithTheEnginesError) {
    invfixture::InventoryDirectory dir;
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("VENDOR.DBF"))));
    EXPECT_THROW(TdmInv(nullptr, dir.path()), xbase::Error);
}

TEST(HistoryText, ItemLabelsAndTimes) {
    const struct {
        const char* product;
        const char* serial;
        const char* misc;
        const char* label;
    } labels[] = {
        {"Laser Printer 5", "X12", "Room 4", "Laser Printer 5 - Ser# X12 / Room 4"},
        {"Laser Printer 5", "X12", "", "Laser Printer 5 - Ser# X12"},
        {"Monitor", "", "Desk", "Monitor Desk"},
        {"Monitor", "  ", "  ", "Monitor"},
        {"Flatbed Colour Scanner Deluxe", "", "", "Flatbed Colour Scann"},  // first 20 characters
        {"Flatbed Colour Scan Deluxe", "", "", "Flatbed Colour Scan"},      // then trimmed
    };
    for (const auto& c : labels)
        EXPECT_EQ(inventory::itemLabel(QString::fromLatin1(c.product), QString::fromLatin1(c.serial),
                                       QString::fromLatin1(c.misc)),
                  QString::fromLatin1(c.label));

    const struct {
        int h, m;
        const char* text;
    } times[] = {
        {15, 45, "03:45p"}, {0, 5, "12:05a"}, {12, 0, "12:00p"}, {9, 7, "09:07a"}, {23, 59, "11:59p"}};
    for (const auto& t : times)
        EXPECT_EQ(inventory::historyTime(QTime(t.h, t.m)), QString::fromLatin1(t.text));
}

TEST_F(DmInv, DeletingAWorkstationMovesItsItemsAndLogsEachTransfer) {
    dir_.setHistoryLog(true);
    goToWorkstation(17);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("3 items moved to unassigned equipment"));
    dm_->tblWorkStat->deleteRecord();
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_FALSE(workstationExists(17));

    const auto owners = itemOwners(dir_.path());
    EXPECT_EQ(owners.value("Laser Printer 5"), 999999);
    EXPECT_EQ(owners.value("Monitor"), 999999);
    EXPECT_EQ(owners.value("Flatbed Colour Scanner Deluxe"), 999999);
    EXPECT_EQ(owners.value("Keyboard"), 18);
    QStringList rows = historyRows(dir_.path());
    rows.sort();
    EXPECT_EQ(
        rows,
        (QStringList{
            "BOB|INVENTORY|Transfer Item: Flatbed Colour Scann FROM WS# 17 To WS# 999999",
            "BOB|INVENTORY|Transfer Item: Laser Printer 5 - Ser# X12 / Room 4 FROM WS# 17 To WS# 999999",
            "BOB|INVENTORY|Transfer Item: Monitor Desk FROM WS# 17 To WS# 999999",
        }));
    EXPECT_EQ(dm_->tblWSItem->state(), data::TDataSetState::dsBrowse);
}

TEST_F(DmInv, WithoutTheHistorySettingItemsMoveUnlogged) {
    dir_.setHistoryLog(false);
    goToWorkstation(18);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("1 items moved to unassigned equipment"));
    dm_->tblWorkStat->deleteRecord();
    EXPECT_EQ(itemOwners(dir_.path()).value("Keyboard"), 999999);
    EXPECT_TRUE(historyRows(dir_.path()).isEmpty());
}

TEST_F(DmInv, AWorkstationWithoutItemsReportsNoneAndIsDeleted) {
    goToWorkstation(21);
    ScriptedMessages messages;
    messages.expect(QStringLiteral("0 items moved to unassigned equipment"));
    dm_->tblWorkStat->deleteRecord();
    EXPECT_FALSE(workstationExists(21));
}

TEST_F(DmInv, UnassignedEquipmentCannotBeDeleted) {
    goToWorkstation(999999);
    try {
        dm_->tblWorkStat->deleteRecord();
        FAIL() << "deleted 999999";
    } catch (const xbase::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot Delete This Workstation");
    }
    EXPECT_TRUE(workstationExists(999999));
}

TEST_F(DmInv, ALockedItemStopsTheDeletionAndLeavesNoLockBehind) {
    dir_.setHistoryLog(true);
    // The monitor (record 2) is held by another workstation.
    LockHolderProcess holder(dir_.file(QStringLiteral("ITEM.DBF")), 2);
    ASSERT_TRUE(holder.holding());
    goToWorkstation(17);
    EXPECT_THROW(dm_->tblWorkStat->deleteRecord(), xbase::LockError);
    EXPECT_TRUE(workstationExists(17));
    EXPECT_EQ(itemOwners(dir_.path()).value("Monitor"), 17);
    EXPECT_EQ(dm_->tblWSItem->state(), data::TDataSetState::dsBrowse);
    // What moved before the locked item stays moved, and only that is logged.
    const auto owners = itemOwners(dir_.path());
    int moved = 0;
    for (int owner : owners)
        moved += owner == 999999 ? 1 : 0;
    EXPECT_EQ(historyRows(dir_.path()).size(), moved);

    // Once the lock is gone the deletion goes through.
    holder.release();
    ScriptedMessages messages;
    messages.expect(QStringLiteral("items moved to unassigned equipment"));
    dm_->tblWorkStat->deleteRecord();
    EXPECT_FALSE(workstationExists(17));
}

}  // namespace
