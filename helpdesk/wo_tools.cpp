#include "helpdesk/wo_tools.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <filesystem>

#include "platform/data/short_date.h"
#include "platform/win/drive_paths.h"
#include "platform/xbase/file_names.h"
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
            return QStringLiteral("(WS_NUM = ") + n +
                   QStringLiteral(") .AND. (.NOT.(UPPER(TYPE) = \"SOFTWARE\"))");
        case ItemFilter::Software:
            return QStringLiteral("(WS_NUM = ") + n + QStringLiteral(") .AND. (UPPER(TYPE) = \"SOFTWARE\")");
        case ItemFilter::All:
            break;
    }
    return QStringLiteral("WS_NUM = ") + n;
}

ProgramCall splitProgramCommand(const QString& command) {
    const QString text = command.trimmed();
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        if (close > 0)
            return {text.mid(1, close - 1), QProcess::splitCommand(text.mid(close + 1).trimmed())};
    }
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {text, {}};
    return {text.left(blank), QProcess::splitCommand(text.mid(blank + 1))};
}

QString programLocation(const QString& program, const QString& dataDirectory) {
    const std::string stored = program.toStdString();
    if (program.size() >= 3 && program.at(1) == QLatin1Char(':')) {
        const auto mapped = win::translateDrivePath(stored, win::machineDriveDirectory());
        return mapped ? QString::fromStdString(mapped->string()) : program;
    }
    if (!program.contains(QLatin1Char('\\')) && !program.contains(QLatin1Char('/'))) {
        // A bare name is first the data directory's file of that name, in any letter case, as a
        // name given without a path is found in the current directory; else a program on the path.
        const std::filesystem::path here =
            xbase::resolvePath((std::filesystem::path(dataDirectory.toStdString()) / stored).string());
        return std::filesystem::is_regular_file(here) ? QString::fromStdString(here.string()) : program;
    }
    const std::string path = xbase::normalizeSeparators(stored);
    const std::filesystem::path full = path.starts_with('/')
                                           ? std::filesystem::path(path)
                                           : std::filesystem::path(dataDirectory.toStdString()) / path;
    return QString::fromStdString(xbase::resolvePath(full.lexically_normal().string()).string());
}

std::function<bool(const QUrl& url)> openWithDesktop = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

bool startKnowledgeBase(const ProgramCall& call, const QString& dataDirectory) {
    if (call.program.isEmpty())
        return false;
    const QUrl address(call.program, QUrl::StrictMode);
    // A scheme of one letter is a drive, not an address.
    if (address.isValid() && address.scheme().size() > 1)
        return openWithDesktop && openWithDesktop(address);
    const QString location = programLocation(call.program, dataDirectory);
    const QFileInfo file(location);
    if (file.isFile() && !file.isExecutable())
        return openWithDesktop && openWithDesktop(QUrl::fromLocalFile(file.absoluteFilePath()));
    return QProcess::startDetached(location, call.arguments, dataDirectory);
}

QString memoTimeStamp(const QDateTime& now, const QString& loginId) {
    // The stamp stays in the memo for good: the program's own date format and a plain clock time,
    // whatever the desktop's locale (whose long time format names the time zone).
    return data::formatShortDate(now.date()) + QLatin1Char(' ') +
           QLocale::c().toString(now.time(), QStringLiteral("h:mm:ss AP")) + QStringLiteral(", Logged by: ") +
           loginId + QStringLiteral(" - ");
}

QString memoWithStamp(const QString& memo, const QString& stamp) {
    if (memo.isEmpty())
        return stamp;
    return memo + QStringLiteral("\r\n") + stamp;
}

}  // namespace helpdesk
