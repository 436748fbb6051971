#include "helpdesk/wo_tools.h"

#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include "platform/xbase/quoting.h"

namespace helpdesk {

namespace {
QString number(qint64 n) {
    return QString::fromStdString(xbase::numberLiteral(double(n)));
}
}  // namespace

QString historyCondition(qint64 wsNum, qint64 woNum) {
    if (wsNum <= 0)
        return QStringLiteral("(WS_NUM < 0) ");
    return QStringLiteral("(WS_NUM = ") + number(wsNum) + QStringLiteral(") .AND. (.NOT.(WO_NUM = ") +
           number(woNum) + QStringLiteral("))");
}

QString itemCondition(qint64 wsNum, ItemFilter filter) {
    const QString n = number(wsNum);
    switch (filter) {
        case ItemFilter::Hardware:
            return QStringLiteral("(WS_NUM = ") + n + QStringLiteral(") .AND. (.NOT.(TYPE = \"SOFTWARE\"))");
        case ItemFilter::Software:
            return QStringLiteral("(WS_NUM = ") + n + QStringLiteral(") .AND. (TYPE = \"SOFTWARE\")");
        case ItemFilter::All:
            break;
    }
    return QStringLiteral("WS_NUM = ") + n;
}

ProgramCall splitProgramCommand(const QString& command) {
    const QString text = command.trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {text, {}};
    return {text.left(blank), QProcess::splitCommand(text.mid(blank + 1))};
}

bool startProgram(const ProgramCall& call) {
    if (call.program.isEmpty())
        return false;
    const QString folder = QFileInfo(call.program).absolutePath();
    return QProcess::startDetached(call.program, call.arguments, folder);
}

QString memoTimeStamp(const QDateTime& now, const QString& loginId) {
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral(", Logged by: ") + loginId +
           QStringLiteral(" - ");
}

QString memoWithStamp(const QString& memo, const QString& stamp) {
    if (memo.isEmpty())
        return stamp;
    return memo + QStringLiteral("\r\n") + stamp;
}

}  // namespace helpdesk
