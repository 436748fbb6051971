#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "helpdesk/net_send.h"

using namespace helpdesk;

TEST(NetSend, ParameterTextIsTheQuotedMessageABlankAndTheLogin) {
    const struct {
        QString message;
        QString login;
        QString expected;
    } cases[] = {
        {"Printer down on floor 2", "JSMITH", "\"Printer down on floor 2\" JSMITH"},
        {"Say \"hello\"", "jsmith   ", "\"Say 'hello'\" jsmith"},
        {"line one\r\nline two\n", "pat", "\"line one line two \" pat"},
        {"", "pat", "\"\" pat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(netSendParameters(c.message, c.login), c.expected) << c.message.toStdString();
}

TEST(NetSend, LoginsThatCouldReachACommandLineAreRefused) {
    const struct {
        QString login;
        LoginProblem problem;
    } cases[] = {
        {"JSMITH", LoginProblem::None},
        {"j.smith-2$", LoginProblem::None},
        {"  JSMITH  ", LoginProblem::None},  // the stored field's padding
        {"", LoginProblem::Empty},
        {"     ", LoginProblem::Empty},
        {"j smith", LoginProblem::ForbiddenCharacter},
        {"j\"smith", LoginProblem::ForbiddenCharacter},
        {"a&b", LoginProblem::ForbiddenCharacter},
        {"a|b", LoginProblem::ForbiddenCharacter},
        {"a<b", LoginProblem::ForbiddenCharacter},
        {"a>b", LoginProblem::ForbiddenCharacter},
        {"a\nb", LoginProblem::ForbiddenCharacter},
        {"a\tb", LoginProblem::ForbiddenCharacter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkLogin(c.login), c.problem) << c.login.toStdString();
    EXPECT_FALSE(loginProblemText(LoginProblem::Empty).isEmpty());
    EXPECT_TRUE(loginProblemText(LoginProblem::ForbiddenCharacter).contains(QStringLiteral("& | < >")));
}

TEST(NetSend, SendPifIsStartedWithOneArgumentAndNoShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(startNetSend(dir.path(), QStringLiteral("\"x\" pat")));

    // The stand-in records its arguments, one a line, and its working directory.
    const QString program = dir.filePath(QStringLiteral("SEND.PIF"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > args.tmp\npwd >> args.tmp\nmv args.tmp args\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(findSendPif(dir.path()), program);

    const QString parameters =
        netSendParameters(QStringLiteral("Disk full; $(rm -rf ~) `id`"), QStringLiteral("pat"));
    ASSERT_TRUE(startNetSend(dir.path(), parameters));
    QFile args(dir.filePath(QStringLiteral("args")));
    for (int i = 0; i < 200 && !args.exists(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(args.readAll());
    EXPECT_EQ(text, QStringLiteral("1\n") + parameters + QLatin1Char('\n') +
                        QDir(dir.path()).canonicalPath() + QLatin1Char('\n'));
}
