// The agents' window: what a person at the workstation sees during an audit (caption, title line,
// the listing's progress), the audit started by the window's timer or by QUIET in its load handler,
// closing the window during the audit, the messages as the window's boxes, and the real programs run
// with their window and without a display writing the same results.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <fstream>
#include <map>

#include "agent/frm_nodescan.h"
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
    // The captured file is a whole copy, taken before the listing began.
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"14.F1"}));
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

    Ended start(const char* program, const std::string& number, bool display) {
        const fs::path copy = agentDirectory() / fs::path(program).filename();
        if (!fs::exists(copy)) {
            fs::copy_file(program, copy);
        }
        std::vector<std::string> environment{
            "PATH=/usr/bin:/bin",
            "VK_DRIVES=C=" + driveDirectory('C').string(),
            "VK_REGISTRY=" + agent_test::fixturePath("windowsnt.reg").string(),
        };
        for (const char* kept : {"HOME", "XDG_RUNTIME_DIR", "LD_LIBRARY_PATH"}) {
            if (const char* value = std::getenv(kept)) {
                environment.push_back(std::string(kept) + "=" + value);
            }
        }
        if (display) {
            // A display named, drawn by the offscreen platform: the window runs, and no screen is needed.
            environment.push_back("DISPLAY=:97");
            environment.push_back("QT_QPA_PLATFORM=offscreen");
            environment.push_back("QT_DEBUG_PLUGINS=1");  // the plugin it loads, told on standard error
        }
        const fs::path errors = agentDirectory() / "errors.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string vka = "VKA=" + number;
        std::vector<char*> argv{const_cast<char*>(copy.c_str()), const_cast<char*>(vka.c_str()), nullptr};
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
        if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            ended.status = WEXITSTATUS(status);
        }
        ended.errors = readFile(errors);
        fs::remove(errors);
        return ended;
    }
};

TEST_F(AgentProgram, WithTheWindowAndWithoutADisplayTheProgramsWriteTheSameResults) {
    // The programs read the machine's clock: due on every day of the week.
    schedule({{"SUNDAY", "T"},
              {"MONDAY", "T"},
              {"TUESDAY", "T"},
              {"WEDNESDAY", "T"},
              {"THURSDAY", "T"},
              {"FRIDAY", "T"},
              {"SATURDAY", "T"}});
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

}  // namespace
