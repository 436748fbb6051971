// The Inventory command of the main window: the data module made when missing, the list window opened
// once and brought forward after, and the 10-second refresh that shows another technician's new
// workstation in the open list.

#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

#include "core/access_control.h"
#include "core/main_form.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_browse.h"
#include "inventory/inv_module.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/scripted_messages.h"

using inventory::dmInv;

namespace {

QStringList listedNames(TfrmInvBrowse* list) {
    QStringList names;
    ui::TableModel* model = list->DBGrid1->tableModel();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString().trimmed();
    return names;
}

void appendFromAnotherProcess(const QString& dir, int number, const QString& name) {
    QProcess writer;
    writer.start(QStringLiteral(INV_WS_WRITER), {dir, QString::number(number), name});
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

class InventoryModule : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override {
        delete dmInv;
        QDir::setCurrent(before_);
    }
    invfixture::InventoryDirectory dir_;
    QString before_;
};

TEST_F(InventoryModule, TheRegistrationNamesTheWindowsTheMainWindowLooksFor) {
    const core::ModuleCommand command = inventory::inventoryModuleCommand();
    EXPECT_EQ(command.detailClass, QStringLiteral("TfrmInvDetail"));
    EXPECT_EQ(command.browseClass, QStringLiteral("TfrmInvBrowse"));
    ASSERT_EQ(dmInv, nullptr);
    command.ensureDataModule(nullptr);
    ASSERT_NE(dmInv, nullptr);
    inventory::TdmInv* made = dmInv;
    command.ensureDataModule(nullptr);
    EXPECT_EQ(dmInv, made);  // kept while it exists

    // A table being edited is left alone by the refresh.
    made->tblWorkStat->first();
    made->tblWorkStat->edit();
    appendFromAnotherProcess(dir_.path(), 40, QStringLiteral("Zed Newman"));
    command.refreshBrowsingTables();
    EXPECT_EQ(made->tblWorkStat->state(), data::TDataSetState::dsEdit);
    made->tblWorkStat->cancel();
    command.refreshBrowsingTables();
    EXPECT_EQ(made->tblWorkStat->recordCount(), 7);
}

TEST_F(InventoryModule, AnotherTechniciansNewWorkstationAppearsAfterOneTimerTick) {
    core::MainFormCommands commands;
    commands.modules[core::miInventory] = inventory::inventoryModuleCommand();
    TAccessControl::Rights rights{};
    rights.fill(1);
    TfrmMainForm mainForm(std::move(commands), [rights](TfrmMainForm*) {
        return std::make_unique<TAccessControl>(QStringLiteral("BOB"), QStringLiteral("Bob Smith"), rights);
    });
    mainForm.show();
    mainForm.FormActivate();
    ASSERT_NE(mainForm.accessControl(), nullptr);

    mainForm.sbtnInventoryClick();
    ASSERT_NE(dmInv, nullptr);
    auto* list = qobject_cast<TfrmInvBrowse*>(mainForm.findChildOfClass(QStringLiteral("TfrmInvBrowse")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dmInv->LoginID(), QStringLiteral("BOB"));
    mainForm.sbtnInventoryClick();  // brought forward, not made again
    EXPECT_EQ(mainForm.mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(listedNames(list).contains(QStringLiteral("Zed Newman")));

    appendFromAnotherProcess(dir_.path(), 40, QStringLiteral("Zed Newman"));
    mainForm.Timer1Timer();
    EXPECT_TRUE(listedNames(list).contains(QStringLiteral("Zed Newman")));

    // Closing the list frees it; the data module stays for the next Inventory command.
    list->parentWidget()->close();
    QTest::qWait(5);
    EXPECT_TRUE(mainForm.mdiArea()->subWindowList().isEmpty());
    EXPECT_NE(dmInv, nullptr);
}

}  // namespace
