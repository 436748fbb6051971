#include "helpdesk/hd_module.h"

#include <QCoreApplication>

#include "helpdesk/dm_hd.h"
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
            table->refresh();
}

core::ModuleCommand helpDeskModuleCommand() {
    core::ModuleCommand command;
    command.ensureDataModule = [](QWidget*) { ensureHelpDeskDataModule(); };
    command.detailClass = QStringLiteral("TfrmHDDetail");
    command.browseClass = QStringLiteral("TfrmHDBrowse");
    command.refreshBrowsingTables = refreshHelpDeskTables;
    return command;
}

}  // namespace helpdesk
