#include <gtest/gtest.h>

#include "platform/pager/tap_block.h"

using namespace pager;

TEST(TapBlock, ChecksumIsTheTwelveBitSumAsThreeCharacters) {
    // STX "123" CR "ABC" CR ETX sums to 0x17B.
    EXPECT_EQ(tap::checksum("\x02"
                            "123\rABC\r\x03"),
              "17;");
    EXPECT_EQ(tap::block({"123", "ABC"}),
              "\x02"
              "123\rABC\r\x03"
              "17;\r");
    // Only the low twelve bits count, and the eighth bit of a character does not.
    EXPECT_EQ(tap::checksum(std::string(40, '\x7F')), tap::checksum(std::string(40, '\xFF')));
}

TEST(TapBlock, FieldTextsAreEscapedForTheTerminal) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"Printer down", "Printer down"},
        {"one\r\ntwo\nthree\rfour", "one two three four"},  // a line break never ends the field
        {"bell\x07", std::string("bell\x1AG")},             // control characters as SUB + char + 0x40
        {"tab\there", std::string("tab\x1AIhere")},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf? ?"},  // one '?' per character outside 7-bit ASCII
        {"del\x7F", "del?"},
        {"\x02\x03", std::string("\x1A"
                                 "B\x1A"
                                 "C")},  // protocol characters cannot appear bare
    };
    for (const auto& c : cases)
        EXPECT_EQ(tap::escapeField(c.in), c.out) << c.in;
}

TEST(TapBlock, MessagesSplitWithoutBreakingAnEscape) {
    EXPECT_EQ(tap::splitMessage("abcdefg", 3), (std::vector<std::string>{"abc", "def", "g"}));
    EXPECT_EQ(tap::splitMessage("", 10), (std::vector<std::string>{""}));
    const std::string escaped = std::string("ab\x1A") + "Gc";
    EXPECT_EQ(tap::splitMessage(escaped, 3), (std::vector<std::string>{"ab", std::string("\x1AGc")}));
    // A block holding the most message next to a pager ID is exactly the longest block.
    const std::string id = "1234567";
    EXPECT_EQ(tap::block({id, std::string(tap::messageRoom(id.size()), 'x')}).size(), tap::kMaxBlockLength);
}
