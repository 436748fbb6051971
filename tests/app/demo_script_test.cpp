// scripts/demo on a machine without a display, as a newcomer runs it after cloning: once the build is
// done it must end well and hand over a command that runs vkwin under a virtual X server with the
// same login. The copy under test runs beside stand-ins for the install and build steps, so the test
// never builds; vkinit is the real one.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
};

Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

bool writeScript(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

class DemoScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = QDir(tmp_.path()).filePath(QStringLiteral("repo"));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/scripts")));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/build/bin")));
        ASSERT_TRUE(QDir().mkpath(tmp_.path() + QStringLiteral("/path")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SOURCE_DIR "/scripts/demo"), root_ + QStringLiteral("/scripts/demo")));
        ASSERT_TRUE(QFile::link(QStringLiteral(VKINIT_PATH), root_ + QStringLiteral("/build/bin/vkinit")));
        // The steps before the display is looked for leave a mark, so their order shows.
        for (const char* step : {"setup", "build"})
            ASSERT_TRUE(writeScript(root_ + QStringLiteral("/scripts/") + QLatin1String(step),
                                    QByteArray("#!/bin/sh\necho ran ") + step + "\n"));
        // xvfb-run as the printed command finds it: it lists the arguments it was given, one a line.
        ASSERT_TRUE(writeScript(tmp_.path() + QStringLiteral("/path/xvfb-run"),
                                "#!/bin/sh\nfor a in \"$@\"; do echo \"arg[$a]\"; done\n"));
        env_ = QProcessEnvironment::systemEnvironment();
        env_.remove(QStringLiteral("DISPLAY"));
        env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    QTemporaryDir tmp_;
    QString root_;
    QProcessEnvironment env_;
};

TEST_F(DemoScript, WithoutADisplayItEndsWellAndPrintsACommandKeepingTheLogin) {
    const struct {
        const char* name;
        QStringList login;
    } cases[] = {
        {"no login", {}},
        {"login and password", {QStringLiteral("ADMIN"), QStringLiteral("demo")}},
        {"a password a shell would split", {QStringLiteral("ADMIN"), QStringLiteral("it's a $pw")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = QDir(tmp_.path()).filePath(QStringLiteral("demo data"));
        const Outcome demo = run(root_ + QStringLiteral("/scripts/demo"), QStringList{data} << c.login, env_);
        ASSERT_EQ(demo.exitCode, 0) << demo.out.toStdString();
        EXPECT_TRUE(demo.out.startsWith(QStringLiteral("ran setup\nran build\n"))) << demo.out.toStdString();
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("/WORKSTAT.DBF"))) << demo.out.toStdString();

        QString command;
        for (const QString& line : demo.out.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("xvfb-run")) && line.contains(QStringLiteral("cd ")))
                command = line;
        ASSERT_FALSE(command.isEmpty()) << demo.out.toStdString();

        QProcessEnvironment withStub = env_;
        withStub.insert(QStringLiteral("PATH"), tmp_.path() + QStringLiteral("/path:") + env_.value(QStringLiteral("PATH")));
        const Outcome printed = run(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command}, withStub);
        ASSERT_EQ(printed.exitCode, 0) << command.toStdString() << "\n" << printed.out.toStdString();
        QStringList args;
        for (const QString& line : printed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            args << line.mid(4, line.size() - 5);
        const int vkwin = int(args.indexOf(root_ + QStringLiteral("/build/bin/vkwin")));
        ASSERT_GE(vkwin, 0) << printed.out.toStdString();
        EXPECT_EQ(args.mid(vkwin + 1), c.login) << printed.out.toStdString();
    }
}

}  // namespace
