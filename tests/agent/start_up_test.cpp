// Start-up: the messages of a bad command line, the once-a-day rule, the schedule and raw mode.

// Case tables leave trailing members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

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
    struct Case {
        const char* why;
        std::string line;
        std::vector<std::string> environment;
        int writtenDay;  // day of February 2001 the earlier table was written
        bool runs;
    };
    const std::vector<Case> cases{
        {"written today", "VKA=5", {}, 5, false},
        {"written yesterday", "VKA=5", {}, 4, true},
        {"number from the environment, written today", "QUIET", {"VKA=5"}, 5, false},
        {"blank line: no once-a-day rule", "", {"VKA=5"}, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::ofstream(dataDirectory() / "hw5.DBF") << "earlier";  // any letter case
        touchAt(dataDirectory() / "hw5.DBF", 2001, 2, c.writtenDay, 23);
        EXPECT_EQ(run(Variant::Nodescan, c.line, c.environment), 0);
        EXPECT_EQ(readFile(dataDirectory() / "hw5.DBF") != "earlier", c.runs);
        EXPECT_TRUE(messages.shown.empty());
        fs::remove(dataDirectory() / "hw5.DBF");
    }
}

TEST_F(AgentTest, MissingScheduleIsReported) {
    fs::remove(agentDirectory() / "Nodescan.dbf");
    EXPECT_EQ(run(Variant::Roamscan, "VKA=5"), 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Unable to open: '" + (agentDirectory() / "Nodescan.dbf").string() + "'");
    EXPECT_EQ(messages.shown[0].title, "I/O Error");
    EXPECT_EQ(messages.shown[0].icon, agent::MessageIcon::Stop);
    EXPECT_TRUE(dataFiles().empty());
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
