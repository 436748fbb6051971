#include "helpdesk/net_send.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace helpdesk {

LoginProblem checkLogin(const QString& login) {
    const QString text = login.trimmed();
    if (text.isEmpty())
        return LoginProblem::Empty;
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('"') ||
            QStringLiteral("&|<>").contains(c))
            return LoginProblem::ForbiddenCharacter;
    }
    return LoginProblem::None;
}

QString loginProblemText(LoginProblem problem) {
    switch (problem) {
        case LoginProblem::Empty:
            return QStringLiteral("No login is known for this name; the message was not sent");
        case LoginProblem::ForbiddenCharacter:
            return QStringLiteral(
                "The login contains a blank, a double quote or one of the characters & | < >; "
                "the message was not sent");
        case LoginProblem::None:
            break;
    }
    return {};
}

QString netSendParameters(const QString& message, const QString& login) {
    QString text;
    bool inBreak = false;
    for (QChar c : message) {
        const bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n');
        if (lineBreak) {
            if (!inBreak)
                text += QLatin1Char(' ');
        } else {
            text += c == QLatin1Char('"') ? QLatin1Char('\'') : c;
        }
        inBreak = lineBreak;
    }
    return QLatin1Char('"') + text + QStringLiteral("\" ") + login.trimmed();
}

QString findSendPif(const QString& dataDirectory) {
    const QDir dir(dataDirectory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System)) {
        if (name.compare(QStringLiteral("Send.Pif"), Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(name);
    }
    return {};
}

bool startNetSend(const QString& dataDirectory, const QString& parameters) {
    const QString program = findSendPif(dataDirectory);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {parameters}, dataDirectory);
}

}  // namespace helpdesk
