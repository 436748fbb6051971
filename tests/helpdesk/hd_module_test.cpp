// The help desk's registration with the main window: the data module made when missing, the class
// names the main window looks for, and the refresh that shows other users' work orders.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <QFile>
#include <QTextEdit>

#include "core/access_control.h"
#include "core/file_editor.h"
#include "core/main_form.h"
#include "helpdesk/hd_browse.h"

#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/hd_module.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/helpdesk/hd_fixture.h"
#include "tests/support/scripted_messages.h"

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

    // Files nobody touched since they settled are not read again: the list is left as it is.
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const char* name : {"TASKS.DBF", "TASKS.CDX", "TASKS.FPT"}) {
        QFile file(dir.file(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    }
    made->tblTasks->refresh();
    QSignalSpy reloads(made->tblTasks, &data::TTable::layoutChanged);
    command.refreshBrowsingTables();
    EXPECT_EQ(reloads.count(), 0);
    // Another user's change to an order in place (no record added) shows at the next one.
    {
        data::TTable other;
        other.setDatabaseName(dir.path());
        other.setTableName(QStringLiteral("TASKS.DBF"));
        other.open();
        other.edit();
        other.fieldByName(QStringLiteral("TASK"))->setAsString(QStringLiteral("Changed elsewhere"));
        other.post();
    }
    command.refreshBrowsingTables();
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(made->tblTasks->fieldByName(QStringLiteral("TASK"))->asString(),
              QStringLiteral("Changed elsewhere"));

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

// The Help Desk command end to end in the main window, for a user who may use nothing else: the list
// opens at login, Add opens the work-order window in its place, the command then brings that window
// forward and the refresh waits; closing the list ends the program.
TEST(HelpDeskModule, AHelpDeskOnlyUserWorksInTheMainWindow) {
    hdfixture::HelpDeskDirectory dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        core::MainFormCommands commands;
        commands.modules[core::miHelpdesk] = helpdesk::helpDeskModuleCommand();
        TAccessControl::Rights rights{};
        rights.fill(3);
        rights[core::miHelpdesk] = 1;
        TfrmMainForm mainForm(std::move(commands), [rights](TfrmMainForm*) {
            return std::make_unique<TAccessControl>(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"),
                                                    rights);
        });
        mainForm.show();
        mainForm.FormActivate();
        auto* list = qobject_cast<TfrmHDBrowse*>(mainForm.findChildOfClass(QStringLiteral("TfrmHDBrowse")));
        ASSERT_NE(list, nullptr);
        list->Timer1->stop();
        QWidget* listFrame = list->parentWidget();

        list->btnAddClick();
        QPointer<TfrmHDDetail> detail =
            qobject_cast<TfrmHDDetail*>(mainForm.findChildOfClass(QStringLiteral("TfrmHDDetail")));
        ASSERT_TRUE(detail);
        EXPECT_FALSE(listFrame->isVisible());
        mainForm.sbtnHDClick();  // brings the work order forward, makes no second list
        EXPECT_EQ(mainForm.mdiArea()->activeSubWindow(), detail->parentWidget());
        EXPECT_FALSE(listFrame->isVisible());
        EXPECT_EQ(mainForm.mdiArea()->subWindowList().size(), 2);

        detail->btnSaveClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(detail);
        EXPECT_TRUE(listFrame->isVisible());
        EXPECT_EQ(helpdesk::dmHD->tblTasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger(), 1);

        list->btnCloseClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_FALSE(mainForm.isVisible());  // FileExit
    }
    delete helpdesk::dmHD;
    QDir::setCurrent(before);
}

// Exit asks every window before it closes any: a captured file with unsaved edits that refuses keeps
// the list and the work order open with its work, although the work order's own answer let its
// changes go; once allowed, each window closes, asked only once.
TEST(HelpDeskModule, ExitAsksEveryWindowBeforeClosingAny) {
    hdfixture::HelpDeskDirectory dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    QFile captured(dir.file(QStringLiteral("data/17.F1")));
    ASSERT_TRUE(captured.open(QIODevice::WriteOnly));
    captured.write("FILES=30\r\n");
    captured.close();
    {
        core::MainFormCommands commands;
        commands.modules[core::miHelpdesk] = helpdesk::helpDeskModuleCommand();
        TfrmMainForm mainForm(std::move(commands), [](TfrmMainForm*) {
            TAccessControl::Rights rights{};
            rights.fill(1);
            return std::make_unique<TAccessControl>(QStringLiteral("BSMITH"), QStringLiteral("Bob Smith"),
                                                    rights);
        });
        mainForm.show();
        mainForm.FormActivate();
        mainForm.sbtnHDClick();
        QPointer<TfrmHDBrowse> list =
            qobject_cast<TfrmHDBrowse*>(mainForm.findChildOfClass(QStringLiteral("TfrmHDBrowse")));
        ASSERT_TRUE(list);
        list->Timer1->stop();
        list->btnAddClick();
        QPointer<TfrmHDDetail> detail =
            qobject_cast<TfrmHDDetail*>(mainForm.findChildOfClass(QStringLiteral("TfrmHDDetail")));
        ASSERT_TRUE(detail);
        QPointer<TfrmFileEditor> editor =
            ShowCapturedFile(detail, dir.file(QStringLiteral("data/17.F1")), QStringLiteral("CONFIG.SYS"));
        ASSERT_TRUE(editor);
        editor->RichEdit1->setPlainText(QStringLiteral("FILES=40"));
        ASSERT_EQ(mainForm.mdiArea()->subWindowList().size(), 3);
        {
            ScriptedMessages messages;
            messages.expect(QStringLiteral("Save the changes to Work Order #"), ui::mbNo)
                .expect(QStringLiteral("Do you wish to save changes?"), ui::mbCancel);
            EXPECT_FALSE(mainForm.close());
            EXPECT_TRUE(messages.allAnswered());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(mainForm.isVisible());
        EXPECT_TRUE(list);
        ASSERT_TRUE(detail);
        EXPECT_TRUE(editor);
        EXPECT_EQ(helpdesk::dmHD->tblTasks->state(), data::TDataSetState::dsInsert);  // the new order's work
        EXPECT_EQ(mainForm.mdiArea()->subWindowList().size(), 3);

        {
            ScriptedMessages messages;  // No: asked once, although the editor's owner closes too
            messages.expect(QStringLiteral("Save the changes to Work Order #"), ui::mbNo)
                .expect(QStringLiteral("Do you wish to save changes?"), ui::mbNo);
            EXPECT_TRUE(mainForm.close());
            EXPECT_TRUE(messages.allAnswered());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_FALSE(list);
        EXPECT_FALSE(detail);
        EXPECT_FALSE(editor);
        QFile file(dir.file(QStringLiteral("data/17.F1")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("FILES=30\r\n"));
    }
    delete helpdesk::dmHD;
    QDir::setCurrent(before);
}

}  // namespace
