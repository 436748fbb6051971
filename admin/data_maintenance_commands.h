#pragma once
// The main window's data maintenance procedures: Edit a Data File, the three purges, global replace
// and import/export, registered by their names.

#include "core/main_form_commands.h"

namespace admin {

// Adds "ShowEditTables", "ShowAuditPurge", "ShowPOHistoryPurge", "ShowWorkOrderPurge", "ShowReplace"
// and "ShowImportExport" to the main window's procedures.
void addDataMaintenanceProcedures(core::MainFormCommands& commands);

}  // namespace admin
