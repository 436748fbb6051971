// The window-free tools of the work-order window: the history and item conditions, the
// knowledge-base command line and its start without a shell, the memo stamp and the dialer's port.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QTemporaryDir>
#include <QThread>

#include "core/dialer.h"
#include "helpdesk/wo_tools.h"
#include "tests/support/comma_locale.h"

using namespace helpdesk;

TEST(WorkOrderTools, ConditionsOfTheHistoryAndTheItems) {
    const struct {
        QString got, want;
    } cases[] = {
        {historyCondition(23, 500), "(WS_NUM = 23) .AND. (.NOT.(WO_NUM = 500))"},
        {historyCondition(0, 500), "(WS_NUM < 0) "},  // no workstation: nothing
        {historyCondition(-4, 500), "(WS_NUM < 0) "},
        {itemCondition(17, ItemFilter::All), "WS_NUM = 17"},
        {itemCondition(17, ItemFilter::Hardware), "(WS_NUM = 17) .AND. (.NOT.(UPPER(TYPE) = \"SOFTWARE\"))"},
        {itemCondition(17, ItemFilter::Software), "(WS_NUM = 17) .AND. (UPPER(TYPE) = \"SOFTWARE\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(WorkOrderTools, ConditionsKeepTheirNumbersUnderACommaLocale) {
    test::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.active()) << test::CommaDecimalLocale::missing();
    EXPECT_EQ(historyCondition(120, 7), "(WS_NUM = 120) .AND. (.NOT.(WO_NUM = 7))");
    EXPECT_EQ(itemCondition(120, ItemFilter::All), "WS_NUM = 120");
}

TEST(WorkOrderTools, KnowledgeBaseCommandSplitsAtTheFirstBlank) {
    const struct {
        const char* command;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"  /opt/kb/run  ", "/opt/kb/run", {}},
        {"/opt/kb/run -topic network", "/opt/kb/run", {"-topic", "network"}},
        {"/opt/kb/run \"two words\" x;rm", "/opt/kb/run", {"two words", "x;rm"}},
        {"\"C:\\Program Files\\KB\\kb.exe\" /topic net", "C:\\Program Files\\KB\\kb.exe", {"/topic", "net"}},
        {"\"C:\\Program Files\\KB\\kb.exe\"", "C:\\Program Files\\KB\\kb.exe", {}},
        {"\"/opt/My KB/run kb\"", "/opt/My KB/run kb", {}},
        {" \"/opt/My KB/run\" -topic \"a b\"", "/opt/My KB/run", {"-topic", "a b"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const ProgramCall call = splitProgramCommand(QString::fromLatin1(c.command));
        EXPECT_EQ(call.program, c.program) << c.command;
        EXPECT_EQ(call.arguments, c.arguments) << c.command;
    }
}

TEST(WorkOrderTools, TheProgramGetsItsArgumentsWithoutAShell) {
    QTemporaryDir dir;
    // A shell would run the second command; the program must get the text as one file name.
    const QString odd = dir.filePath(QStringLiteral("a;touch b"));
    ASSERT_TRUE(startKnowledgeBase(splitProgramCommand(QStringLiteral("/usr/bin/touch \"") + odd + "\""),
                                   dir.path()));
    QDeadlineTimer deadline(5000);
    while (!QFile::exists(odd) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(odd));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b"))));
    EXPECT_FALSE(
        startKnowledgeBase(splitProgramCommand(dir.filePath(QStringLiteral("no-such-program"))), dir.path()));
    EXPECT_FALSE(startKnowledgeBase(splitProgramCommand(QString()), dir.path()));
}

TEST(WorkOrderTools, AKnowledgeBaseDocumentIsFoundInAnyLetterCaseWithOrWithoutAPath) {
    QTemporaryDir dir;
    QFile manual(dir.filePath(QStringLiteral("manual.txt")));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    QList<QUrl> opened;
    const auto desktopOpener = openWithDesktop;
    openWithDesktop = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    for (const char* stored : {"MANUAL.TXT", "manual.txt", "Manual.Txt", ".\\MANUAL.TXT", "./manual.TXT"}) {
        SCOPED_TRACE(stored);
        opened.clear();
        EXPECT_TRUE(startKnowledgeBase(splitProgramCommand(QString::fromLatin1(stored)), dir.path()));
        EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(manual).absoluteFilePath())});
    }
    openWithDesktop = desktopOpener;
}

TEST(WorkOrderTools, StampsAndPorts) {
    EXPECT_EQ(memoWithStamp(QString(), "S1"), "S1");
    EXPECT_EQ(memoWithStamp("S1", "S2"), "S1\r\nS2");
    EXPECT_EQ(memoTimeStamp(QDateTime(QDate(2026, 12, 14), QTime(0, 5, 7)), "BSMITH"),
              "12/14/26 12:05:07 AM, Logged by: BSMITH - ");

    const struct {
        const char* setting;
        core::TComPort port;
    } ports[] = {{"COM1", core::dpCOM1}, {"com3", core::dpCOM3}, {" COM4 ", core::dpCOM4},
                 {"COM2", core::dpCOM2}, {"", core::dpCOM2},     {"LPT1", core::dpCOM2}};
    for (const auto& p : ports)
        EXPECT_EQ(core::TDialer::portNamed(QString::fromLatin1(p.setting)), p.port) << p.setting;
}
