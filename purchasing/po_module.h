#pragma once
// The main window's Purchasing command: the data module made on first use, the list window, and the
// refresh of the list's tables by the main window's timer.

#include "core/main_form_commands.h"

namespace purchasing {

core::ModuleCommand purchasingModuleCommand();
// Frees dmPO (before pack and reindex or upgrade); the next Purchasing command makes it again.
void freePurchasingDataModule();

}  // namespace purchasing
