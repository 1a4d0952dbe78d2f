/*
 * Checks how a chat message is recognised as a command and cut into a word and four parameters.
 * IsChatCommand looks at the first byte and the length, while SplitChatCommand does the cutting
 * and also takes messages too short to pass that check, such as "# x".
 */
#include <gtest/gtest.h>

#include <string>

#include "events/chat_command.h"

namespace {

using norvane::IsChatCommand;
using norvane::SplitChatCommand;

// Every single blank separates, so "#go  a" has an empty p1 and a in p2. The fourth parameter
// takes the rest with its blanks, as in "d e", and parameters that are not there are empty.
struct SplitCase {
    const char* name;
    std::string message;
    std::string word;
    std::string p1, p2, p3, p4;
};

class ChatCommandSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ChatCommandSplit, GivesTheWordAndFourParameters) {
    const SplitCase& c = GetParam();
    const auto command = SplitChatCommand(c.message);
    EXPECT_EQ(command.word, c.word);
    EXPECT_EQ(command.params[0], c.p1);
    EXPECT_EQ(command.params[1], c.p2);
    EXPECT_EQ(command.params[2], c.p3);
    EXPECT_EQ(command.params[3], c.p4);
}

// The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Messages, ChatCommandSplit,
    ::testing::Values(SplitCase{"WordAndOneParameter", "#move 12", "move", "12", "", "", ""},
                      SplitCase{"NoBlank", "#status", "status", "", "", "", ""},
                      SplitCase{"FiveBytes", "#ab c", "ab", "c", "", "", ""},
                      SplitCase{"FourthKeepsTheRest", "#go a b c d e", "go", "a", "b", "c", "d e"},
                      SplitCase{"TwoBlanksGiveAnEmptyParameter", "#go  a", "go", "", "a", "", ""},
                      SplitCase{"EmptyWord", "# x", "", "x", "", "", ""},
                      SplitCase{"TrailingBlank", "#go a ", "go", "a", "", "", ""},
                      SplitCase{"BlanksOnly", "#    ", "", "", "", "", ""},
                      SplitCase{"FourthStartsAfterTheThirdBlank", "#w 1 2 3 ", "w", "1", "2", "3", ""},
                      SplitCase{"ReservedCharactersStayAsTheyAre", "#say a|b=c/d ^s", "say", "a|b=c/d", "^s", "", ""},
                      SplitCase{"TabsAreNoSeparators", "#a\tb c", "a\tb", "c", "", "", ""},
                      SplitCase{"Long", "#x " + std::string(1000, 'y') + " z", "x", std::string(1000, 'y'), "z", "",
                                ""}),
    [](const auto& each) { return std::string(each.param.name); });

// "#abc" has four bytes and is refused; "#ab c" with five is the shortest form accepted.
TEST(ChatCommand, IsAHashAtTheFirstByteAndAtLeastFiveBytes) {
    EXPECT_TRUE(IsChatCommand("#ab c"));
    EXPECT_TRUE(IsChatCommand("#move 12"));
    EXPECT_FALSE(IsChatCommand("#abc"));
    EXPECT_FALSE(IsChatCommand(""));
    EXPECT_FALSE(IsChatCommand(" #move 12"));
    EXPECT_FALSE(IsChatCommand("move #12"));
}

}  // namespace
