/*
 * Builds the program's main window and gets the data directory ready for it. prepareToStart runs
 * first: it finishes an interrupted upgrade and prepares the directory. moduleCommands fills one
 * MainFormCommands with each module's commands and its named show procedures. makeMainWindow
 * passes those commands and a login callback to TfrmMainForm, then opens the inventory and
 * help-desk data modules. The staff table is captured by reference in the open and close commands,
 * and freeDataModules reaches the data modules only through the commands the window holds.
 */
#include "app/vkwin/vkwin_main_window.h"

#include "admin/data_maintenance_commands.h"
#include "admin/frm_config.h"
#include "admin/frm_def_table.h"
#include "admin/frm_reindex.h"
#include "admin/frm_upgrade.h"
#include "admin/upgrade_staging.h"
#include "core/access_control.h"
#include "core/access_level.h"
#include "core/login.h"
#include "core/startup.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_module.h"
#include "helpdesk/solution_hooks.h"
#include "inventory/audit_commands.h"
#include "inventory/audit_disk_forms.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_module.h"
#include "inventory/product_catalogue.h"
#include "inventory/software_list.h"
#include "inventory/ws_copy.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "purchasing/po_module.h"
#include "reports/graph_selector.h"
#include "reports/report_notebook.h"
#include "training/training_module.h"

namespace vkwin {

bool prepareToStart(const QString& workDir) {
    try {
        // Only a Running leftover stops the start; any other result lets the directory preparation
        // go on.
        if (admin::finishInterruptedUpgrade(workDir.toStdString()) == admin::UpgradeLeftover::Running) {
            ui::showError(
                QStringLiteral("This data directory is being upgraded. Start Velkor again when the "
                               "upgrade has finished."));
            return false;
        }
        core::prepareDataDirectory(workDir);
    } catch (const std::exception& e) {
        // Any std::exception from the upgrade check or from preparing the directory becomes a
        // message, and the start is refused.
        ui::showError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // A directory that cannot be written does not stop the start; the user is only told.
    if (!core::dataDirectoryWritable(workDir))
        ui::showInformation(QString::fromLatin1(core::kReadOnlyDataMessage));
    return true;
}

// The main window's own staff table, held open while it exists and closed around pack and reindex.
core::MainFormCommands moduleCommands(data::TTable& tblStaf) {
    core::MainFormCommands commands;
    // The database name is relative, so the staff table opens in whatever directory is current
    // when the open command runs.
    tblStaf.setDatabaseName(QStringLiteral(".\\"));
    tblStaf.setTableName(QStringLiteral("staf.dbf"));
    tblStaf.setIndexName(QStringLiteral("LOGIN"));
    // Both lambdas hold tblStaf by reference, so the table must outlive every copy of these
    // commands.
    commands.openStaffTable = [&tblStaf] { tblStaf.open(); };
    commands.closeStaffTable = [&tblStaf] { tblStaf.close(); };
    commands.runReindex = admin::reindexCommand();
    commands.upgradeFromPreviousVersion = admin::upgradeCommand();
    admin::addDataMaintenanceProcedures(commands);
    commands.procedures[QStringLiteral("ShowConfiguration")] = admin::ShowConfiguration;
    commands.procedures[QStringLiteral("ShowReportNotebook")] = reports::ShowReportNotebook;
    commands.openDefineTable = admin::defineTableCommand();
    commands.modules[core::miInventory] = inventory::inventoryModuleCommand();
    inventory::registerSoftwareLists(commands);
    inventory::registerProductCatalogue();
    inventory::registerWorkStationCopyAndPrint();
    inventory::registerAuditDisk(commands);
    inventory::registerAuditCommands(commands);
    helpdesk::registerSolutions();
    commands.modules[core::miPurchasing] = purchasing::purchasingModuleCommand();
    commands.modules[core::miHelpdesk] = helpdesk::helpDeskModuleCommand();
    commands.modules[core::miTraining] = training::trainingModuleCommand();
    commands.modules[core::miLibrary] = training::libraryModuleCommand();
    commands.procedures[QStringLiteral("ShowGraphSelector")] = reports::ShowGraphSelector;
    // Pack/reindex and upgrade need every table closed, freed in this order; each destructor clears its
    // global, and the modules come back on their next command.
    commands.freeDataModules = [] {
        // Deleting a null pointer does nothing, so a module already freed, whose destructor
        // cleared its global, or never made is skipped.
        delete inventory::dmInv;
        delete helpdesk::dmHD;
        purchasing::freePurchasingDataModule();
        training::freeTrainingDataModule();
    };
    return commands;
}

std::unique_ptr<TfrmMainForm> makeMainWindow(data::TTable& tblStaf, const QStringList& loginArguments) {
    auto mainForm = std::make_unique<TfrmMainForm>(
        moduleCommands(tblStaf),
        [loginArguments](TfrmMainForm* owner) { return core::loginUser(owner, loginArguments); });
    // The inventory and help-desk data modules open at start (they also switch Exact on for the
    // whole program); the main window makes them again when a module command finds one missing.
    for (int module : {core::miInventory, core::miHelpdesk}) {
        // at() throws if a module has no command; both modules looped over are registered in
        // moduleCommands.
        const auto& command = mainForm->commands().modules.at(module);
        if (command.ensureDataModule)
            command.ensureDataModule(nullptr);
    }
    return mainForm;
}

void freeDataModules(TfrmMainForm& mainForm) {
    // The command is checked first, so a window whose commands lack it frees nothing.
    if (mainForm.commands().freeDataModules)
        mainForm.commands().freeDataModules();
}

}  // namespace vkwin
