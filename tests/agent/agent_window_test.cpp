// The agents' window: what a person at the workstation sees during an audit (caption, title line,
// the listing's progress), the audit started by the window's timer or by QUIET in its load handler,
// closing the window during the audit, the messages as the window's boxes, and the real programs run
// with their window and without a display writing the same results.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <fstream>
#include <map>

#include "agent/frm_nodescan.h"
#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "tests/agent/agent_fixture.h"
#include "tests/support/scripted_messages.h"

extern char** environ;

namespace {

using agent::Variant;
using agent_test::AgentTest;
namespace fs = std::filesystem;

// Looks at the agent's window at every turn of the event loop, including the turns the listing gives
// while the audit runs, and keeps what it saw.
class WindowWatch {
public:
    WindowWatch() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }

    std::function<void(agent::TfrmNodescan&)> onProgress;  // called while a progress text shows

    QString caption;
    QString title;
    std::vector<QString> progressTexts;
    bool shownMinimised = false;
    bool shownDuringTheAudit = false;

private:
    void look() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = dynamic_cast<agent::TfrmNodescan*>(widget);
            if (form == nullptr) {
                continue;
            }
            caption = form->windowTitle();
            title = form->Label2->text();
            shownMinimised = shownMinimised || (form->isVisible() && form->isMinimized());
            const QString text = form->Label1->text();
            if (text.isEmpty()) {
                continue;
            }
            shownDuringTheAudit = shownDuringTheAudit || form->isVisible();
            if (progressTexts.empty() || progressTexts.back() != text) {
                progressTexts.push_back(text);
            }
            if (onProgress) {
                onProgress(*form);
            }
        }
    }

    QTimer timer_;
};

class AgentWindow : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        driveFile('C', "APPS/Tool.exe", "12345");
        driveFile('C', "APPS/Sub/x.com", "12");
        driveFile('C', "GAMES/game.exe", "1234567");
        driveFile('C', "readme.txt", "not a program");
    }

    int runWithWindow(const std::string& commandLine) {
        return agent::runWithWindow(setupFor(Variant::Nodescan, commandLine));
    }

    // Every field of the hardware table's one record, by name.
    std::map<std::string, std::string> record(const std::string& fileName) {
        auto table = hardwareTable(fileName);
        EXPECT_EQ(table->physicalCount(), 1u) << fileName;
        std::map<std::string, std::string> values;
        for (int i = 0; i < static_cast<int>(table->fields().size()); ++i) {
            values[table->fields()[static_cast<std::size_t>(i)].name] = table->getString(i);
        }
        return values;
    }

    const QString searchingApps = QStringLiteral("Now searching...\nC:\\APPS\\\nPlease Wait...");
};

TEST_F(AgentWindow, TheWindowShowsTheAuditItsTimerStartsAndWritesWhatAHeadlessRunWrites) {
    ASSERT_EQ(run(Variant::Nodescan, "VKA=11"), 0);
    WindowWatch watch;
    ASSERT_EQ(runWithWindow("VKA=12"), 0);

    EXPECT_EQ(watch.caption, "Velkor Audit");
    EXPECT_EQ(watch.title, "Running Velkor Audit, Please wait...");
    EXPECT_TRUE(watch.shownMinimised);
    ASSERT_FALSE(watch.progressTexts.empty());
    EXPECT_EQ(watch.progressTexts.front(), searchingApps);
    EXPECT_TRUE(watch.shownDuringTheAudit);

    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI11.txt", "FI12.txt", "HW11.dbf", "HW12.dbf"}));
    const std::string list = readFile(dataDirectory() / "FI12.txt");
    EXPECT_NE(list.find("Tool.exe       5              C:\\APPS\\\r\n"), std::string::npos) << list;
    EXPECT_EQ(list, readFile(dataDirectory() / "FI11.txt"));
    EXPECT_EQ(record("HW12.dbf"), record("HW11.dbf"));
}

TEST_F(AgentWindow, TheFormAsItIsLaidOut) {
    const agent::AgentSetup setup = setupFor(Variant::Roamscan, "VKA=3");
    agent::TfrmNodescan form(setup);
    EXPECT_EQ(form.objectName(), "frmNodescan");
    EXPECT_EQ(form.size(), QSize(340, 156));
    EXPECT_EQ(form.Timer1->interval(), 1);
    const QFont font = form.Label2->font();
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(form.Label2->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(form.Label2->size(), form.Label2->sizeHint()) << "sized to its text";
    EXPECT_EQ(form.Label1->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(form.Label1->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(form.Label1->frameShape(), QFrame::Box);
    EXPECT_GT(form.Label1->y(), form.Label2->y() + form.Label2->height() - 1) << "below the title line";
}

// A directory wider than the box loses its middle: the drive and the directory's own name both show.
TEST_F(AgentWindow, ALongDirectoryShowsItsStartAndItsEnd) {
    driveFile(
        'D',
        "ProgramFilesOfAVendorWithARatherLongNameIndeedAndThenSomeMore/ThenTheProductsOwnFolder/tool.exe",
        "1");
    driveMap['D'] = driveDirectory('D');
    WindowWatch watch;
    std::vector<QString> shownLines;
    watch.onProgress = [&](agent::TfrmNodescan& form) {
        const QStringList lines = form.Label1->text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        const QFontMetrics metrics(form.Label1->font());
        EXPECT_LE(metrics.horizontalAdvance(lines[1]), form.Label1->contentsRect().width())
            << lines[1].toStdString();
        shownLines.push_back(lines[1]);
    };
    ASSERT_EQ(runWithWindow("VKA=15 SERVER=D"), 0);
    ASSERT_FALSE(shownLines.empty());
    const QString first = shownLines.front();
    EXPECT_TRUE(first.startsWith(QStringLiteral("D:\\Program"))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("SomeMore\\"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QChar(0x2026))) << first.toStdString();
}

TEST_F(AgentWindow, QuietAuditsInTheLoadHandlerBeforeTheWindowIsShown) {
    WindowWatch watch;
    ASSERT_EQ(runWithWindow("VKA=13 QUIET"), 0);
    ASSERT_FALSE(watch.progressTexts.empty()) << "the listing still yields to the window";
    EXPECT_FALSE(watch.shownDuringTheAudit);
    EXPECT_FALSE(watch.shownMinimised);
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI13.txt", "HW13.dbf"}));
}

TEST_F(AgentWindow, ClosingTheWindowDuringTheListingEndsTheAgentWithoutAResult) {
    captureList({{"F1", "C:\\readme.txt"}});
    WindowWatch watch;
    watch.onProgress = [](agent::TfrmNodescan& form) { form.close(); };
    EXPECT_EQ(runWithWindow("VKA=14"), 1);
    EXPECT_EQ(watch.progressTexts, (std::vector<QString>{searchingApps}));
    // The captured file taken before the listing began is part of the result that was not finished.
    EXPECT_TRUE(dataFiles().empty());
}

TEST_F(AgentWindow, MessagesAreTheWindowsBoxes) {
    {
        ScriptedMessages boxes;
        boxes.expect(QStringLiteral("You must specify drive letter(s) after 'server='"));
        WindowWatch watch;
        EXPECT_EQ(runWithWindow("VKA=15 SERVER="), 1);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].caption, "User Error");
        EXPECT_EQ(boxes.seen()[0].type, ui::MsgType::Error);
        EXPECT_FALSE(watch.shownMinimised) << "the load handler ended the run";
    }
    {
        fs::remove(agentDirectory() / "DEVPROBE.DBF");
        ScriptedMessages boxes;
        boxes.expect(QStringLiteral("Unable to copy: '"));
        EXPECT_EQ(runWithWindow("VKA=16"), 1);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].caption, "I/O Error");
    }
    {
        ScriptedMessages boxes;
        boxes.expect(QStringLiteral("Raw Speed is '"));
        EXPECT_EQ(runWithWindow("RAW"), 0);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].caption, "Raw Speed Result");
        EXPECT_EQ(boxes.seen()[0].type, ui::MsgType::Information);
    }
    EXPECT_TRUE(messages.shown.empty()) << "nothing goes around the window";
    EXPECT_TRUE(dataFiles().empty());
}

// The programs themselves, copied into the agent directory (they find their files beside their own
// program file), with the shipped probe library on a drive map of the fixture's drive.
class AgentProgram : public AgentWindow {
protected:
    struct Ended {
        int status = -1;
        std::string errors;
    };

    enum class Display { None, Offscreen, Given };

    Ended start(const char* program, const std::string& number, bool display) {
        return start(program, "VKA=" + number, display ? Display::Offscreen : Display::None);
    }

    // `display` Given: `environment` names it. A run that has not ended after a minute is killed and
    // counts as ended with -1.
    Ended start(const char* program, const std::string& commandLine, Display display,
                const std::vector<std::string>& extra = {}) {
        const fs::path copy = agentDirectory() / fs::path(program).filename();
        if (!fs::exists(copy)) {
            fs::copy_file(program, copy);
        }
        std::vector<std::string> environment{
            "PATH=/usr/bin:/bin",
            "VK_DRIVES=C=" + driveDirectory('C').string(),
        };
        bool registryGiven = false;
        for (const auto& entry : extra) {
            environment.push_back(entry);
            registryGiven = registryGiven || entry.rfind("VK_REGISTRY=", 0) == 0;
        }
        if (!registryGiven) {
            environment.push_back("VK_REGISTRY=" + agent_test::fixturePath("windowsnt.reg").string());
        }
        for (const char* kept : {"HOME", "XDG_RUNTIME_DIR", "LD_LIBRARY_PATH"}) {
            if (const char* value = std::getenv(kept)) {
                environment.push_back(std::string(kept) + "=" + value);
            }
        }
        if (display == Display::Offscreen) {
            // A display named, drawn by the offscreen platform: the window runs, and no screen is needed.
            environment.push_back("DISPLAY=:97");
            environment.push_back("QT_QPA_PLATFORM=offscreen");
            environment.push_back("QT_DEBUG_PLUGINS=1");  // the plugin it loads, told on standard error
        }
        const fs::path errors = agentDirectory() / "errors.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words;
        std::size_t at = 0;
        while (at < commandLine.size()) {
            const std::size_t end = std::min(commandLine.find(' ', at), commandLine.size());
            if (end > at) {
                words.push_back(commandLine.substr(at, end - at));
            }
            at = end + 1;
        }
        std::vector<char*> argv{const_cast<char*>(copy.c_str())};
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        pid_t child = 0;
        Ended ended;
        const int spawned = posix_spawn(&child, copy.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        bool finished = false;
        for (int tenths = 0; spawned == 0 && tenths < 600; ++tenths) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                finished = true;
                break;
            }
            usleep(100'000);
        }
        if (spawned == 0 && !finished) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the agent was still running after a minute";
        }
        if (finished && WIFEXITED(status)) {
            ended.status = WEXITSTATUS(status);
        } else if (finished && WIFSIGNALED(status)) {
            ended.status = 128 + WTERMSIG(status);
        }
        ended.errors = readFile(errors);
        fs::remove(errors);
        return ended;
    }

    // Due on every day of the week: the programs read the machine's clock.
    void dueEveryDay() {
        schedule({{"SUNDAY", "T"},
                  {"MONDAY", "T"},
                  {"TUESDAY", "T"},
                  {"WEDNESDAY", "T"},
                  {"THURSDAY", "T"},
                  {"FRIDAY", "T"},
                  {"SATURDAY", "T"}});
    }
};

TEST_F(AgentProgram, WithTheWindowAndWithoutADisplayTheProgramsWriteTheSameResults) {
    dueEveryDay();
    useShippedDevprobe();
    captureList({{"F1", "C:\\readme.txt"}});
    struct Case {
        const char* program;
        std::string headless;
        std::string windowed;
    };
    for (const Case& c : {Case{NODESCAN_PROGRAM, "21", "22"}, Case{ROAMSCAN_PROGRAM, "23", "24"}}) {
        SCOPED_TRACE(c.program);
        const Ended headless = start(c.program, c.headless, false);
        const Ended windowed = start(c.program, c.windowed, true);
        EXPECT_EQ(headless.status, 0) << headless.errors;
        EXPECT_EQ(windowed.status, 0) << windowed.errors;
        EXPECT_EQ(headless.errors, "");
        EXPECT_NE(windowed.errors.find("libqoffscreen"), std::string::npos) << "ran with its window";
        const std::string list = readFile(dataDirectory() / ("FI" + c.headless + ".txt"));
        EXPECT_EQ(list,
                  "Tool.exe       5              C:\\APPS\\\r\n"
                  "x.com          2              C:\\APPS\\Sub\\\r\n"
                  "game.exe       7              C:\\GAMES\\\r\n");
        EXPECT_EQ(readFile(dataDirectory() / ("FI" + c.windowed + ".txt")), list);
        EXPECT_EQ(readFile(dataDirectory() / (c.windowed + ".F1")), "not a program");
        // The time of day, the measured loop and the free space may move on between the two runs.
        auto windowedRecord = record("HW" + c.windowed + ".dbf");
        for (const auto& [name, value] : record("HW" + c.headless + ".dbf")) {
            if (name != "AUDIT_TIME" && name != "CPU_SPEED" && name.rfind("FREE_", 0) != 0) {
                EXPECT_EQ(windowedRecord[name], value) << name;
            }
        }
        EXPECT_EQ(windowedRecord["FPU"], "Internal");
    }
}

// A display that cannot be opened (one left over from a session that has gone, or Wayland named where
// Qt has no plugin for it) is no display: the audit runs without the window.
TEST_F(AgentProgram, ADisplayThatCannotBeOpenedCountsAsNone) {
    dueEveryDay();
    useShippedDevprobe();
    struct Case {
        const char* why;
        std::vector<std::string> environment;
        std::string number;
    };
    const std::vector<Case> cases{
        {"an X display that is not there", {"DISPLAY=:97"}, "31"},
        {"Wayland alone", {"WAYLAND_DISPLAY=vk-test-wayland-97"}, "32"},
        {"a platform Qt does not have", {"DISPLAY=:97", "QT_QPA_PLATFORM=vk-no-such-platform"}, "33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Ended ended = start(NODESCAN_PROGRAM, "VKA=" + c.number, Display::Given, c.environment);
        EXPECT_EQ(ended.status, 0) << ended.errors;
        EXPECT_EQ(ended.errors, "") << "nothing of Qt's complaint is the agent's";
        EXPECT_EQ(record("HW" + c.number + ".dbf")["FPU"], "Internal");
        EXPECT_FALSE(readFile(dataDirectory() / ("FI" + c.number + ".txt")).empty());
    }
}

// A registry file that is a FIFO would keep the open waiting for a writer for ever.
TEST_F(AgentProgram, ARegistryThatIsNoPlainFileIsRefusedAtOnce) {
    dueEveryDay();
    useShippedDevprobe();
    const fs::path fifo = agentDirectory() / "registry.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Ended ended = start(NODESCAN_PROGRAM, "VKA=41", Display::None, {"VK_REGISTRY=" + fifo.string()});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.errors, "I/O Error: The registry file '" + fifo.string() +
                                "' cannot be used: it is not a plain file\n");
    EXPECT_TRUE(dataFiles().empty());
}

// A number no merge can take is refused before anything is written; leading zeros are dropped.
TEST_F(AgentProgram, OnlyANumberTheMergeCanTakeNamesResults) {
    dueEveryDay();
    useShippedDevprobe();
    for (const char* refused : {"12A", "0", "999999"}) {
        SCOPED_TRACE(refused);
        const Ended ended = start(NODESCAN_PROGRAM, std::string("VKA=") + refused, Display::None);
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.errors, std::string("User Error: The workstation number '") + refused +
                                    "' is not a number from 1 to 999998\n");
        EXPECT_TRUE(dataFiles().empty());
    }
    const Ended padded = start(NODESCAN_PROGRAM, "VKA=012", Display::None);
    EXPECT_EQ(padded.status, 0) << padded.errors;
    EXPECT_EQ(record("HW12.dbf")["FPU"], "Internal");
    EXPECT_TRUE(fs::exists(dataDirectory() / "FI12.txt"));
}

// Standard error carries the agent's own messages only: what the engine makes of a missing capture list
// or a schedule with no record is not written there (a scheduled run mails whatever appears).
TEST_F(AgentProgram, TheEnginesOwnAccountStaysOffStandardError) {
    useShippedDevprobe();
    schedule({});  // due on no day
    const Ended notDue = start(NODESCAN_PROGRAM, "VKA=51", Display::None);
    EXPECT_EQ(notDue.status, 0);
    EXPECT_EQ(notDue.errors, "");
    EXPECT_TRUE(dataFiles().empty());

    dueEveryDay();
    fs::remove(agentDirectory() / "AUDITCFG.DBF");
    const Ended audited = start(NODESCAN_PROGRAM, "VKA=52", Display::None);
    EXPECT_EQ(audited.status, 0);
    EXPECT_EQ(audited.errors, "");
    EXPECT_TRUE(fs::exists(dataDirectory() / "HW52.dbf"));
}

}  // namespace
