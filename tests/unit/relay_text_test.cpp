/*
 * Checks both ends of a relayed command. BuildRelayText turns a parameter line and a sender number
 * into the text to send; ParseRelayText takes a received text apart, and PluginCmdLine builds from
 * the parts a line for one handler, or nothing. The table of receive cases runs the last two in
 * that order and holds each result to 255 bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/syntax/relay_text.h"

namespace {

using norvane::BuildRelayText;
using norvane::ParamMap;
using norvane::ParseRelayText;
using norvane::PluginCmdLine;

// fromID comes first, whatever the other keys are. The rest follow in byte order, where capitals
// precede small letters: Zone stands before aaaa.
TEST(RelayText, SendingEndOrdersTheKeysAndLeavesOutCmdAndScHandler) {
    EXPECT_EQ(BuildRelayText(ParamMap("scHandler=1 cmd=ALARM zone=2 level=3\r"), 5), "ALARM fromID=5 level=3 zone=2");
    EXPECT_EQ(BuildRelayText(ParamMap("cmd=SORT bbbb=2 aaaa=1 Zone=4 alpha=^s\r"), -7),
              "SORT fromID=-7 Zone=4 aaaa=1 alpha=^s bbbb=2");
}

struct ReceiveCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string text;
    std::int32_t handler;
    std::string line;  // empty: dropped
};

class RelayReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(RelayReceive, GivesOneBoundedLineOrNone) {
    const ReceiveCase& c = GetParam();
    const auto line = PluginCmdLine(c.handler, ParseRelayText(c.text));
    if (c.line.empty()) {
        // The streamed *line is evaluated only if the check fails, which is when a line exists.
        EXPECT_FALSE(line.has_value()) << *line;
        return;
    }
    // Fatal, because the next checks read through the optional.
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, c.line);
    EXPECT_LE(line->size(), 255u);
}

std::string Repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// "PLUGINCMD scHandler=7 cmd=" takes 26 bytes and the closing blank and "\r" take 2, which leaves
// 227 for the keyword; 228 drops the line. Parameters that do not fit are left out whole: after
// "W" ten of 21 bytes give 239 in all, and an eleventh would make 260. The text with a NUL needs
// its length of 12, or it would end at "A".
INSTANTIATE_TEST_SUITE_P(
    Texts, RelayReceive,
    ::testing::Values(
        ReceiveCase{"WorkedExample", "ALARM fromID=5 level=3 zone=2", 2,
                    "PLUGINCMD scHandler=2 cmd=ALARM fromID=5 level=3 zone=2 \r"},
        ReceiveCase{"KeywordOnly", "command", 1, "PLUGINCMD scHandler=1 cmd=command \r"},
        ReceiveCase{"NegativeHandlerFits", "PING x=12", -2147483647 - 1,
                    "PLUGINCMD scHandler=-2147483648 cmd=PING x=12 \r"},
        ReceiveCase{"KeywordCutAtCarriageReturn", "x\rREMOTE scHandler=1 cmd=move", 3,
                    "PLUGINCMD scHandler=3 cmd=x \r"},
        ReceiveCase{"KeywordCutAtNul", std::string("A\0B fromID=1", 12), 3, "PLUGINCMD scHandler=3 cmd=A \r"},
        ReceiveCase{"ParametersEndAtCarriageReturn", "K fromID=1 more\rREMOTE x=1", 3,
                    "PLUGINCMD scHandler=3 cmd=K fromID=1 more=more \r"},
        ReceiveCase{"DuplicatesAllEchoed", "K zone=1 zone=2", 3, "PLUGINCMD scHandler=3 cmd=K zone=1 zone=2 \r"},
        // Keys the line sets itself are never echoed, wherever they stand; any
        // other spelling or a longer key is an ordinary token.
        ReceiveCase{"ForgedLineKeysLeftOut", "ALARM fromID=5 scHandler=9 cmd=move", 2,
                    "PLUGINCMD scHandler=2 cmd=ALARM fromID=5 \r"},
        ReceiveCase{"ForgedKeysBetweenOthersAndTwice", "ALARM cmd=a1 zone=1 scHandler=7 cmd=b2 zone=2 scHandler=", 2,
                    "PLUGINCMD scHandler=2 cmd=ALARM zone=1 zone=2 \r"},
        ReceiveCase{"LookAlikeKeysStay", "ALARM SCHANDLER=9 Cmd=x cmdx=1 xcmd=2 scHandlerX=3", 2,
                    "PLUGINCMD scHandler=2 cmd=ALARM SCHANDLER=9 Cmd=x cmdx=1 xcmd=2 scHandlerX=3 \r"},
        ReceiveCase{"WholeTokensUpToTheLine", "W" + Repeat(" abcdefghi=0123456789", 12), 7,
                    "PLUGINCMD scHandler=7 cmd=W" + Repeat(" abcdefghi=0123456789", 10) + " \r"},
        ReceiveCase{"KeywordThatFillsTheLine", std::string(227, 'K'), 7,
                    "PLUGINCMD scHandler=7 cmd=" + std::string(227, 'K') + " \r"},
        ReceiveCase{"KeywordOneByteTooLong", std::string(228, 'K'), 7, ""}),
    [](const auto& each) { return std::string(each.param.name); });

// Both values stay in the echoed line, but a lookup by name gives the last one, 7. Without the key
// the number is 0.
TEST(RelayText, ReceivedSenderIdIsTheLaterFromId) {
    EXPECT_EQ(ParseRelayText("FAKE fromID=5 fromID=7").params.Number("fromID"), 7);
    EXPECT_EQ(ParseRelayText("command").params.Number("fromID"), 0);
}

}  // namespace
