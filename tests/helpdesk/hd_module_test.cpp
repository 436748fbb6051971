// The help desk's registration with the main window: the data module made when missing, the class
// names the main window looks for, and the refresh that shows other users' work orders.

#include <gtest/gtest.h>

#include <QDir>

#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/hd_module.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/helpdesk/hd_fixture.h"

namespace {

TEST(HelpDeskModule, MakesTheDataModuleWhenMissingAndRefreshesItsBrowsingTables) {
    hdfixture::HelpDeskDirectory dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    const core::ModuleCommand command = helpdesk::helpDeskModuleCommand();
    EXPECT_EQ(command.detailClass, QStringLiteral("TfrmHDDetail"));
    EXPECT_EQ(command.browseClass, QStringLiteral("TfrmHDBrowse"));
    EXPECT_EQ(QString::fromLatin1(TfrmHDDetail::staticMetaObject.className()), command.detailClass);
    ASSERT_EQ(helpdesk::dmHD, nullptr);
    command.ensureDataModule(nullptr);
    ASSERT_NE(helpdesk::dmHD, nullptr);
    helpdesk::TdmHD* made = helpdesk::dmHD;
    command.ensureDataModule(nullptr);
    EXPECT_EQ(helpdesk::dmHD, made);  // kept while it exists

    // Another user's new work order appears at the next refresh.
    EXPECT_EQ(made->tblTasks->recordCount(), 0);
    {
        data::TTable other;
        other.setDatabaseName(dir.path());
        other.setTableName(QStringLiteral("TASKS.DBF"));
        other.open();
        other.append();
        other.fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(7);
        other.post();
    }
    command.refreshBrowsingTables();
    EXPECT_EQ(made->tblTasks->recordCount(), 1);

    // A table being edited is left alone.
    made->tblTasks->first();
    made->tblTasks->edit();
    command.refreshBrowsingTables();
    EXPECT_EQ(made->tblTasks->state(), data::TDataSetState::dsEdit);
    made->tblTasks->cancel();

    delete made;
    EXPECT_EQ(helpdesk::dmHD, nullptr);
    QDir::setCurrent(before);
}

}  // namespace
