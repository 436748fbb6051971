// Start-up: the messages of a bad command line, the once-a-day rule, the schedule and raw mode.

// Case tables leave trailing members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <functional>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"

#include "tests/agent/agent_fixture.h"

namespace {

using agent::Variant;
using agent_test::AgentTest;
namespace fs = std::filesystem;

// Sets a file's last-write time to that local date and time.
void touchAt(const fs::path& path, int year, int month, int day, int hour) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_isdst = -1;
    const std::time_t when = std::mktime(&parts);
    const utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST_F(AgentTest, CommandLineErrorsEndWithTheirMessage) {
    struct Case {
        std::string line;
        std::string text;
    };
    const std::vector<Case> cases{
        {"VKA=3 SERVER=", "You must specify drive letter(s) after 'server='"},
        {"SERVER= C VKA=3", "You must specify drive letter(s) after 'server='"},
        {"QUIET VKA=", "You must specify workstation number after 'vka='"},
        {"VKA=../../etc", "The workstation number '../../ETC' is not a number from 1 to 999998"},
        {"VKA=12a", "The workstation number '12A' is not a number from 1 to 999998"},
        {"VKA=0", "The workstation number '0' is not a number from 1 to 999998"},
        {"VKA=" + std::string(5000, '7'),
         "The workstation number '" + std::string(40, '7') + "...' is not a number from 1 to 999998"},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        EXPECT_EQ(run(Variant::Nodescan, c.line), 1) << c.line;
        ASSERT_EQ(messages.shown.size(), 1u) << c.line;
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].title, "User Error");
        EXPECT_EQ(messages.shown[0].icon, agent::MessageIcon::Stop);
    }
    EXPECT_TRUE(dataFiles().empty());
}

TEST_F(AgentTest, ScheduleRules) {
    struct Case {
        const char* why;
        agent_test::Values record;
        bool due;
    };
    // The clock says Monday 02/05/2001.
    const std::vector<Case> cases{
        {"today's date", {{"DATE", "20010205"}}, true},
        {"today's day of the month", {{"MONTH_DATE", "5"}}, true},
        {"today's weekday", {{"MONDAY", "T"}}, true},
        {"another date, day and weekday",
         {{"DATE", "20010204"}, {"MONTH_DATE", "4"}, {"SUNDAY", "T"}},
         false},
        {"nothing scheduled", {}, false},
        {"every weekday but today",
         {{"SUNDAY", "T"},
          {"TUESDAY", "T"},
          {"WEDNESDAY", "T"},
          {"THURSDAY", "T"},
          {"FRIDAY", "T"},
          {"SATURDAY", "T"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        schedule(c.record);
        fs::remove(dataDirectory() / "HW5.dbf");
        EXPECT_EQ(run(Variant::Nodescan, "VKA=5 QUIET"), 0);
        EXPECT_EQ(fs::exists(dataDirectory() / "HW5.dbf"), c.due);
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(AgentTest, WeekdayFieldFollowsTheClock) {
    const char* const days[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
    for (int weekday = 0; weekday < 7; ++weekday) {
        schedule({{days[weekday], "T"}});
        for (int clockDay = 0; clockDay < 7; ++clockDay) {
            clock.time.weekday = clockDay;
            fs::remove(dataDirectory() / "HW5.dbf");
            run(Variant::Roamscan, "VKA=5");
            EXPECT_EQ(fs::exists(dataDirectory() / "HW5.dbf"), weekday == clockDay)
                << days[weekday] << clockDay;
        }
    }
}

TEST_F(AgentTest, OnceADay) {
    // A whole result of an earlier run, and what an older agent left when it was stopped after copying
    // the template: a table without its record.
    ASSERT_EQ(run(Variant::Nodescan, "VKA=6"), 0);
    const std::string whole = readFile(dataDirectory() / "HW6.dbf");
    const std::string empty = readFile(agentDirectory() / "DEVPROBE.DBF");
    fs::remove_all(dataDirectory());
    fs::create_directory(dataDirectory());
    struct Case {
        const char* why;
        std::string line;
        std::vector<std::string> environment;
        const std::string* earlier;
        int writtenDay;  // day of February 2001 the earlier table was written
        bool runs;
    };
    const std::vector<Case> cases{
        {"written today", "VKA=5", {}, &whole, 5, false},
        {"written yesterday", "VKA=5", {}, &whole, 4, true},
        {"number from the environment, written today", "QUIET", {"VKA=5"}, &whole, 5, false},
        {"blank line: no once-a-day rule", "", {"VKA=5"}, &whole, 5, true},
        {"a table without its record, written today", "VKA=5", {}, &empty, 5, true},
        {"no table at all, written today", "VKA=5", {}, nullptr, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path earlier = dataDirectory() / "hw5.DBF";  // any letter case
        std::ofstream(earlier, std::ios::binary) << (c.earlier != nullptr ? *c.earlier : std::string("junk"));
        touchAt(earlier, 2001, 2, c.writtenDay, 23);
        const auto before = fs::last_write_time(earlier);
        EXPECT_EQ(run(Variant::Nodescan, c.line, c.environment), 0);
        EXPECT_EQ(fs::last_write_time(earlier) != before, c.runs);
        EXPECT_TRUE(messages.shown.empty());
        fs::remove(earlier);
    }
}

TEST_F(AgentTest, MissingScheduleIsReported) {
    fs::remove(agentDirectory() / "Nodescan.dbf");
    EXPECT_EQ(run(Variant::Roamscan, "VKA=5"), 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string start = "Unable to open: '" + (agentDirectory() / "Nodescan.dbf").string() + "': ";
    EXPECT_EQ(messages.shown[0].text.substr(0, start.size()), start);
    EXPECT_GT(messages.shown[0].text.size(), start.size()) << "with its reason";
    EXPECT_EQ(messages.shown[0].title, "I/O Error");
    EXPECT_EQ(messages.shown[0].icon, agent::MessageIcon::Stop);
    EXPECT_TRUE(dataFiles().empty());
}

// A scheduled run's log is all an administrator sees: each way the schedule cannot serve is named.
TEST_F(AgentTest, AScheduleThatCannotServeSaysWhy) {
    struct Case {
        const char* why;
        std::function<void(const fs::path& table)> arrange;
        std::string text;  // the path stands for the schedule's
        std::string reason;
    };
    const std::vector<Case> cases{
        {"no record",
         [this](const fs::path&) { core::createTable(agentDirectory(), core::tableSpec("Nodescan.dbf")); },
         "The schedule 'path' holds no record: this workstation is never due for an audit", ""},
        {"a damaged table",
         [this](const fs::path& table) {
             std::string bytes = readFile(table);
             bytes.resize(40);
             std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;
         },
         "Unable to open: 'path': ", "header length exceeds the file size"},
        {"an engine library that cannot be loaded",
         [this](const fs::path&) {
             fs::remove(agentDirectory() / "libvksx.so");
             std::ofstream(agentDirectory() / "libvksx.so") << "not a library";
         },
         "Unable to load: 'library': ", "libvksx.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        const fs::path table = agentDirectory() / "Nodescan.dbf";
        c.arrange(table);
        std::string expected = c.text;
        if (const auto at = expected.find("'path'"); at != std::string::npos) {
            expected.replace(at + 1, 4, table.string());
        }
        if (const auto at = expected.find("'library'"); at != std::string::npos) {
            expected.replace(at + 1, 7, (agentDirectory() / "libvksx.so").string());
        }
        EXPECT_EQ(run(Variant::Nodescan, "VKA=5"), 1);
        ASSERT_EQ(messages.shown.size(), 1u);
        const std::string& text = messages.shown[0].text;
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_NE(text.find(c.reason, expected.size()), std::string::npos) << text;
        EXPECT_TRUE(dataFiles().empty());
        messages.shown.clear();
    }
}

TEST_F(AgentTest, ScheduleFoundInAnyCase) {
    fs::rename(agentDirectory() / "Nodescan.dbf", agentDirectory() / "NODESCAN.DBF");
    EXPECT_EQ(run(Variant::Nodescan, "VKA=5"), 0);
    EXPECT_TRUE(fs::exists(dataDirectory() / "HW5.dbf"));
}

TEST_F(AgentTest, RawModeShowsOnlyTheLoopTime) {
    fs::remove(agentDirectory() / "Nodescan.dbf");  // not looked at
    ticks.scripted = {5000, 6234};
    EXPECT_EQ(run(Variant::Roamscan, "raw QUIET VKA="), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Raw Speed is '1234'");
    EXPECT_EQ(messages.shown[0].title, "Raw Speed Result");
    EXPECT_EQ(messages.shown[0].icon, agent::MessageIcon::Information);
    EXPECT_TRUE(dataFiles().empty());
    ASSERT_EQ(ticks.processAtReading.size(), 2u);
    EXPECT_EQ(ticks.processAtReading[0], -20) << "measured at raised priority";
    EXPECT_EQ(priority.process, 0) << "and the priority given back";
    EXPECT_EQ(priority.thread.priority, 0);
}

TEST_F(AgentTest, RawModeWithoutTheProbeLibraryGivesZero) {
    removeDevprobe();
    EXPECT_EQ(run(Variant::Nodescan, "RAW"), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Raw Speed is '0'");
}

}  // namespace
