#pragma once
// The login: from the command line when its first two parameters name a staff login and its
// password, else through the Login Screen.

#include <QStringList>
#include <memory>

#include "core/access_control.h"

class QWidget;

namespace core {

// Logs a user in against staf.dbf of the current directory. `arguments` are the program's parameters
// without the program name. Throws ELoginCanceled when the user cancels the dialog; errors of the table
// layer pass to the caller.
std::unique_ptr<TAccessControl> loginUser(QWidget* owner, const QStringList& arguments);

}  // namespace core
