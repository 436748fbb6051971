#include "inventory/audit_commands.h"

#include "core/main_form_commands.h"
#include "inventory/audit_history.h"
#include "inventory/audit_merge.h"

namespace inventory {

void registerAuditCommands(core::MainFormCommands& commands, const QString& dataDirectory) {
    commands.procedures[QStringLiteral("MergeAuditData")] = [dataDirectory](QWidget* owner) {
        MergeAuditData(owner, dataDirectory);
    };
    commands.procedures[QStringLiteral("ExamineAuditHistory")] = [dataDirectory](QWidget* owner) {
        ExamineAuditHistory(owner, dataDirectory);
    };
}

}  // namespace inventory
