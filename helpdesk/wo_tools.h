#pragma once
// The working tools of the work-order window that need no window: the history and item conditions,
// the knowledge-base command line and its start, and the memo time stamp.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace helpdesk {

// The other work orders of the same workstation: (WS_NUM = n) .AND. (.NOT.(WO_NUM = w)); an order
// without a workstation number (0 or less) gets a condition that holds nothing.
QString historyCondition(qint64 wsNum, qint64 woNum);

// The items of a workstation shown by the Equipment page; an item's type counts as software in any
// letter case.
enum class ItemFilter { All, Hardware, Software };
QString itemCondition(qint64 wsNum, ItemFilter filter);

// A knowledge-base command: the program, then its arguments. A program path with blanks comes in
// double quotes (as the configuration notebook stores it); otherwise the program ends at the first
// blank. The arguments are split the way a command line is (quotes group blanks) and handed to the
// program as a list, so nothing in the setting reaches a shell.
struct ProgramCall {
    QString program;
    QStringList arguments;
};
ProgramCall splitProgramCommand(const QString& command);

// Where a stored program or document path lies on this machine: a drive-letter path through the
// machine's drive map, any other path against the data directory; `\` is read as `/` and letter case
// is ignored. A bare name (no separator) is left for the program search path.
QString programLocation(const QString& program, const QString& dataDirectory);

// The desktop's opener for documents and web addresses; tests put their own in place.
extern std::function<bool(const QUrl& url)> openWithDesktop;

// Starts a knowledge base: a web address, or a file that is no program, goes to the desktop's opener;
// a program is started detached, with its arguments, in the data directory. False when it cannot be
// started or opened (or the command is empty).
bool startKnowledgeBase(const ProgramCall& call, const QString& dataDirectory);

// The stamp F5 writes into a memo: the date in the program's short date format, the time as
// "9:05:07 AM", then the login.
QString memoTimeStamp(const QDateTime& now, const QString& loginId);
// The memo with the stamp added: the stamp alone when the memo is empty, else on a new line.
QString memoWithStamp(const QString& memo, const QString& stamp);

}  // namespace helpdesk
