#pragma once
// The working tools of the work-order window that need no window: the history and item conditions,
// the knowledge-base command line and the memo time stamp.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace helpdesk {

// The other work orders of the same workstation: (WS_NUM = n) .AND. (.NOT.(WO_NUM = w)); an order
// without a workstation number (0 or less) gets a condition that holds nothing.
QString historyCondition(qint64 wsNum, qint64 woNum);

// The items of a workstation shown by the Equipment page.
enum class ItemFilter { All, Hardware, Software };
QString itemCondition(qint64 wsNum, ItemFilter filter);

// A knowledge-base command: the program before the first blank, its arguments after it. The
// arguments are split the way a command line is (quotes group blanks) and handed to the program as a
// list, so nothing in the setting reaches a shell.
struct ProgramCall {
    QString program;
    QStringList arguments;
};
ProgramCall splitProgramCommand(const QString& command);

// Starts the program detached, in the program's own folder. False when it cannot be started (or the
// command is empty).
bool startProgram(const ProgramCall& call);

// The stamp F5 writes into a memo: date and time in the system's short formats, then the login.
QString memoTimeStamp(const QDateTime& now, const QString& loginId);
// The memo with the stamp added: the stamp alone when the memo is empty, else on a new line.
QString memoWithStamp(const QString& memo, const QString& stamp);

}  // namespace helpdesk
