// The console's pure pieces: typed lines to wire lines, received lines to what
// a person reads, completion from the dispatch table, latency figures, options
// and the port it connects to.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/completion.h"
#include "cli/latency_figures.h"
#include "cli/link_port.h"
#include "cli/shown_line.h"
#include "cli/typed_line.h"
#include "commands/dispatch.h"
#include "scratch_dir.h"

namespace {

using namespace norvane::cli;

// The typed text follows shell-like quoting, and the wire text is the escaped form ending in \r.
struct TypedCase {
    const char* typed;
    const char* wire;  // nullptr: refused
};

// Quotes and backslashes are resolved first, then each word is escaped: blank to ^s, / to ^c, | to
// ^p, backslash to ^b. Only the first = separates key and value, so a/b=c is sent as a^cb^gc. A
// caret typed by hand passes unchanged, which lets a person enter a^sb directly.
TEST(ConsoleTypedLine, BecomesTheWireLine) {
    const TypedCase cases[] = {
        {"MSGTOCHAN scHandler=2 message=\"good morning\"", "MSGTOCHAN scHandler=2 message=good^smorning\r"},
        {"GW_START gateUID=a/b=c", "GW_START gateUID=a^cb^gc\r"},
        {"PING \"hello world\"", "PING hello^sworld\r"},
        {"  STARTING  ", "STARTING\r"},
        {"SETNICK scHandler=2 nickname='Gate \"2\"'", "SETNICK scHandler=2 nickname=Gate^s\"2\"\r"},
        {"SETINFO scHandler=2 text=\"a\\\"b\\\\c|d\"", "SETINFO scHandler=2 text=a\"b^bc^pd\r"},
        {"MOVETOCHAN scHandler=2 chanID=9 chanPWD=a^sb", "MOVETOCHAN scHandler=2 chanID=9 chanPWD=a^sb\r"},
        {"SETNICK nick\\ name=x", "SETNICK nick^sname=x\r"},
        {"SETINFO text=\"not closed", nullptr},
        {"SETINFO text='not closed", nullptr},
    };
    for (const TypedCase& c : cases) {
        const TypedLine line = SplitTyped(c.typed);
        // A refused line needs only an error text; its words are not looked at.
        if (c.wire == nullptr) {
            EXPECT_FALSE(line.error.empty()) << c.typed;
            continue;
        }
        EXPECT_EQ(line.error, "") << c.typed;
        EXPECT_EQ(WireLine(line.words), c.wire) << c.typed;
    }
}

// A value gets quotes only when it held an escape, so Alpha^sBase is quoted and 7 is not. ^n is
// shown as the two characters \n, which keeps the output on one line. The final \r and surplus
// blanks disappear, and a line without \r is shown as well.
TEST(ConsoleShownLine, KeywordAndUnescapedValues) {
    const Style plain;
    EXPECT_EQ(ShowReceived("CONNECT scHandler=2 status=4 error=0 serverName=Alpha^sBase myClID=7 \r", LineKind::Answer,
                           "", plain),
              "CONNECT scHandler=2 status=4 error=0 serverName=\"Alpha Base\" myClID=7");
    EXPECT_EQ(ShowReceived("STATUS  scHandler=2 connected=1\r", LineKind::Event, "17:20:03.412", plain),
              "[event 17:20:03.412] STATUS scHandler=2 connected=1");
    EXPECT_EQ(ShowReceived("MOVED scHandler=2 moveMSG= channelName=a^nb^p^cc \r", LineKind::Answer, "", plain),
              "MOVED scHandler=2 moveMSG= channelName=\"a\\nb|/c\"");
    EXPECT_EQ(ShowReceived("PONG a^sb\r", LineKind::Answer, "", plain), "PONG \"a b\"");
    EXPECT_EQ(ShowReceived("QUIT errorID=88", LineKind::Answer, "", plain), "QUIT errorID=88");

    // Raw style leaves escapes alone and makes the line end visible, so what is shown matches the
    // wire.
    const Style raw{false, true};
    EXPECT_EQ(ShowReceived("PONG x\r", LineKind::Answer, "", raw), "<- PONG x\\r");
    EXPECT_EQ(ShowSent(">HELLO<\r"), "-> >HELLO<\\r");

    // Terminal colour codes: bold green for an ordinary keyword, bold red for an error keyword and
    // cyan for keys, each reset before the text goes on.
    const Style colour{true, false};
    EXPECT_EQ(ShowReceived("PONG x\r", LineKind::Answer, "", colour), "\033[1;32mPONG\033[0m x");
    EXPECT_EQ(ShowReceived("GW_ERROR scHandler=2\r", LineKind::Answer, "", colour),
              "\033[1;31mGW_ERROR\033[0m \033[36mscHandler\033[0m=2");
}

// The second argument is the index where the word being completed starts: "SETVOX scHandler=2 " is
// 19 characters long, so 19 points just behind the blank. Candidates come in table order, not
// sorted, and matching is case-sensitive, so getspeaker finds nothing.
TEST(ConsoleCompletion, KeywordsAndKeysComeFromTheDispatchTable) {
    EXPECT_EQ(CompletionCandidates("", 0), norvane::CommandKeywords());
    EXPECT_EQ(CompletionCandidates("GETSP", 0), std::vector<std::string>{"GETSPEAKER"});
    EXPECT_EQ(CompletionCandidates("GW_", 0),
              (std::vector<std::string>{"GW_PING", "GW_PQNG", "GW_START", "GW_CONNECT", "GW_STOP"}));
    EXPECT_EQ(CompletionCandidates("GETSPEAKER ", 11), std::vector<std::string>{"scHandler="});
    // Keys given already are not offered again.
    EXPECT_EQ(CompletionCandidates("SETVOX scHandler=2 ", 19), (std::vector<std::string>{"status=", "level="}));
    EXPECT_EQ(CompletionCandidates("SETVOX scHandler=2 l", 19), std::vector<std::string>{"level="});
    EXPECT_EQ(CompletionCandidates("GETPROFILES ", 12), std::vector<std::string>{});
    EXPECT_EQ(CompletionCandidates("getspeaker ", 11), std::vector<std::string>{});

    EXPECT_EQ(AnswerKeywords("GW_CONNECT"), (std::vector<std::string>{"GW_CONNECT", "GW_ERROR"}));
    EXPECT_EQ(AnswerKeywords("SETNICK"), std::vector<std::string>{});
    // Adding or removing a command changes this count, so the number has to be updated with the
    // table.
    EXPECT_EQ(norvane::CommandSyntaxTable().size(), 41u);
}

TEST(ConsoleLatency, FiguresByNearestRank) {
    std::vector<double> samples(100);
    std::iota(samples.begin(), samples.end(), 1.0);
    // Puts the largest value first and the smallest last, so figures read from unsorted samples
    // would be wrong.
    std::swap(samples[0], samples[99]);
    const LatencyFigures f = Summarise(samples);
    EXPECT_EQ(f.count, 100u);
    EXPECT_DOUBLE_EQ(f.minMs, 1.0);
    // Nearest rank picks an existing sample: rank 50 of 100 is 50, where averaging the two middle
    // values would give 50.5.
    EXPECT_DOUBLE_EQ(f.medianMs, 50.0);
    EXPECT_DOUBLE_EQ(f.p99Ms, 99.0);
    EXPECT_DOUBLE_EQ(f.maxMs, 100.0);
    EXPECT_EQ(FormatFigures(Summarise({0.25})), "pings 1  min 0.250 ms  median 0.250 ms  p99 0.250 ms  max 0.250 ms");
    EXPECT_EQ(Summarise({}).count, 0u);
}

TEST(ConsoleOptions, CommandLine) {
    // Options end at the first word that is not one, so -x after PING belongs to the command.
    ParsedOptions p = ParseOptions({"-p", "27001", "--raw", "PING", "-x"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.port, std::optional<std::string>("27001"));
    EXPECT_TRUE(p.options.raw);
    EXPECT_EQ(p.options.command, (std::vector<std::string>{"PING", "-x"}));
    // A command decides the mode even when the second argument is true; without one, that argument
    // chooses between Interactive and Pipe.
    EXPECT_EQ(ChooseMode(p.options, true), Mode::OneShot);
    EXPECT_EQ(ChooseMode(ParseOptions({}).options, true), Mode::Interactive);
    EXPECT_EQ(ChooseMode(ParseOptions({}).options, false), Mode::Pipe);
    EXPECT_EQ(ChooseMode(ParseOptions({"--latency", "--duration", "1.5"}).options, true), Mode::Latency);
    // Besides bad or absent values, combinations are refused: --watch with a command or with
    // --latency, and --duration without a mode it applies to.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"-p", "65536"}, {"-p", "http"}, {"-p"}, {"--watch", "PING"}, {"--watch", "--latency"},
             {"--duration", "2"}, {"--watch", "--duration", "0"}, {"--wait", "-1"}, {"--colour"}}) {
        EXPECT_NE(ParseOptions(bad).error, "") << bad.front();
    }
}

TEST(ConsolePort, CommandLineElseSettingsFileElseDefault) {
    const norvane::test::ScratchDir dir("norvane-cli-port-");
    ASSERT_FALSE(dir.Path().empty());
    const std::string settings = dir.Path() + "/Norvane[LINK].ini";
    // The settings file does not exist yet, so the default applies. The next steps add the file
    // and then an explicit port, each overriding the one before.
    EXPECT_EQ(ChooseLinkPort(std::nullopt, settings), "26001");
    std::ofstream(settings) << "[LINKSettings]\nPORT=27123\n";
    EXPECT_EQ(ChooseLinkPort(std::nullopt, settings), "27123");
    EXPECT_EQ(ChooseLinkPort(std::string("27999"), settings), "27999");
}

}  // namespace
