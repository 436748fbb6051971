#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pager/power_page.h"
#include "tests/pager/fake_paging_terminal.h"
#include "tests/support/fake_modem.h"

using namespace std::chrono_literals;
using pager::PowerPage;

namespace {

FakePagingTerminal::Behaviour behave(const std::function<void(FakePagingTerminal::Behaviour&)>& change) {
    FakePagingTerminal::Behaviour behaviour;
    change(behaviour);
    return behaviour;
}

pager::PagerTimings quick() {
    pager::PagerTimings t;
    t.command = 1000ms;
    t.connect = 1000ms;
    t.idPrompt = 100ms;
    t.response = 1000ms;
    t.guard = 10ms;
    t.delayUnit = 40ms;
    t.write = 500ms;
    return t;
}

class PowerPageTest : public ::testing::Test {
protected:
    PowerPageTest() : mapping_("COM3", terminal.devicePath()) {}

    std::vector<std::string> commandLines() const {
        std::vector<std::string> lines;
        for (const auto& c : terminal.commands())
            lines.push_back(c.line);
        return lines;
    }

    int alpha(std::string access, std::string pagerId, std::string maxBlock, std::string message,
              std::string init = "", std::string dial = "") {
        return PowerPage("COM3", "1200", init, dial, access, pagerId, maxBlock, message, "", result, quick());
    }

    FakePagingTerminal terminal;
    std::string result;

private:
    PortMapping mapping_;
};

using Lines = std::vector<std::string>;

TEST_F(PowerPageTest, AlphaPageDialsLogsOnSendsTheBlockAndLogsOff) {
    EXPECT_EQ(alpha("555-1234", "123456", "80", "W0 # 17 - Printer down"), pager::ppOK);
    EXPECT_EQ(result, "Message sent to pager 123456");
    ASSERT_EQ(terminal.pages().size(), 1u);
    EXPECT_EQ(terminal.pages()[0].pagerId, "123456");
    EXPECT_EQ(terminal.pages()[0].message, "W0 # 17 - Printer down");
    EXPECT_EQ(terminal.logOns(), 1);
    EXPECT_TRUE(terminal.loggedOff());
    EXPECT_EQ(commandLines(), (Lines{"ATZ", "ATDT555-1234", "ATH0"}));
    EXPECT_FALSE(terminal.escapeInCommandMode());
    EXPECT_TRUE(terminal.violations().empty()) << terminal.violations().front();
}

TEST_F(PowerPageTest, AServiceThatHangsUpAfterTheLogOffNeedsNoEscape) {
    terminal.setBehaviour(behave([](auto& b) { b.hangUpAfterLogOff = true; }));
    EXPECT_EQ(alpha("555-1234", "123456", "", "Backup failed"), pager::ppOK);
    EXPECT_EQ(terminal.pages().size(), 1u);
    EXPECT_EQ(commandLines(), (Lines{"ATZ", "ATDT555-1234", "ATH0"}));
    EXPECT_FALSE(terminal.escapeInCommandMode());
    EXPECT_TRUE(terminal.violations().empty()) << terminal.violations().front();
}

TEST_F(PowerPageTest, LongMessagesGoInPiecesOfTheMaximumBlock) {
    const std::string message = "Server room temperature alarm on rack 4, please check the cooling";
    EXPECT_EQ(alpha("5551234", "77", "20", message), pager::ppOK);
    std::string joined;
    for (const auto& page : terminal.pages()) {
        EXPECT_EQ(page.pagerId, "77");
        EXPECT_LE(page.message.size(), 20u);
        joined += page.message;
    }
    EXPECT_EQ(joined, message);
    EXPECT_EQ(terminal.pages().size(), 4u);
    EXPECT_EQ(result, "Message sent to pager 77 in 4 parts");
    // A maximum beyond what a block holds is cut to the block.
    EXPECT_EQ(alpha("5551234", "77", "9999", std::string(400, 'x')), pager::ppOK);
    for (const auto& block : terminal.blocks())
        EXPECT_LE(block.size(), 250u);
    EXPECT_TRUE(terminal.violations().empty()) << terminal.violations().front();
}

TEST_F(PowerPageTest, StoredTextsCannotAddModemCommandsOrBreakBlocks) {
    EXPECT_EQ(
        alpha("555\r\nATH1\r", "123", "", "Line one\r\nLine two\x07 caf\xC3\xA9", "AT&F\rATDT900", "ATDT\r"),
        pager::ppOK);
    // Every command went out as one line; the number kept only its dial characters.
    EXPECT_EQ(commandLines(), (Lines{"AT&FATDT900", "ATDT555T1", "ATH0"}));
    ASSERT_EQ(terminal.pages().size(), 1u);
    EXPECT_EQ(terminal.pages()[0].message, "Line one Line two\x07 caf?");
    EXPECT_TRUE(terminal.violations().empty()) << terminal.violations().front();
}

TEST_F(PowerPageTest, ABlockAnsweredWithNakIsSentAgain) {
    terminal.setBehaviour(behave([](auto& b) { b.nakBlocks = 2; }));
    EXPECT_EQ(alpha("5551234", "123", "", "Disk full"), pager::ppOK);
    EXPECT_EQ(terminal.blocks().size(), 3u);
    EXPECT_EQ(terminal.blocks()[0], terminal.blocks()[2]);
    EXPECT_EQ(terminal.pages().size(), 1u);
}

TEST_F(PowerPageTest, FailuresAreToldInTheResultText) {
    const struct {
        FakePagingTerminal::Behaviour behaviour;
        int outcome;
        std::string result;
    } cases[] = {
        {behave([](auto& b) { b.dialAnswer = "BUSY"; }), pager::ppDialError, "Line busy"},
        {behave([](auto& b) { b.dialAnswer = "NO DIALTONE"; }), pager::ppDialError, "No dial tone"},
        {behave([](auto& b) { b.dialAnswer = "NO CARRIER"; }), pager::ppDialError,
         "No answer at the number dialled"},
        {behave([](auto& b) { b.silentService = true; }), pager::ppServiceError,
         "Paging service did not answer"},
        {behave([](auto& b) { b.refuseLogOn = true; }), pager::ppServiceError,
         "Paging service refused the log-on"},
        {behave([](auto& b) { b.nakBlocks = 5; }), pager::ppServiceError,
         "Message not received correctly by the paging service"},
        {behave([](auto& b) { b.refusedPager = "999"; }), pager::ppRefused,
         "Message refused by the paging service: 505 Invalid pager ID"},
    };
    for (const auto& c : cases) {
        terminal.setBehaviour(c.behaviour);
        EXPECT_EQ(alpha("5551234", "999", "", "Hello"), c.outcome) << c.result;
        EXPECT_EQ(result, c.result);
        // The modem is always put back on hook.
        EXPECT_EQ(commandLines().back(), "ATH0") << c.result;
    }
    EXPECT_TRUE(terminal.pages().empty());
}

TEST_F(PowerPageTest, MissingArgumentsAndPortsFailBeforeAnyCall) {
    EXPECT_EQ(alpha("", "123", "", "Hello"), pager::ppBadArguments);
    EXPECT_EQ(result, "No access number for the paging service");
    EXPECT_EQ(alpha("5551234", "  ", "", "Hello"), pager::ppBadArguments);
    EXPECT_EQ(result, "No pager ID");
    EXPECT_EQ(PowerPage("COM4", "B1200", "", "", "#", "abc", "1", "5550100", "", result, quick()),
              pager::ppPortError);
    EXPECT_EQ(result, "Unable to open COM4");
    EXPECT_EQ(PowerPage("COM3", "B1200", "", "", "#", "abc", "1", "5550100", "", result, quick()),
              pager::ppBadArguments);
    EXPECT_EQ(result, "No beeper number to dial");
    EXPECT_TRUE(terminal.commands().empty());
}

TEST_F(PowerPageTest, ResultTextIsAtMostAHundredCharacters) {
    terminal.setBehaviour(behave([](auto& b) { b.refusedPager = std::string(200, '9'); }));
    PowerPage("COM3", "1200", "", "", "5551234", std::string(200, '9'), "", "Hi", "", result, quick());
    EXPECT_LE(result.size(), pager::kResultLength);
    EXPECT_FALSE(result.empty());
}

TEST_F(PowerPageTest, BeeperDialsWaitsAndSendsTheDisplayDigits) {
    EXPECT_EQ(PowerPage("COM3", "B2400", "ATE1", "ATDT9,", "#", "555-0100", "3", "555-7777\r\nATH", "",
                        result, quick()),
              pager::ppOK);
    EXPECT_EQ(result, "Beeper message sent to 555-0100");
    EXPECT_EQ(commandLines(), (Lines{"ATE1", "ATDT9,555-0100;", "ATDT555-7777T#;", "ATH0"}));
    const auto commands = terminal.commands();
    EXPECT_GE(commands[2].at - commands[1].at, 3 * quick().delayUnit);
    EXPECT_TRUE(terminal.violations().empty()) << terminal.violations().front();
}

}  // namespace
