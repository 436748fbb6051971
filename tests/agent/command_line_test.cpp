// The command line and the environment number, as the start-up reads them.

// Case tables leave trailing members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include "agent/code_page.h"
#include "agent/command_line.h"
#include "agent/numbers.h"

namespace {

using agent::CommandLineError;

// One expected parse; trailing members keep their defaults, so a case ending in an error leaves
// the rest unchecked.
struct LineCase {
    const char* why;
    std::string line;
    std::vector<std::string> environment;
    CommandLineError error;
    bool hasNumber = false;
    std::string workstation;
    bool hasServer = false;
    std::string server;
    bool raw = false;
    bool quiet = false;
};

// The environment's VKA wins over the line and must pass the same rule; only its first "VKA="
// entry counts, matched by case, so "vka=3" is skipped and an empty "VKA=" gives no number without
// an error.
TEST(CommandLine, SwitchesAndNumbers) {
    const std::vector<LineCase> cases{
        {"environment wins over the line",
         "VKA=12 SERVER=C",
         {"VKA=7"},
         CommandLineError::None,
         true,
         "7",
         true,
         "C"},
        {"switches in any order, any case",
         "server=cdf quiet vka=12",
         {},
         CommandLineError::None,
         true,
         "12",
         true,
         "CDF",
         false,
         true},
        {"switches as substrings",
         "XQUIETXX/VKA=3",
         {},
         CommandLineError::None,
         true,
         "3",
         false,
         "",
         false,
         true},
        // The environment's number is held to the line's rule; read by its leading digits it would
        // audit "1e3" as workstation 1.
        {"environment 0", "VKA=12", {"VKA=0"}, CommandLineError::NumberNotTaken, false, "0"},
        {"environment text", "VKA=12", {"VKA=abc"}, CommandLineError::NumberNotTaken, false, "abc"},
        {"environment leading digits", "", {"VKA=42x"}, CommandLineError::NumberNotTaken, false, "42x"},
        {"environment exponent", "QUIET", {"VKA=1e3"}, CommandLineError::NumberNotTaken, false, "1e3"},
        {"environment negative", "QUIET", {"VKA=-1"}, CommandLineError::NumberNotTaken, false, "-1"},
        {"environment leading blank", "QUIET", {"VKA= 5"}, CommandLineError::NumberNotTaken, false, " 5"},
        {"environment leading zeros", "", {"VKA=007"}, CommandLineError::None, true, "7"},
        {"first VKA= entry only, case as stored",
         "",
         {"vka=3", "VKA=", "VKA=9"},
         CommandLineError::None,
         false,
         ""},
        {"blank line, environment number", "   ", {"PATH=/bin", "VKA=5"}, CommandLineError::None, true, "5"},
        {"blank line, no number", "", {}, CommandLineError::None, false, ""},
        {"SERVER= at the end", "VKA=1 SERVER=", {}, CommandLineError::ServerDrives},
        {"SERVER= and a blank", "SERVER= C", {}, CommandLineError::ServerDrives},
        {"VKA= at the end", "QUIET VKA=", {}, CommandLineError::WorkstationNumber},
        {"VKA= and a blank", "VKA= 5", {}, CommandLineError::WorkstationNumber},
        // Only a number the merge can take names results; anything else would lie in data/ for ever.
        {"leading zeros dropped", "VKA=012", {}, CommandLineError::None, true, "12"},
        {"the last number", "VKA=0999998", {}, CommandLineError::None, true, "999998"},
        {"a letter in the number", "vka=12a", {}, CommandLineError::NumberNotTaken, false, "12A"},
        {"zero", "VKA=000", {}, CommandLineError::NumberNotTaken, false, "000"},
        {"unassigned equipment", "VKA=999999", {}, CommandLineError::NumberNotTaken, false, "999999"},
        {"seven digits", "VKA=1000000", {}, CommandLineError::NumberNotTaken, false, "1000000"},
        {"a number that would climb out of data",
         "VKA=..\\..\\X",
         {},
         CommandLineError::NumberNotTaken,
         false,
         "..\\..\\X"},
        {"a number with a path separator", "VKA=1/2", {}, CommandLineError::NumberNotTaken, false, "1/2"},
        {"environment of unassigned equipment",
         "",
         {"VKA=999999"},
         CommandLineError::NumberNotTaken,
         false,
         "999999"},
        {"environment digits that overflow",
         "",
         {"VKA=123456789012345678901234567890"},
         CommandLineError::NumberNotTaken,
         false,
         "123456789012345678901234567890"},
        {"environment of eleven digits",
         "QUIET",
         {"VKA=12345678901x"},
         CommandLineError::NumberNotTaken,
         false,
         "12345678901x"},
        {"environment number makes a bad line number harmless",
         "VKA=",
         {"VKA=8"},
         CommandLineError::None,
         true,
         "8"},
        {"RAW looks at nothing else",
         "raw quiet SERVER=",
         {},
         CommandLineError::None,
         false,
         "",
         false,
         "",
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        agent::CommandLine line;
        ASSERT_EQ(agent::parseCommandLine(c.line, c.environment, line), c.error);
        // On a refused number the workstation keeps the refused text for the message: upper-cased
        // when it comes from the line ("12a" to "12A"), as stored when it comes from the
        // environment.
        if (c.error == CommandLineError::NumberNotTaken) {
            EXPECT_EQ(line.workstation, c.workstation) << "the text the message quotes";
        }
        // For any other error the remaining fields are left unchecked.
        if (c.error != CommandLineError::None) {
            continue;
        }
        EXPECT_EQ(line.hasNumber, c.hasNumber);
        EXPECT_EQ(line.workstation, c.workstation);
        EXPECT_EQ(line.hasServerDrives, c.hasServer);
        EXPECT_EQ(line.serverDrives, c.server);
        EXPECT_EQ(line.raw, c.raw);
        EXPECT_EQ(line.quiet, c.quiet);
    }
}

// Bytes are divided by 1,000,000, with exact halves going to the even result: 500,000 gives 0,
// 1,500,000 gives 2, 2,500,000 gives 2 and 2,500,001 gives 3; 8,000,000,000,000 gives 8,000,000.
TEST(Megabytes, RoundHalvesToEven) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases{{0, 0},
                                                                     {499'999, 0},
                                                                     {500'000, 0},
                                                                     {500'001, 1},
                                                                     {1'500'000, 2},
                                                                     {2'500'000, 2},
                                                                     {2'500'001, 3},
                                                                     {3'500'000, 4},
                                                                     {999'999, 1},
                                                                     {1'000'000, 1},
                                                                     {8'000'000'000'000, 8'000'000}};
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(agent::megabytes(bytes), expected) << bytes;
    }
    // 2,500/1000 is 2.5, which goes to the even 2, while 3.5 goes to 4.
    EXPECT_EQ(agent::divideRoundingHalfEven(2'500, 1000), 2u);
    EXPECT_EQ(agent::divideRoundingHalfEven(3'500, 1000), 4u);
}

// Control characters, CR and LF among them, become '?', so a file name cannot start a forged list
// line; UTF-8 is mapped into a single-byte code page.
TEST(TableCodePage, NamesCannotForgeLines) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"PLAIN.EXE", "PLAIN.EXE"},         {"a\r\nFAKE.EXE", "a??FAKE.EXE"},
        {"tab\there", "tab?here"},          {"del\x7f", "del?"},
        {"caf\xc3\xa9.exe", "caf\xe9.exe"},  // e acute
        {"\xe2\x82\xac.exe", "\x80.exe"},    // euro sign
        {"\xc2\x85next", "?next"},           // C1 control (next line)
        {"\xe6\x97\xa5.exe", "?.exe"},       // not in the code page
        {"bad\xff\xfe.exe", "bad??.exe"},    // not UTF-8
        {"cut\xe2\x82", "cut??"},            // sequence cut short
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(agent::toTableCodePage(name), expected);
    }
}

}  // namespace
