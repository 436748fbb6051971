#pragma once
// The inventory module as the main window's Inventory command sees it: the data module it creates
// when missing, the class names of its windows, the list window it opens, and the refresh of its
// browsing tables that shows other technicians' changes.

#include "core/main_form_commands.h"

class QWidget;

namespace inventory {

// Creates dmInv when there is none (owned by `owner`, else by the application object); an open
// failure is thrown. History rows then carry the login ID of the main window's user when `owner` is
// the main window.
void ensureInventoryDataModule(QWidget* owner);

// Refreshes every table of dmInv that is in browse state, in the module's order. The first error
// ends this refresh and is passed on (the main window ignores it until the next tick).
void refreshInventoryTables();

// The Inventory command's registration.
core::ModuleCommand inventoryModuleCommand();

}  // namespace inventory
