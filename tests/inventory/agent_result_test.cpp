// What the agent program leaves in the data folder when its run does not go as planned (killed by
// each signal in the middle of the audit, the data folder full, a second run for the same number,
// environments and drive maps that cannot be used), and what the merge then makes of it. The real
// nodescan runs here, on the shipped probe library, with the fixture's drive C.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <fstream>

#include "core/data_dictionary.h"
#include "inventory/audit_merge.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/xbase/table.h"
#include "tests/agent/agent_fixture.h"
#include "tests/agent/agent_process.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/scripted_messages.h"

namespace {

namespace fs = std::filesystem;
using agent_test::Ended;
using agent_test::ProcessOptions;

class AgentResults : public agent_test::AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        schedule({{"SUNDAY", "T"},
                  {"MONDAY", "T"},
                  {"TUESDAY", "T"},
                  {"WEDNESDAY", "T"},
                  {"THURSDAY", "T"},
                  {"FRIDAY", "T"},
                  {"SATURDAY", "T"}});
        useShippedDevprobe();
        driveFile('C', "APPS/WORD.EXE", std::string(1234, 'w'));
        driveFile('C', "GAMES/game.exe", "1234567");
        program_ = std::make_unique<agent_test::AgentProgram>(NODESCAN_PROGRAM, agentDirectory());
    }

    ProcessOptions options() const {
        ProcessOptions o;
        o.environment = {"VK_DRIVES=C=" + driveDirectory('C').string(),
                         "VK_REGISTRY=" + agent_test::fixturePath("windowsnt.reg").string()};
        return o;
    }

    // Workstation 17's result of a whole audit, dated yesterday so that today's rule lets a rerun in.
    void yesterdaysResult() {
        const Ended ended = program_->run("VKA=17", options());
        ASSERT_EQ(ended.status, 0) << ended.errors;
        for (const char* name : {"HW17.dbf", "FI17.txt"}) {
            backdate(name);
            kept_[name] = readFile(dataDirectory() / name);
        }
    }

    void backdate(const std::string& name) {
        const timespec yesterday[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dataDirectory() / name).c_str(), yesterday, 0), 0);
    }

    // The results in data, temporaries of a run that was killed left out.
    std::vector<std::string> results() const {
        std::vector<std::string> names;
        for (const auto& name : dataFiles()) {
            if (name.rfind("~vka-", 0) != 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    void expectYesterdaysResultKept() {
        EXPECT_EQ(results(), (std::vector<std::string>{"FI17.txt", "HW17.dbf"}));
        for (const auto& [name, bytes] : kept_) {
            EXPECT_EQ(readFile(dataDirectory() / name), bytes) << name << " is yesterday's, whole";
        }
    }

    bool writtenToday(const std::string& name) const {
        struct stat info {};
        return ::stat((dataDirectory() / name).c_str(), &info) == 0 &&
               info.st_mtime > std::time(nullptr) - 3600;
    }

    // The data folder merged into an inventory; the completion message's text.
    QString merge() {
        for (const auto& entry : fs::directory_iterator(dataDirectory())) {
            fs::copy_file(entry.path(),
                          fs::path(inventory_.path().toStdString()) / "data" / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Merge of audit data complete"));
        inventory::MergeAuditData(nullptr, inventory_.path());
        return messages.seen().empty() ? QString() : messages.seen().front().text;
    }

    QString workstationField(int number, const char* name) {
        data::TTable ws;
        ws.setDatabaseName(inventory_.path());
        ws.setTableName(QStringLiteral("WORKSTAT.DBF"));
        ws.open();
        ws.setQuery(QStringLiteral("WS_NUM = %1").arg(number));
        ws.first();
        return ws.eof() ? QStringLiteral("<none>")
                        : ws.fieldByName(QString::fromLatin1(name))->asString().trimmed();
    }

    std::unique_ptr<agent_test::AgentProgram> program_;
    std::map<std::string, std::string> kept_;
    invfixture::InventoryDirectory inventory_;
};

// Killed while it lists the programs (log-off, a scheduler's time limit, kill -9), the agent leaves
// yesterday's pair as it was; the next run audits and leaves a whole pair, and the merge takes that.
TEST_F(AgentResults, AnAuditKilledMidwayLeavesTheLastResultAndTheRerunAudits) {
    yesterdaysResult();
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ProcessOptions paused = options();
        paused.pauseAt = driveDirectory('C') / "APPS";
        const auto process = program_->start("VKA=17", paused);
        ASSERT_TRUE(program_->waitForPause()) << "the audit reached the listing";
        ASSERT_EQ(::kill(process.pid, signal), 0);
        const Ended killed = program_->wait(process);
        EXPECT_EQ(killed.status, 128 + signal) << killed.errors;
        expectYesterdaysResultKept();
    }

    const Ended rerun = program_->run("VKA=17", options());
    ASSERT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI17.txt", "HW17.dbf"}))
        << "the killed runs' files are gone";
    EXPECT_TRUE(writtenToday("HW17.dbf"));
    EXPECT_NE(readFile(dataDirectory() / "FI17.txt").find("WORD.EXE       1234"), std::string::npos);

    EXPECT_EQ(merge(), QStringLiteral("Merge of audit data complete"));
    EXPECT_EQ(workstationField(17, "FPU"), QStringLiteral("Internal"));
    EXPECT_EQ(workstationField(17, "DOS_VER"), QStringLiteral("Windows NT 4.0"));
}

// A data folder that fills up while the program list is written: the run ends with the reason and
// leaves no part of a result; yesterday's stays for the merge. The file-size limit stands in for a
// full disk on any machine; a small file system of its own is tried where this user may mount one.
TEST_F(AgentResults, AFullDataFolderEndsTheAuditAndKeepsTheLastResult) {
    yesterdaysResult();
    for (int i = 0; i < 2000; ++i) {
        driveFile('C', "MANY/PROGRAM" + std::to_string(i) + ".EXE");  // a list of some 80 KB
    }
    ProcessOptions limited = options();
    limited.fileBytes = fs::file_size(dataDirectory() / "HW17.dbf") + 64;
    const Ended full = program_->run("VKA=17", limited);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.errors, "I/O Error: Unable to write: '" + (dataDirectory() / "FI17.txt").string() +
                               "': File too large\n");
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI17.txt", "HW17.dbf"}));
    expectYesterdaysResultKept();

    if (::geteuid() == 0 && ::mount("tmpfs", dataDirectory().c_str(), "tmpfs", 0, "size=64k") == 0) {
        struct Unmount {
            fs::path at;
            ~Unmount() { ::umount(at.c_str()); }
        } unmount{dataDirectory()};
        for (const auto& [name, bytes] : kept_) {
            std::ofstream(dataDirectory() / name, std::ios::binary) << bytes;
            backdate(name);
        }
        const Ended noSpace = program_->run("VKA=17", options());
        EXPECT_EQ(noSpace.status, 1);
        EXPECT_EQ(noSpace.errors, "I/O Error: Unable to write: '" + (dataDirectory() / "FI17.txt").string() +
                                      "': No space left on device\n");
        expectYesterdaysResultKept();
        EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI17.txt", "HW17.dbf"}));
    }

    EXPECT_EQ(merge(), QStringLiteral("Merge of audit data complete"));
    EXPECT_EQ(workstationField(17, "FPU"), QStringLiteral("Internal"));
}

// A login script and a scheduled job starting at once: one run holds the number, the other ends
// without touching it. A hardware result holding two machines' records is refused by the merge.
TEST_F(AgentResults, TwoRunsForOneNumberLeaveOneResult) {
    ProcessOptions paused = options();
    paused.pauseAt = driveDirectory('C') / "APPS";
    const auto first = program_->start("VKA=17", paused, "first");
    ASSERT_TRUE(program_->waitForPause("first"));
    const Ended second = program_->run("VKA=17", options());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors,
              "I/O Error: Workstation 17 is being audited by another run of the agent: this run ends without "
              "a result\n");
    program_->resume("first");
    const Ended ended = program_->wait(first);
    ASSERT_EQ(ended.status, 0) << ended.errors;
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI17.txt", "HW17.dbf"}));
    EXPECT_EQ(hardwareTable("HW17.dbf")->physicalCount(), 1u);

    {
        auto hw = xbase::Table::open((dataDirectory() / "HW17.dbf").string());
        hw->top();
        const std::string fpu = hw->getString(hw->requireField("FPU"));
        hw->appendBlank();
        hw->putString(hw->requireField("FPU"), fpu);
        hw->flush();
    }
    const QString text = merge();
    EXPECT_TRUE(
        text.contains(QStringLiteral("HW17.dbf: it holds 2 records, where an audit writes one: the audits of "
                                     "two machines cannot be told apart")))
        << text.toStdString();
    EXPECT_EQ(workstationField(17, "FPU"), QString()) << "nothing taken from it";
    EXPECT_TRUE(QFile::exists(inventory_.file(QStringLiteral("data/HW17.dbf"))));
}

// The workstation number from the environment follows the command line's rule, and a drive map that
// cannot serve is named: each run ends before anything is written.
TEST_F(AgentResults, EnvironmentsThatCannotServeAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string line;
        std::vector<std::string> environment;
        std::string errors;
    };
    const std::string number = "User Error: The workstation number '";
    const std::string range = "' is not a number from 1 to 999998\n";
    const std::vector<Case> cases{
        {"QUIET", {"VKA=1e3"}, number + "1e3" + range},
        {"QUIET", {"VKA=7.9"}, number + "7.9" + range},
        {"", {"VKA=12A"}, number + "12A" + range},
        {"QUIET", {"VKA=-1"}, number + "-1" + range},
        {"QUIET", {"VKA= 5"}, number + " 5" + range},
        {"QUIET", {"VKA=0x1F"}, number + "0x1F" + range},
        {"QUIET", {"VKA=" + std::string(5000, '4')}, number + std::string(40, '4') + "..." + range},
        {"VKA=17",
         {"VK_DRIVES=C=" + driveDirectory('C').string() + ",Q:/mnt,C=/"},
         "I/O Error: The drive map VK_DRIVES cannot be used: 'Q:/mnt', 'C=/' are not of the form "
         "letter=/folder, each letter once\n"},
        {"VKA=17 SERVER=CZ", {}, "I/O Error: Unable to list drive Z:\\: the workstation has no drive Z:\n"},
        {"VKA=17",
         {"VK_DRIVES=C=" + (driveDirectory('C') / "gone").string()},
         "I/O Error: Unable to list drive C:\\ ('" + (driveDirectory('C') / "gone").string() +
             "'): No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        ProcessOptions o = options();
        for (const auto& entry : c.environment) {
            if (entry.rfind("VK_DRIVES=", 0) == 0) {
                o.environment.erase(o.environment.begin());  // in place of the fixture's map
            }
        }
        o.environment.insert(o.environment.end(), c.environment.begin(), c.environment.end());
        const Ended ended = program_->run(c.line, o);
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.errors, c.errors);
        EXPECT_TRUE(dataFiles().empty());
    }
}

}  // namespace
