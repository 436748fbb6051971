#pragma once
// The help desk as the main window's Help Desk command sees it: the data module it creates when
// missing, the class names of its windows, and the refresh of its browsing tables.

#include "core/main_form_commands.h"

namespace helpdesk {

// Creates dmHD (owned by the application object) when there is none; an open failure is thrown.
void ensureHelpDeskDataModule();

// Refreshes every table of dmHD that is in browse state, in the module's order. The first error ends
// this refresh and is passed on (the main window ignores it until the next tick).
void refreshHelpDeskTables();

// The Help Desk command's registration: createBrowse opens the work-order list as a child window of
// the main window, for its logged-in user.
core::ModuleCommand helpDeskModuleCommand();

}  // namespace helpdesk
