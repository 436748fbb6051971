#include "admin/data_maintenance_commands.h"

#include "admin/frm_edit_tables.h"
#include "admin/frm_export.h"
#include "admin/frm_purge.h"
#include "admin/frm_replace.h"

namespace admin {

void addDataMaintenanceProcedures(core::MainFormCommands& commands) {
    auto& p = commands.procedures;
    p["ShowEditTables"] = [](QWidget* owner) { ShowEditTables(owner); };
    p["ShowAuditPurge"] = ShowAuditPurge;
    p["ShowPOHistoryPurge"] = ShowPOHistoryPurge;
    p["ShowWorkOrderPurge"] = ShowWorkOrderPurge;
    p["ShowReplace"] = ShowReplace;
    p["ShowImportExport"] = ShowImportExport;
}

}  // namespace admin
