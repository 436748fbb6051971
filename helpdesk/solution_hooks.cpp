/*
 * Installs the knowledge-base functions into hooks that the work-order window and Define Tables
 * call, so their Solutions, View and solution entries open the browser, the item viewer and the
 * solution editor. The work-order window's rights come from the TAccessControl it passes in.
 * Define Tables takes both its rights and its data directory from its own session context, which
 * is read each time a hook runs.
 */
#include "helpdesk/solution_hooks.h"

#include "admin/define_context.h"
#include "core/access_control.h"
#include "core/access_level.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/item_viewer.h"
#include "helpdesk/solution_editor.h"
#include "helpdesk/solutions.h"

namespace helpdesk {

void registerSolutions() {
    TfrmHDDetail::showSolutions = [](QWidget* owner, const QString& task, const TAccessControl* access) {
        // Without an access object, both rights are Read Only. The browser can then still be used
        // to look at and copy solutions, but not to add or delete them.
        SolutionRights rights{core::alReadOnly, core::alReadOnly};
        if (access)
            rights = {access->ModuleRight(core::miAdministration), access->ModuleRight(core::miHelpdesk)};
        return ShowSolutions(owner, task, rights);
    };
    TfrmHDDetail::showItemViewer = &ShowItemViewer;
    auto& hooks = admin::defineTablesHooks();
    // Define Tables works in its own session's data directory and for its own session's user.
    hooks.AddSolution = [](QWidget* owner, const QString& summary, const QString& type) {
        // The context is read when the hook is called, not when it is registered, so each call
        // uses the session's current directory.
        return AddSolution(owner, summary, type, admin::defineContext().dataDirectory);
    };
    hooks.EditSolution = [](QWidget* owner, quint32 recno) {
        const auto& context = admin::defineContext();
        const SolutionRights rights{context.rights[core::miAdministration], context.rights[core::miHelpdesk]};
        return EditSolution(owner, recno, rights, context.dataDirectory);
    };
}

}  // namespace helpdesk
