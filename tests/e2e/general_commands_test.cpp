// The general commands byte for byte: identity, pings, gate pings, STARTING,
// GETAPPPATH, the connection commands that only answer or only call the host,
// keywords outside the table, and EXITCLIENT ending the voice client.
#include <chrono>
#include <regex>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Adds to AlphaWorld the values that the identity and path answers must spell back escaped: a
// blank becomes ^s and a slash ^c, so "/opt/voice client/" is expected as
// "^copt^cvoice^sclient^c". The gate ping cases rely on the states of handlers 5 and 6, so a
// change here changes the expected lines below.
std::vector<std::string> IdentityWorld() {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world lib_version \"3.6.2 [Build: 1700000000]\"");
    world.push_back("world app_path \"/opt/voice client/\"");
    world.push_back("world handler 5 4 40");  // established, not under control
    world.push_back("world handler 6 1");     // still connecting
    return world;
}

// An empty expected text means the command must stay unanswered; the loop over the cases then
// calls ExpectNoAnswer instead of comparing bytes.
struct AnswerCase {
    const char* name;
    std::string send;
    std::string expected;  // "{port}" stands for the link port, "{api}" for the library's plug-in API
};

// Fills in the first occurrence of each placeholder and returns text without one unchanged. The 6
// and the 5 are the lengths of "{port}" and "{api}"; with port 26001, "PORT={port} " becomes
// "PORT=26001 ".
std::string WithPort(std::string text, int port) {
    const std::size_t at = text.find("{port}");
    if (at != std::string::npos) text.replace(at, 6, std::to_string(port));
    const std::size_t api = text.find("{api}");
    if (api != std::string::npos) text.replace(api, 5, std::to_string(testkit::SimPluginApi()));
    return text;
}

class GeneralCommandsTest : public E2eTest {};

TEST_F(GeneralCommandsTest, EachCommandIsAnsweredByteForByte) {
    const std::string identity =
        "WHOAMI libVersion=3.6.2^s[Build:^s1700000000] ClientType=TS3 API={api} gateAPI=1 PORT={port} "
        "ClientPath=^copt^cvoice^sclient^c\r";
    // The cases run in this order over one simulator and one Commander connection, so a new case
    // must not leave a state behind that changes a later answer.
    const std::vector<AnswerCase> cases = {
        {"HelloWithParameters", ">HELLO< x=1\r", identity},
        {"HelloWithCarriageReturn", ">HELLO<\r", identity},
        {"Whoami", "WHOAMI\r", identity},
        {"PingEchoesItsParameterTextWithItsCarriageReturn", "PING abc\r", "PONG abc\r\r"},
        {"PingWithoutParameters", "PING\r", "PONG \r\r"},
        {"PingKeepsEscapesAndBlanks", "PING a^sb  c=d\r", "PONG a^sb  c=d\r\r"},
        {"LinkPingEchoesItsParametersWithOneCarriageReturn", "GW_PING scHandler=3 x=1\r", "GW_PONG scHandler=3 x=1\r"},
        {"LinkPingWithoutHandlerIsIgnored", "GW_PING x=1 other=2\r", ""},
        {"LinkPingWithHandlerZeroIsIgnored", "GW_PING scHandler=0\r", ""},
        {"StartingWithCarriageReturn", "STARTING\r", "STARTING \r"},
        {"StartingWithBlank", "STARTING \r", "STARTING \r"},
        {"AppPathHasTwoBlanksAfterItsKeyword", "GETAPPPATH\r", "APPPATH  path=^copt^cvoice^sclient^c\r"},
        {"GatePingOnEstablishedConnectionSendsNoLine", "GW_PQNG scHandler=5\r", ""},
        {"GatePingOnConnectionNotEstablished", "GW_PQNG scHandler=6\r", "CONNECT scHandler=6 status=0 error=0\r"},
        {"GatePingOnUnknownConnection", "GW_PQNG scHandler=9\r",
         "CONNECT scHandler=9 status=0 error=0 cmd=RESET_CONNECTION\r"},
        {"GatePingWithoutHandlerIsIgnored", "GW_PQNG x=1\r", ""},
        {"GateStartEscapesTheGateUid", "GW_START gateUID=a/b=c\r", "GW_START gateUID=a^cb^gc scHandler=0\r"},
        {"GateStartLeavesCaretsAlone", "GW_START gateUID=a^sb\r", "GW_START gateUID=a^sb scHandler=0\r"},
        {"GateStartWithoutGateUid", "GW_START\r", "GW_START gateUID= scHandler=0\r"},
        {"TestStopHasNoEffect", "AC_STOP\r", ""},
    };
    ASSERT_NO_FATAL_FAILURE(StartSim(IdentityWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected.empty()) {
            ExpectNoAnswer(*commander, c.send);
        } else {
            // The link port is known once the simulator runs, so the placeholders are filled in
            // here and not in the table.
            ExpectAnswer(*commander, c.send, WithPort(c.expected, Sim().Port()));
        }
    }
}

TEST_F(GeneralCommandsTest, IdentityLineKeepsItsKeywordWhenTheHostCannotTellItsVersion) {
    ASSERT_NO_FATAL_FAILURE(StartSim(IdentityWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // The simulator's control input and the Commander's socket are separate channels; the Sync
    // between them has the failure in place before WHOAMI arrives.
    ASSERT_TRUE(Sim().Send("fail getClientLibVersion once"));
    ASSERT_TRUE(Sim().Sync());
    ExpectAnswer(*commander, "WHOAMI\r",
                 WithPort("WHOAMI libVersion= ClientType=TS3 API={api} gateAPI=1 PORT={port} "
                          "ClientPath=^copt^cvoice^sclient^c\r",
                          Sim().Port()));
}

TEST_F(GeneralCommandsTest, GatePingSendsTheGatePingToTheServerAndResetsWhenTheStatusIsUnknown) {
    ASSERT_NO_FATAL_FAILURE(StartSim(IdentityWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // Marks the end of the simulator's output so far, so that calls made while starting and
    // connecting do not count below.
    const std::size_t from = Sim().LineCount();
    // The wall clock is read on both sides of the command. The bounds on the timestamp include
    // equality, because all three readings may fall into the same second.
    const long long before = WallSeconds();
    ExpectNoAnswer(*commander, "GW_PQNG scHandler=5\r");
    const long long after = WallSeconds();
    const std::vector<std::string> sent = CallsOf("sendPluginCommand", from);
    // This check has to be fatal, since sent[0] is read right after it.
    ASSERT_EQ(sent.size(), 1u);
    // The raw string needs its own delimiter because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain one. Group 1 takes the timestamp, group 2 the
    // return code.
    const std::regex form(R"re(CALL: sendPluginCommand\(5, ")re" + testkit::SimPluginId() +
                          R"re(", "GATE_PING fromID=0 timestamp=(\d+)", 1, null, "([^"]+)"\).*)re");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(sent[0], parts, form)) << sent[0];
    const long stamp = std::stol(parts[1]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // The return code is the one the host made for this call.
    EXPECT_FALSE(CallsOf("createReturnCode", from).empty());
    EXPECT_NE(CallsOf("createReturnCode", from).back().find("-> \"" + parts[2].str() + "\""), std::string::npos);

    // Handler 5 is established, yet with its status query failing it gets the same answer as the
    // unknown handler 9 in the table: status 0 and a request to reset.
    ASSERT_TRUE(Sim().Send("fail getConnectionStatus once"));
    ASSERT_TRUE(Sim().Sync());
    ExpectAnswer(*commander, "GW_PQNG scHandler=5\r", "CONNECT scHandler=5 status=0 error=0 cmd=RESET_CONNECTION\r");
    // Handler 0 names no connection: nothing at all happens.
    const std::size_t quietFrom = Sim().LineCount();
    ExpectNoAnswer(*commander, "GW_PQNG scHandler=0\r");
    EXPECT_TRUE(CallsOf("sendPluginCommand", quietFrom).empty());
    EXPECT_TRUE(CallsOf("getConnectionStatus", quietFrom).empty());
}

TEST_F(GeneralCommandsTest, HostCallingCommandsCallExactlyTheirOperationsAndAnswerNothing) {
    ASSERT_NO_FATAL_FAILURE(StartSim(IdentityWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);

    std::size_t from = Sim().LineCount();
    ExpectNoAnswer(*commander, "AC_START\r");
    const std::vector<std::string> starts = CallsOf("startConnection", from);
    ASSERT_EQ(starts.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the result after the equals sign is left open.
    EXPECT_EQ(starts[0].rfind("CALL: startConnection(1, \"\", \"localhost\", 0, \"TEST\", null, null, null) =", 0), 0u)
        << starts[0];

    // Without scHandler the command still reaches the host, with handler 0. The first pair spells
    // out its type so that the second can be written in bare braces.
    for (const auto& [send, handler] :
         {std::pair<std::string, std::string>{"SENDTOTS scHandler=3\r", "3"}, {"SENDTOTS\r", "0"}}) {
        SCOPED_TRACE(testkit::Printable(send));
        from = Sim().LineCount();
        ExpectNoAnswer(*commander, send);
        ASSERT_TRUE(Sim().Sync());
        std::vector<std::string> calls;
        for (const std::string& line : Sim().LinesFrom(from)) {
            // Cuts the result off and keeps the closing parenthesis. A line without ") " gives
            // npos, which plus 1 wraps to 0, so an empty text is stored and the comparison fails.
            if (line.rfind("CALL: ", 0) == 0) calls.push_back(line.substr(0, line.find(") ") + 1));
        }
        const std::vector<std::string> expected = {
            "CALL: registerCustomDevice(\"TEST111\", \"NorvaneDevice\", 44100, 1, 44100, 1)",
            "CALL: openCaptureDevice(" + handler + ", null, \"TEST111\")",
            "CALL: processCustomCaptureData(\"TEST111\", null, 0)",
        };
        // Comparing whole vectors checks the order of the calls as well, and that no other call
        // came between them.
        EXPECT_EQ(calls, expected);
    }
}

// The lower-case and mixed-case words show that keywords are matched by exact case; SETVOXX and
// GW_STARTS show that a known keyword with letters added does not match either.
TEST_F(GeneralCommandsTest, KeywordOutsideTheTableGetsNoAnswerNoHostCallAndNoLogLine) {
    ASSERT_NO_FATAL_FAILURE(StartSim(IdentityWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    // Keywords of commands not built yet are outside the table too.
    ASSERT_TRUE(commander->Send(
        "FOOBAR x=1\rping abc\rWhoAmI\rsetvox scHandler=5 status=0\rSETVOXX scHandler=5\rGETCHANNELS scHandler=5\r"
        "MSGTOGATES text=hi\rUNMUTEALL scHandler=5\rGW_STARTS gateUID=x\r"));
    // The PING follows on the same connection, so its PONG tells that the lines before it have
    // been dealt with and the output can be examined.
    ExpectAnswer(*commander, "PING done\r", "PONG done\r\r");
    ASSERT_TRUE(Sim().Sync());
    for (const std::string& line : Sim().LinesFrom(from)) {
        // The supervision timer's pass asks for the handler list every 10 s.
        if (line.rfind("CALL: getServerConnectionHandlerList(", 0) == 0) continue;
        EXPECT_NE(line.rfind("CALL: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("LOG: ", 0), 0u) << line;
    }
}

class ExitClientTest : public E2eTest {};

TEST_F(ExitClientTest, StopsConnectionsWaitsSendsQuitWaitsAndEndsTheProcessWithStatusZero) {
    SimOptions options;
    // Handler 2 has status 0 and is missing from the stopConnection calls expected at the end;
    // statuses 4 and 2 are both stopped.
    options.world = {"world handler 1 4", "world handler 2 0", "world handler 3 2"};
    // The process ends with the plug-in's threads still alive.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    const auto sentAt = Clock::now();
    // The line after EXITCLIENT is never read: the connection thread waits, then the process ends.
    ASSERT_TRUE(commander->Send("EXITCLIENT\rPING too-late\r"));
    // Sixteen bytes are the whole line, "QUIT errorID=0 " being fifteen and the carriage return
    // one. If they do not arrive in time, the comparison shows what did.
    const auto quit = commander->ReadExactly(16, Ms(10000));
    const auto quitAt = Clock::now();
    EXPECT_EQ(testkit::Printable(quit.value_or(commander->Buffered())), "QUIT errorID=0 \\r");
    // The limit lies 100 ms under the nominal wait to allow for timing jitter; a longer wait is
    // bounded by the read's timeout alone.
    EXPECT_GE(quitAt - sentAt, Ms(1900)) << "2000 ms between stopping the connections and the QUIT line";
    EXPECT_TRUE(commander->IsClosedByPeer(Ms(10000)));
    EXPECT_EQ(testkit::Printable(commander->Buffered()), "") << "nothing after the QUIT line";

    const auto status = Sim().WaitExit(Ms(10000));
    const auto exitAt = Clock::now();
    ASSERT_TRUE(status.has_value()) << "EXITCLIENT did not end the process";
    EXPECT_EQ(*status, 0);
    // quitAt is taken after the line has been received, which can make the measured gap shorter
    // than the real one, hence the wider allowance of 200 ms.
    EXPECT_GE(exitAt - quitAt, Ms(1800)) << "2000 ms between the QUIT line and the exit";
    EXPECT_EQ(CallsOf("stopConnection", from),
              (std::vector<std::string>{"CALL: stopConnection(1, \"*** QRT ***\") = 0",
                                        "CALL: stopConnection(3, \"*** QRT ***\") = 0"}));
    EXPECT_FALSE(Sim().WaitForLine(Equals("SIM: shutdown"), Ms(0)).has_value())
        << "the process ends by itself, without the host's shutdown";
}

}  // namespace
}  // namespace norvane::e2e
