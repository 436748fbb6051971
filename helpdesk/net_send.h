#pragma once
// The network message: the program Send.Pif of the data directory is started with one argument,
// the quoted message followed by one blank and the recipient's login. No shell is involved; the
// login is still checked, because the installation's program may hand it on to one.

#include <QString>

namespace helpdesk {

enum class LoginProblem { None, Empty, ForbiddenCharacter };

// A login is sent only when it is not empty and holds no blank, double quote, control character
// or any of & | < >. Blanks around the stored value do not count.
LoginProblem checkLogin(const QString& login);
// What the user is told when a login is not sent.
QString loginProblemText(LoginProblem problem);

// '"' + message + '"' + ' ' + login; double quotes in the message become single quotes and line
// breaks become blanks, so the message stays one quoted piece of one line.
QString netSendParameters(const QString& message, const QString& login);

// Send.Pif in the directory, its name matched without regard to case; empty when there is none.
QString findSendPif(const QString& dataDirectory);

// Starts Send.Pif from the data directory with the parameter text as its one argument and the
// data directory as working directory. False when it cannot be started.
bool startNetSend(const QString& dataDirectory, const QString& parameters);

inline QString netSendFailedText() {
    return QStringLiteral("Unable to send network message");
}

}  // namespace helpdesk
