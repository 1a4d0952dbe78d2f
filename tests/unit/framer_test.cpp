/*
 * Checks how LineFramer turns a byte stream into commands, whatever the sizes in which the bytes
 * arrive. A table of inputs goes through Feed in many cuts, followed by FlushIdle, and each cut
 * must give the same commands, log line count and close decision while the pending bytes stay
 * bounded. Further tests follow the framer's state across calls: a bare keyword waiting for its
 * line end, the silence after an HTTP line, and commands handed to a sink without a copy. Long and
 * random inputs test the bounds, and the last tables check the line splitter and the HTTP guard on
 * their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/syntax/framer.h"

namespace norvane {
// Stands in the namespace of FramedCommand so that argument-dependent lookup finds it when
// GoogleTest compares vectors of commands.
bool operator==(const FramedCommand& a, const FramedCommand& b) {
    return a.keyword == b.keyword && a.parameters == b.parameters;
}
// GoogleTest finds this by the same lookup and uses it in failure messages. Line ends and NULs are
// spelled out, as they are often the only difference between two commands.
void PrintTo(const FramedCommand& c, std::ostream* os) {
    auto shown = [](const std::string& s) {
        std::string out;
        for (const char ch : s) {
            if (ch == '\r') {
                out += "\\r";
            } else if (ch == '\n') {
                out += "\\n";
            } else if (ch == '\0') {
                out += "\\0";
            } else {
                out += ch;
            }
        }
        // The cut applies to the text after escaping, but the size shown is that of the original
        // bytes.
        return out.size() > 80 ? out.substr(0, 80) + "...(" + std::to_string(s.size()) + " bytes)" : out;
    };
    *os << "{\"" << shown(c.keyword) << "\", \"" << shown(c.parameters) << "\"}";
}
}  // namespace norvane

namespace {

using norvane::FramedCommand;
using norvane::FrameResult;
using norvane::kMaxLineLength;
using norvane::LineFramer;

// A small keyword set of our own; the link uses the dispatch table's.
bool TestKeyword(const std::string& word) {
    // The whole word must match: "STAR" and "STARTINGX" are not keywords, and neither is "PING",
    // which therefore never runs without its line end.
    static const std::set<std::string> keywords = {"STARTING", "WHOAMI", ">HELLO<"};
    return keywords.count(word) != 0;
}

// A literal with its embedded NUL bytes.
template <std::size_t N>
std::string Lit(const char (&text)[N]) {
    // N counts the terminator the compiler adds, so N - 1 drops that one and keeps the NULs
    // written in the text. Building the string from the bare pointer would stop at the first NUL.
    return std::string(text, N - 1);
}

// The sum of what a framer gave over several calls, so that a run in many pieces can be compared
// with a run in one.
struct Collected {
    std::vector<FramedCommand> commands;
    bool closeConnection = false;
    std::size_t logLines = 0;
    std::size_t maxPending = 0;
};

// A close request from one call stays set through later ones. The pending size is taken after each
// Feed, so maxPending is the largest amount left over between calls, not a peak inside one.
void Absorb(LineFramer& framer, const std::string& bytes, Collected& into) {
    const FrameResult result = framer.Feed(bytes.data(), bytes.size());
    into.commands.insert(into.commands.end(), result.commands.begin(), result.commands.end());
    into.closeConnection = into.closeConnection || result.closeConnection;
    into.logLines += result.logLines.size();
    into.maxPending = std::max(into.maxPending, framer.PendingSize());
}

// The Commander falls quiet after its last bytes.
void AbsorbIdle(LineFramer& framer, Collected& into) {
    // Without this step a bare keyword at the end of the input, such as "STARTING" after "PING
    // a\r", would stay pending and be missing from the result.
    const FrameResult result = framer.FlushIdle();
    into.commands.insert(into.commands.end(), result.commands.begin(), result.commands.end());
}

// The chunk must not be zero, or the loop would not advance. Each call starts with a fresh framer,
// so no state passes from one cut to the next.
Collected FeedInChunks(const std::string& input, std::size_t chunk) {
    LineFramer framer(&TestKeyword);
    Collected collected;
    for (std::size_t at = 0; at < input.size(); at += chunk) Absorb(framer, input.substr(at, chunk), collected);
    AbsorbIdle(framer, collected);
    return collected;
}

// A split at 0 or at the full size makes one of the two pieces empty, so Feed is also tried with
// no bytes.
Collected FeedSplitAt(const std::string& input, std::size_t split) {
    LineFramer framer(&TestKeyword);
    Collected collected;
    Absorb(framer, input.substr(0, split), collected);
    Absorb(framer, input.substr(split), collected);
    AbsorbIdle(framer, collected);
    return collected;
}

// One input and its outcome. Log lines are only counted; their wording is not compared.
struct FrameCase {
    const char* name;
    std::string input;
    std::vector<FramedCommand> commands;
    bool closeConnection;
    std::size_t logLines;
};

// The limit counts the carriage return: "PING " is 5 bytes, kMaxLineLength - 6 letters and the
// return make exactly kMaxLineLength, and that line is kept. With kMaxLineLength - 4 letters it is
// already one byte over before its return and is dropped whole, with one log line. After an HTTP
// line nothing more comes out, so the "PING b" behind it is absent from the expected commands.
std::vector<FrameCase> FrameCases() {
    const std::string overlong(5000, 'x');
    return {
        {"ParametersUpToCarriageReturn", "PING abc\r", {{"PING", "abc\r"}}, false, 0},
        {"LineWithoutBlank", "NOPARAM\r", {{"NOPARAM", "\r"}}, false, 0},
        {"TwoCommandsInOneReceive",
         "PING a\rGW_PQNG scHandler=1\r",
         {{"PING", "a\r"}, {"GW_PQNG", "scHandler=1\r"}},
         false,
         0},
        {"KeywordEndsAtFirstBlank", "MSG  to=1 text=a\r", {{"MSG", " to=1 text=a\r"}}, false, 0},
        {"LeadingBlankGivesEmptyKeyword", " x=1\r", {{"", "x=1\r"}}, false, 0},
        {"NulEndsLine", Lit("PING abc\0"), {{"PING", "abc"}}, false, 0},
        {"NulEndsLineWithoutBlank", Lit("NOPARAM\0PING x\r"), {{"NOPARAM", ""}, {"PING", "x\r"}}, false, 0},
        {"LineFeedAndNulAfterLineEndSkipped",
         Lit("PING a\r\nPING b\r\0PING c\r\n\0\nPING d\r"),
         {{"PING", "a\r"}, {"PING", "b\r"}, {"PING", "c\r"}, {"PING", "d\r"}},
         false,
         0},
        {"EmptyLinesSkipped", Lit("\r\r\n\r\0\0PING a\r\r\r\n"), {{"PING", "a\r"}}, false, 0},
        {"LineFeedInsideLineIsData", "PING a\nb\r", {{"PING", "a\nb\r"}}, false, 0},
        {"BareKeywordAfterLastLine", "PING a\rSTARTING", {{"PING", "a\r"}, {"STARTING", ""}}, false, 0},
        {"UnfinishedLineStaysPending", "PING a\rPING b", {{"PING", "a\r"}}, false, 0},
        {"LongestLineKept",
         "PING " + std::string(kMaxLineLength - 6, 'a') + "\rNEXT\r",
         {{"PING", std::string(kMaxLineLength - 6, 'a') + "\r"}, {"NEXT", "\r"}},
         false,
         0},
        {"LongestLineWithoutBlankKept",
         std::string(kMaxLineLength - 1, 'y') + "\r",
         {{std::string(kMaxLineLength - 1, 'y'), "\r"}},
         false,
         0},
        {"OverlongLineDiscardedNextServed", overlong + "\rPING ok\r", {{"PING", "ok\r"}}, false, 1},
        {"OverlongCommandNotCutShort", "PING " + std::string(5000, 'a') + "\r\nPING b\r", {{"PING", "b\r"}}, false, 1},
        {"JustOverLimitDiscarded",
         "PING " + std::string(kMaxLineLength - 4, 'a') + "\rPING b\r",
         {{"PING", "b\r"}},
         false,
         1},
        {"EachOverlongLineLoggedOnce",
         overlong + "\rPING a\r" + overlong + overlong + "\rPING b\r",
         {{"PING", "a\r"}, {"PING", "b\r"}},
         false,
         2},
        {"HttpRequestCloses", "PING a\rGET / HTTP/1.1\r\nHost: h\r\n\r\nPING b\r", {{"PING", "a\r"}}, true, 1},
        {"HostHeaderCloses", "host: example\rPING b\r", {}, true, 1},
        {"HostHeaderAnyCaseAlone", "HoSt:\rPING b\r", {}, true, 1},
        {"HttpLineEndedByNulCloses", Lit("PING a\0POST /x HTTP/1.0\0PING b\r"), {{"PING", "a"}}, true, 1},
        {"BareMethodIsNotTheGuard", "GET\rPING b\r", {{"GET", "\r"}, {"PING", "b\r"}}, false, 0},
        {"MethodAsPrefixIsNotTheGuard",
         "GETS / x\rPOSTAL code=1\rHost:x y\r",
         {{"GETS", "/ x\r"}, {"POSTAL", "code=1\r"}, {"Host:x", "y\r"}},
         false,
         0},
        {"MethodLaterInLineIsNotTheGuard", "PING GET /\r", {{"PING", "GET /\r"}}, false, 0},
        {"OverlongThenHttp", overlong + "\rGET / HTTP/1.1\rPING b\r", {}, true, 2},
    };
}

class FramerCases : public testing::TestWithParam<FrameCase> {
protected:
    // The text in how names the cut that failed, since one test runs many of them. The pending
    // bound is checked in every case, over-long lines included.
    void ExpectOutcome(const Collected& got, const std::string& how) {
        const FrameCase& c = GetParam();
        EXPECT_EQ(c.commands, got.commands) << how;
        EXPECT_EQ(c.closeConnection, got.closeConnection) << how;
        EXPECT_EQ(c.logLines, got.logLines) << how;
        EXPECT_LE(got.maxPending, kMaxLineLength) << how;
    }
};

// However TCP cuts the bytes, the same commands come out.
TEST_P(FramerCases, SameCommandsHoweverTheBytesAreSplit) {
    const std::string& input = GetParam().input;
    // One more than the size puts all bytes in a single Feed, and keeps the chunk above zero even
    // for an empty input.
    ExpectOutcome(FeedInChunks(input, input.size() + 1), "all at once");
    for (const std::size_t chunk : {1, 2, 3, 7, 64, 512}) {
        ExpectOutcome(FeedInChunks(input, chunk), "in chunks of " + std::to_string(chunk));
    }
    // Trying each split point costs time that grows with the square of the length, so the inputs
    // of several thousand bytes have only the fixed chunk sizes.
    if (input.size() <= 200) {
        for (std::size_t split = 0; split <= input.size(); ++split) {
            ExpectOutcome(FeedSplitAt(input, split), "split at " + std::to_string(split));
        }
    }
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, FramerCases, testing::ValuesIn(FrameCases()),
                         [](const testing::TestParamInfo<FrameCase>& tp) { return std::string(tp.param.name); });

TEST(Framer, BareKeywordRunsOnceWhenTheLinkFallsQuietOrANewLineBegins) {
    LineFramer framer(&TestKeyword);
    // Feed alone must not run the keyword, as a blank and parameters may still follow.
    EXPECT_TRUE(framer.Feed("STARTING", 8).commands.empty());
    EXPECT_EQ((std::vector<FramedCommand>{{"STARTING", ""}}), framer.FlushIdle().commands);
    EXPECT_EQ(0u, framer.PendingSize());
    // Its carriage return arriving later must not run it again.
    EXPECT_TRUE(framer.Feed("\r\n", 2).commands.empty());
    EXPECT_TRUE(framer.FlushIdle().commands.empty());

    // Bytes that cannot continue its line: the keyword runs first, on its own.
    EXPECT_TRUE(framer.Feed(">HELLO<", 7).commands.empty());
    // A 'P' is neither a blank nor a line end, so it cannot belong to the waiting keyword. One
    // Feed then returns two commands, the older first.
    EXPECT_EQ((std::vector<FramedCommand>{{">HELLO<", ""}, {"PING", "x\r"}}), framer.Feed("PING x\r", 7).commands);
}

// A keyword at the end of a receive is held back, not run at once. Otherwise WHOAMI would run
// without its scHandler, and the rest would come out as a second command with an empty keyword.
TEST(Framer, CommandSplitRightAfterItsKeywordKeepsItsParameters) {
    LineFramer framer(&TestKeyword);
    EXPECT_TRUE(framer.Feed("WHOAMI", 6).commands.empty());
    EXPECT_EQ((std::vector<FramedCommand>{{"WHOAMI", "scHandler=3\r"}}), framer.Feed(" scHandler=3\r", 13).commands);
    EXPECT_TRUE(framer.Feed("WHOAMI", 6).commands.empty());
    EXPECT_EQ((std::vector<FramedCommand>{{"WHOAMI", "\r"}}), framer.Feed("\r", 1).commands);
    EXPECT_TRUE(framer.FlushIdle().commands.empty());
}

TEST(Framer, KeywordPrefixAndUnfinishedLinesStayPending) {
    LineFramer framer(&TestKeyword);
    EXPECT_TRUE(framer.Feed("STAR", 4).commands.empty());
    EXPECT_EQ(4u, framer.PendingSize());
    // Quiet alone does not end a line: "STAR" is no keyword, so it is kept, and the next four
    // bytes complete it to "STARTING".
    EXPECT_TRUE(framer.FlushIdle().commands.empty());
    EXPECT_TRUE(framer.Feed("TING", 4).commands.empty());
    EXPECT_EQ((std::vector<FramedCommand>{{"STARTING", ""}}), framer.FlushIdle().commands);

    EXPECT_TRUE(framer.Feed("STARTINGX", 9).commands.empty());  // not a keyword
    EXPECT_TRUE(framer.FlushIdle().commands.empty());
    EXPECT_EQ((std::vector<FramedCommand>{{"STARTINGX", "\r"}}), framer.Feed("\r", 1).commands);

    // An unfinished line with a blank in it waits with all its 14 bytes, and the next receive
    // continues it in the middle of a word.
    EXPECT_TRUE(framer.Feed("GW_PQNG scHand", 14).commands.empty());
    EXPECT_EQ(14u, framer.PendingSize());
    EXPECT_EQ((std::vector<FramedCommand>{{"GW_PQNG", "scHandler=3\r"}}), framer.Feed("ler=3\r", 6).commands);
}

// A null keyword test is allowed. The word then waits for its line end like any other text.
TEST(Framer, WithoutKeywordTestNothingRunsBare) {
    LineFramer framer(nullptr);
    EXPECT_TRUE(framer.Feed("STARTING", 8).commands.empty());
    EXPECT_EQ((std::vector<FramedCommand>{{"STARTING", "\r"}}), framer.Feed("\r", 1).commands);
}

// The close is remembered by the framer, so bytes the caller still passes in give neither commands
// nor a second log line, even when they hold another HTTP line.
TEST(Framer, NothingComesOutAfterTheGuardClosed) {
    LineFramer framer(&TestKeyword);
    const FrameResult first = framer.Feed("OPTIONS * HTTP/1.1\r", 19);
    EXPECT_TRUE(first.closeConnection);
    EXPECT_EQ(1u, first.logLines.size());
    for (const std::string later : {"PING c\r", "STARTING", "WHOAMI\r", "GET / HTTP/1.1\r"}) {
        const FrameResult r = framer.Feed(later.data(), later.size());
        EXPECT_TRUE(r.commands.empty()) << later;
        EXPECT_TRUE(r.logLines.empty()) << later;
    }
}

// Commands reach a sink as their lines end: a line that lies whole in the
// bytes received is handed where it lies (nothing copied), a line split
// across receives whole from the framer's own buffer.
TEST(Framer, SinkGetsEachCommandWhereItsBytesLie) {
    // Records a copy of each command, because the views may point into a buffer that does not
    // outlive the call, and notes whether both views lay within the bytes just received.
    struct Sink final : norvane::FrameSink {
        std::vector<FramedCommand> commands;
        std::vector<bool> inReceived;
        const char* begin = nullptr;
        const char* end = nullptr;
        void Command(std::string_view keyword, std::string_view parameters) override {
            commands.push_back({std::string(keyword), std::string(parameters)});
            inReceived.push_back(keyword.data() >= begin && parameters.data() + parameters.size() <= end);
        }
        void Log(const std::string&) override {}
    } sink;
    LineFramer framer(&TestKeyword);
    // The last command is cut inside "scHandler", so its first half has to be kept until the
    // second Feed.
    const std::string first = "PING abc\rWHOAMI\rGW_PING scHa";
    // The range must be set before Feed, since the sink is called while Feed runs.
    sink.begin = first.data();
    sink.end = first.data() + first.size();
    EXPECT_FALSE(framer.Feed(first.data(), first.size(), sink));
    // The line feed after the carriage return is skipped, and the NUL ends "PING" with empty
    // parameters.
    const std::string second = Lit("ndler=2\r\nPING\0");
    sink.begin = second.data();
    sink.end = second.data() + second.size();
    EXPECT_FALSE(framer.Feed(second.data(), second.size(), sink));
    EXPECT_EQ(
        (std::vector<FramedCommand>{{"PING", "abc\r"}, {"WHOAMI", "\r"}, {"GW_PING", "scHandler=2\r"}, {"PING", ""}}),
        sink.commands);
    // Only the third command, the one split across the two receives, comes from the framer's own
    // buffer.
    EXPECT_EQ((std::vector<bool>{true, true, false, true}), sink.inReceived);
    const std::string http = "GET / HTTP/1.1\rPING x\r";
    EXPECT_TRUE(framer.Feed(http.data(), http.size(), sink));
    // Still the four commands from before: neither the HTTP line nor the PING behind it reached
    // the sink.
    EXPECT_EQ(4u, sink.commands.size());
}

// Each method needs its own framer, because one that has closed gives nothing more. The command
// before the HTTP line must still come out.
TEST(Framer, EveryHttpMethodTripsTheGuard) {
    for (const std::string method : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH", "TRACE", "CONNECT"}) {
        LineFramer framer(&TestKeyword);
        const std::string input = "PING a\r" + method + " /x HTTP/1.1\rPING b\r";
        const FrameResult r = framer.Feed(input.data(), input.size());
        EXPECT_TRUE(r.closeConnection) << method;
        EXPECT_EQ(1u, r.logLines.size()) << method;
        EXPECT_EQ((std::vector<FramedCommand>{{"PING", "a\r"}}), r.commands) << method;
    }
}

// The flood is fed once in 2048 pieces of 512 bytes and once whole. Both ways it counts as one
// over-long line, logged once, however many calls it spans.
TEST(Framer, MegabyteWithoutCarriageReturnStaysBounded) {
    const std::string megabyte(1 << 20, 'm');
    for (const std::size_t chunk : {std::size_t{512}, megabyte.size()}) {
        LineFramer framer(&TestKeyword);
        Collected collected;
        for (std::size_t at = 0; at < megabyte.size(); at += chunk) {
            Absorb(framer, megabyte.substr(at, chunk), collected);
            ASSERT_LE(framer.PendingSize(), kMaxLineLength);
        }
        EXPECT_TRUE(collected.commands.empty());
        EXPECT_EQ(1u, collected.logLines);
        // The carriage return ends the discarded line, and the framer serves the next one as
        // usual. The log count below must stay at one.
        Absorb(framer, "\rPING ok\r", collected);
        EXPECT_EQ((std::vector<FramedCommand>{{"PING", "ok\r"}}), collected.commands);
        EXPECT_EQ(1u, collected.logLines);
    }
}

// The same number of items, first as tokens of one line, then as lines of their own. The single
// line comes to 78,900 bytes and is dropped whole with one log line; the 10,000 short lines must
// all come out in order.
TEST(Framer, TenThousandTokens) {
    std::string line = "GW_CONNECT";
    for (int i = 0; i < 10000; ++i) line += " k" + std::to_string(i) + "=v";
    const Collected oneLine = FeedInChunks(line + "\rPING b\r", 512);
    EXPECT_EQ((std::vector<FramedCommand>{{"PING", "b\r"}}), oneLine.commands);
    EXPECT_EQ(1u, oneLine.logLines);

    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "PING " + std::to_string(i) + "\r";
    const Collected many = FeedInChunks(lines, 512);
    ASSERT_EQ(10000u, many.commands.size());
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(std::to_string(i) + "\r", many.commands[i].parameters);
}

// Random bytes: no crash, bounded memory, and everything that comes out is
// shaped like a command.
TEST(Framer, BinaryGarbage) {
    // A small shift-and-xor generator with a fixed start, so each run sees the same bytes. The
    // state must not start at zero, as it would then stay zero.
    std::uint32_t rngState = 0xC0FFEE;
    auto next = [&rngState] {
        rngState ^= rngState << 13;
        rngState ^= rngState >> 17;
        rngState ^= rngState << 5;
        return rngState;
    };
    for (int round = 0; round < 8; ++round) {
        LineFramer framer(&TestKeyword);
        Collected collected;
        for (int receive = 0; receive < 200; ++receive) {
            // A receive holds 0 to 1023 bytes, so empty ones can occur as well.
            std::string bytes(next() % 1024, '\0');
            // Some rounds seldom see a line end, so over-long lines occur too.
            for (char& b : bytes)
                b = static_cast<char>(round % 2 == 0 ? next() : (next() % 4000 == 0 ? '\r' : 'a' + next() % 26));
            Absorb(framer, bytes, collected);
            ASSERT_LE(framer.PendingSize(), kMaxLineLength);
        }
        for (const FramedCommand& c : collected.commands) {
            // The length is given because the set contains a NUL, at which a plain literal would
            // end.
            EXPECT_EQ(std::string::npos, c.keyword.find_first_of(std::string(" \r\0", 3)));
            EXPECT_EQ(std::string::npos, c.parameters.find('\0'));
            const std::size_t cr = c.parameters.find('\r');
            // A carriage return may be absent, when a NUL or quiet ended the line, but where there
            // is one it must be the last byte.
            EXPECT_TRUE(cr == std::string::npos || cr + 1 == c.parameters.size());
            EXPECT_LE(c.keyword.size() + c.parameters.size(), kMaxLineLength + 1);
        }
    }
}

// SplitLine takes the line without its end, and the flag decides whether "\r" is appended to the
// parameters. Only the first blank separates: "A  b c" keeps its second blank in the parameters,
// and a tab stays part of the keyword. "K " and "STARTING" both give just "\r", so a trailing
// blank leaves no trace.
TEST(SplitLine, KeywordAndParameterText) {
    const struct {
        const char* line;
        bool endedByCarriageReturn;
        FramedCommand expected;
    } cases[] = {
        {"PING abc", true, {"PING", "abc\r"}},
        {"PING abc", false, {"PING", "abc"}},
        {"STARTING", true, {"STARTING", "\r"}},
        {"STARTING", false, {"STARTING", ""}},
        {"A  b c", true, {"A", " b c\r"}},
        {"K ", true, {"K", "\r"}},
        {" x", true, {"", "x\r"}},
        {"K\tv=1", true, {"K\tv=1", "\r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.expected, norvane::SplitLine(c.line, c.endedByCarriageReturn));
    }
}

// A method counts only at the start of the line, in full, and with a blank behind it: "GET " trips
// the guard, "GET" and "GETX /" do not. The host header matches in any case but needs a blank or
// the end of the line after its colon, so "HOST:" trips it and "Host:x" does not.
TEST(IsCrossProtocolLine, HttpMethodsWithBlankAndHostHeader) {
    const struct {
        const char* line;
        bool guard;
    } cases[] = {
        {"GET / HTTP/1.1", true},
        {"POST /x HTTP/1.1", true},
        {"PUT /x", true},
        {"DELETE /x", true},
        {"HEAD /", true},
        {"OPTIONS *", true},
        {"PATCH /x", true},
        {"TRACE /", true},
        {"CONNECT a:443", true},
        {"GET ", true},
        {"Host: a", true},
        {"host: a", true},
        {"HOST:", true},
        {"hOsT: x y", true},
        {"GET", false},
        {"GETX /", false},
        {"GW_PING a", false},
        {"PING GET /", false},
        {"Host:x", false},
        {"Hostname: a", false},
        {"", false},
        {" GET /", false},
        {"PING", false},
        {"POST", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.guard, norvane::IsCrossProtocolLine(c.line)) << "line '" << c.line << "'";
    }
}

}  // namespace
