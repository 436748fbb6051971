#pragma once
// The main window as the program makes it: every module's commands and show procedures registered, the
// staff table it holds open, and the data modules opened at start. The program and the tests that drive
// the whole program build it through here, so both run the same windows.

#include <QStringList>
#include <memory>

#include "core/main_form.h"
#include "core/main_form_commands.h"

namespace data {
class TTable;
}

namespace vkwin {

// What the program does before its first window opens, in the data directory `workDir`: an upgrade a
// crash stopped while putting its files in place is finished, so that no table is seen old and new side
// by side; the data files are checked and the work directory made. A directory that cannot be written
// here is told once: its records are shown, changes are refused. Returns false after a message saying
// why the program cannot start.
bool prepareToStart(const QString& workDir);

// The commands of every module; `tblStaf` is the main window's staff table, opened and closed by them.
core::MainFormCommands moduleCommands(data::TTable& tblStaf);

// The main window over the current directory, not yet shown, with the inventory and help-desk data
// modules open. `loginArguments` are the program's parameters (a staff login and its password log in
// without the Login Screen). `tblStaf` must outlive the window. Errors opening the tables are thrown.
std::unique_ptr<TfrmMainForm> makeMainWindow(data::TTable& tblStaf, const QStringList& loginArguments);

// Frees the data modules the program's windows work on (their globals are cleared).
void freeDataModules(TfrmMainForm& mainForm);

}  // namespace vkwin
