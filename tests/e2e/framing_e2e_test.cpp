// How the bytes of a Commander become commands, seen from outside: lines end
// at CR or NUL, every complete line runs once and whole however TCP cuts it,
// and a bare keyword runs at once.
#include <chrono>
#include <random>
#include <thread>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

struct FramingCase {
    const char* name;
    std::vector<std::string> sends;  // each one its own send, with a pause between them
    std::string expected;            // every byte the Commander gets back, in order
    Ms pause{150};                   // long enough that the plug-in receives each part on its own
};

const std::vector<FramingCase>& FramingCases() {
    static const std::vector<FramingCase> cases = {
        {"TwoCommandsInOneSendBothRunInOrder", {"PING first\rPING second\r"}, "PONG first\r\rPONG second\r\r"},
        {"CommandSplitOverTwoSendsRunsOnceAndWhole", {"PING spl", "it-line\r"}, "PONG split-line\r\r"},
        {"CommandSplitInsideItsKeyword", {"PI", "NG abc\r"}, "PONG abc\r\r"},
        {"CommandSplitJustBeforeItsCarriageReturn", {"GW_PING scHandler=3 x=1", "\r"}, "GW_PONG scHandler=3 x=1\r"},
        {"KeywordWithCarriageReturnAndNoBlank", {"STARTING\r"}, "STARTING \r"},
        {"BareKeywordWithoutTerminatorIsAnswered", {">HELLO<"}, "WHOAMI libVersion="},
        {"BareKeywordCompletedBySecondSend", {"STAR", "TING"}, "STARTING \r"},
        {"BareKeywordRunsBeforeTheNextLine", {"STARTING", "PING after\r"}, "STARTING \rPONG after\r\r"},
        // Parts that follow each other closely: a keyword cut off from its
        // parameters by TCP still gets them.
        {"CommandSplitRightAfterItsKeyword", {"PING", " abc\r"}, "PONG abc\r\r", Ms(10)},
        {"NulEndsALineWithoutBeingPartOfIt", {std::string("PING nul\0", 9)}, "PONG nul\r"},
        {"NulAndLineFeedAfterALineEndAreSkipped",
         {std::string("PING a\r\0PING b\r\nSTARTING\r", 25)},
         "PONG a\r\rPONG b\r\rSTARTING \r"},
        {"EmptyLinesAreSkipped", {"\r\r\rSTARTING\r\r"}, "STARTING \r"},
        {"ManyCommandsInOneSend",
         {"PING 1\rPING 2\rPING 3\rPING 4\rPING 5\rPING 6\rPING 7\rPING 8\r"},
         "PONG 1\r\rPONG 2\r\rPONG 3\r\rPONG 4\r\rPONG 5\r\rPONG 6\r\rPONG 7\r\rPONG 8\r\r"},
        {"CommandsCutAcrossSendsAtOddPlaces",
         {"PING x", "1\rPI", "NG x2\rSTART", "ING\rPING x3\r"},
         "PONG x1\r\rPONG x2\r\rSTARTING \rPONG x3\r\r"},
        {"LowerCaseKeywordIsNoCommand", {"ping quiet\rStarting\rPING loud\r"}, "PONG loud\r\r"},
        {"KeywordFollowedByMoreLettersIsNoCommand", {"PINGER x\rSTARTINGS\rPING ok\r"}, "PONG ok\r\r"},
    };
    return cases;
}

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class FramingTest : public E2eTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, CommanderGetsExactlyTheAnswersOfTheCompleteLines) {
    const FramingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    for (const std::string& part : c.sends) {
        ASSERT_TRUE(commander->Send(part));
        std::this_thread::sleep_for(c.pause);
    }
    const auto answer = commander->ReadExactly(c.expected.size(), kAnswer);
    ASSERT_TRUE(answer.has_value()) << "expected " << testkit::Printable(c.expected) << ", got "
                                    << testkit::Printable(commander->Buffered());
    EXPECT_EQ(testkit::Printable(*answer), testkit::Printable(c.expected));
    if (c.expected.rfind("WHOAMI", 0) == 0) {
        ASSERT_TRUE(commander->ReadUntil("\r", kAnswer).has_value()) << "the rest of the identity line";
    }
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "") << "nothing beyond the expected answers";
}

INSTANTIATE_TEST_SUITE_P(Lines, FramingTest, ::testing::ValuesIn(FramingCases()),
                         [](const ::testing::TestParamInfo<FramingCase>& param) { return param.param.name; });

class LongAndBinaryInputTest : public E2eTest {};

TEST_F(LongAndBinaryInputTest, LineOf4096BytesRunsAndALongerOneIsDiscardedWholeAndLoggedOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // "PING " and 4091 bytes: 4096 bytes before the CR, the longest line that runs.
    const std::string longest(4091, 'a');
    ExpectAnswer(*commander, "PING " + longest + "\r", "PONG " + longest + "\r\r");
    const std::size_t from = Sim().LineCount();
    // One byte more is too long; it must not run cut short, and neither may its tail.
    ExpectNoAnswer(*commander, "PING " + std::string(4092, 'b') + "\r");
    // 5000 bytes over several receives, then a command in the same send.
    ExpectAnswer(*commander, "PING " + std::string(5000, 'c') + "\rPING after\r", "PONG after\r\r");
    ASSERT_TRUE(Sim().Sync());
    std::size_t logs = 0;
    for (const std::string& line : Sim().LinesFrom(from)) logs += line.rfind("LOG: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(logs, 2u) << "one log line for each discarded line";
}

TEST_F(LongAndBinaryInputTest, MegabyteOfBinaryThenTheNextCommanderIsServed) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    {
        auto commander = ConnectCommander();
        ASSERT_TRUE(commander);
        std::mt19937 random(20240611);  // fixed: the same bytes every run
        std::string junk(1 << 20, '\0');
        for (char& byte : junk) byte = static_cast<char>(random() & 0xFF);
        // The plug-in may close the link part way (the junk can look like an
        // HTTP request); what matters is that it survives and serves the next one.
        commander->Send(junk, Ms(10000));
        commander->ExpectNothing(Ms(200));
    }
    auto next = ConnectReplacementCommander();
    ASSERT_TRUE(next);
    ExpectAnswer(*next, "PING served\r", "PONG served\r\r");
}

TEST_F(LongAndBinaryInputTest, HalfALineThenDisconnectLeavesNothingForTheNextCommander) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    {
        auto commander = ConnectCommander();
        ASSERT_TRUE(commander);
        ASSERT_TRUE(commander->Send("PING half-a-li"));
        std::this_thread::sleep_for(Ms(200));
    }
    auto next = ConnectReplacementCommander();
    ASSERT_TRUE(next);
    ExpectAnswer(*next, "ne\rPING whole\r", "PONG whole\r\r");
}

}  // namespace
}  // namespace norvane::e2e
