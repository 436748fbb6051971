#include "helpdesk/hd_module.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include "core/access_control.h"
#include "core/main_form.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_browse.h"
#include "helpdesk/quick_stat.h"
#include "platform/data/table.h"

namespace helpdesk {

void ensureHelpDeskDataModule() {
    if (!dmHD)
        dmHD = new TdmHD(QCoreApplication::instance());
}

void refreshHelpDeskTables() {
    if (!dmHD)
        return;
    for (data::TTable* table : dmHD->tables())
        if (table->state() == data::TDataSetState::dsBrowse)
            table->refreshIfChanged();
}

core::ModuleCommand helpDeskModuleCommand() {
    core::ModuleCommand command;
    command.ensureDataModule = [](QWidget*) { ensureHelpDeskDataModule(); };
    command.detailClass = QStringLiteral("TfrmHDDetail");
    command.browseClass = QStringLiteral("TfrmHDBrowse");
    command.refreshBrowsingTables = refreshHelpDeskTables;
    command.createBrowse = [](TfrmMainForm* mainForm) {
        TfrmHDBrowse::Host host;
        const QPointer<TfrmMainForm> guard(mainForm);
        host.onlyHelpDesk = [guard] {
            if (!guard)
                return false;
            for (const char* name : {"Inventory1", "Auditing1", "Purchasing1", "Training1", "Library1",
                                     "Reporting1", "Administration1"}) {
                const QAction* item = guard->action(QString::fromLatin1(name));
                if (item && item->isEnabled())
                    return false;
            }
            return true;
        };
        host.exitProgram = [guard] {
            if (guard)
                guard->FileExit();
        };
        TAccessControl* access = mainForm->accessControl();
        host.showQuickStat = [access](QWidget* owner) {
            ShowQuickStat(owner, access ? access->UserName() : QString());
        };
        auto* browse = new TfrmHDBrowse(access, std::move(host));
        mainForm->addChild(browse);
    };
    return command;
}

}  // namespace helpdesk
