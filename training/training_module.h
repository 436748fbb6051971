#pragma once
// The training module and the library as the main window's Training and Library commands see them:
// the data module created when missing, the class names of their windows, the creation of their lists
// and the refresh of the training tables.

#include <QObject>

#include "core/main_form_commands.h"

namespace training {

// Creates dmTraining (owned by `owner`, the main window) when there is none; an open failure is thrown
// and leaves no data module.
void ensureTrainingDataModule(QObject* owner);

// Frees dmTraining, when there is one, and sets it to nil (before pack and reindex or upgrade); the
// Training command creates it again when next used.
void freeTrainingDataModule();

// Refreshes every table of dmTraining that is in browse state, in the module's order. The first error
// ends this refresh and is passed on (the main window ignores it until the next tick).
void refreshTrainingTables();

// The Training command: dmTraining, the training window, the people list.
core::ModuleCommand trainingModuleCommand();

// The Library command: no data module, the library list.
core::ModuleCommand libraryModuleCommand();

}  // namespace training
