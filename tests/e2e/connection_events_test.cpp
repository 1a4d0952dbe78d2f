// Connection status events: a controlled connection prepared for unattended
// use and reported with CONNECT and SERVERINFO piece by piece; failing host
// queries remove exactly their pieces; uncontrolled connections send nothing.
#include <regex>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Expected bytes for handler 2 with own client 7 in channel 12. Spaces inside a value are written
// ^s, and the space before the final \r belongs to the line. The repeated-status test rewrites
// "scHandler=2" and "myClID=7" in this text for other connections, so both must keep this exact
// spelling.
const std::string kExampleConnect =
    "CONNECT scHandler=2 status=4 error=0 serverName=Alpha^sBase myClID=7 myChID=12 channelName=Lobby "
    "myNickname=Gate^s1 \r";
// Carries the same pieces as the CONNECT example from serverName on, but has connected= in place
// of status= and error=. It is rewritten for other handlers in the same way.
const std::string kExampleServerInfo =
    "SERVERINFO scHandler=2 connected=4 serverName=Alpha^sBase myClID=7 myChID=12 channelName=Lobby "
    "myNickname=Gate^s1 \r";

// Replaces each occurrence as plain text. The search resumes behind the inserted text, which
// matters when to contains from: for handler 2 "scHandler=2" is replaced by itself, and searching
// again from the same place would never end. from must not be empty, since an empty pattern
// matches at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Operation names of the host calls made from line index from on.
std::vector<std::string> OperationsFrom(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        // Lines without this prefix, such as the simulator's own SIM: lines, are skipped.
        if (line.rfind("CALL: ", 0) != 0) continue;
        // The prefix is 6 characters long, so the name runs from index 6 to the opening
        // parenthesis. In "CALL: getClientID(" that parenthesis is at 17, and 17 - 6 = 11
        // characters give "getClientID".
        names.push_back(line.substr(6, line.find('(') - 6));
    }
    return names;
}

class ConnectionEventsTest : public E2eTest {};

// Checks one establishment from both sides: first the bytes the Commander receives, then the host
// calls logged between the status 4 event and the next simulator event.
TEST_F(ConnectionEventsTest, AlphaBaseConnectGivesBothLinesByteForByteAndUnmutesTheOwnClient) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    std::size_t eventAt = 0;
    ASSERT_TRUE(commander->Send("GW_CONNECT gateUID=gate-1 host=alpha.example nick=Gate^s1 channel=Lobby\r"));
    // Statuses 1 to 3 send nothing: the three lines, and the own-property change
    // of the voice input switched off, are all the Commander gets.
    const std::string expected = "GW_CONNECT gateUID=gate-1 scHandler=2\r" + kExampleConnect + kExampleServerInfo +
                                 "SELFVAR scHandler=2 flag=10 oldValue=0 newValue=1 \r";
    const auto got = commander->ReadExactly(expected.size(), kAnswer);
    // If too few bytes arrive, the buffered ones are compared instead, so the failure message
    // shows what did come. Surplus bytes are caught by the quiet wait below.
    EXPECT_EQ(testkit::Printable(got.value_or(commander->Buffered())), testkit::Printable(expected));
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");

    // Leaves the index of the status 4 event line in eventAt, from which the host calls below are
    // collected.
    ASSERT_TRUE(Sim().WaitForLine(Equals("SIM: event onConnectStatusChangeEvent(2, 4, 0)"), kAnswer, 0, &eventAt));
    std::vector<std::string> established;
    for (const std::string& line : Sim().LinesFrom(eventAt + 1)) {
        // The next SIM: line ends the group, so calls made for later events do not get into the
        // order check.
        if (line.rfind("SIM: ", 0) == 0) break;
        established.push_back(line);
    }
    // The whole list is compared, so an extra, missing or moved call fails the test. The
    // connection's settings come first, then the queries that fill the two lines, then the unmute.
    // A return code is created directly before each of the three requests: the flush, the
    // unsubscribe and the unmute.
    const std::vector<std::string> order = {"setPreProcessorConfigValue",
                                            "setPreProcessorConfigValue",
                                            "setPreProcessorConfigValue",
                                            "setPreProcessorConfigValue",
                                            "setClientSelfVariableAsInt",
                                            "createReturnCode",
                                            "flushClientSelfUpdates",
                                            "createReturnCode",
                                            "requestChannelUnsubscribeAll",
                                            "getServerVariableAsString",
                                            "getClientID",
                                            "getChannelOfClient",
                                            "getChannelVariableAsString",
                                            "getClientSelfVariableAsString",
                                            "getChannelClientList",
                                            "createReturnCode",
                                            "requestUnmuteClients"};
    EXPECT_EQ(OperationsFrom(established), order);
    std::vector<std::string> settings;
    for (const std::string& line : established) {
        // The names alone do not tell the four calls apart, so their arguments are compared too,
        // in the order of the calls.
        if (line.rfind("CALL: setPreProcessorConfigValue(", 0) == 0) settings.push_back(line);
    }
    EXPECT_EQ(settings,
              (std::vector<std::string>{"CALL: setPreProcessorConfigValue(2, \"vad\", \"false\") = 0",
                                        "CALL: setPreProcessorConfigValue(2, \"denoise\", \"false\") = 0",
                                        "CALL: setPreProcessorConfigValue(2, \"agc\", \"false\") = 0",
                                        "CALL: setPreProcessorConfigValue(2, \"echo_canceling\", \"false\") = 0"}));
    // CallsOf looks at the log from the event on without stopping at the next SIM: line, so this
    // also shows that the variable was not set a second time later. Variable 10 going to 1 is the
    // change the SELFVAR line reports.
    EXPECT_EQ(CallsOf("setClientSelfVariableAsInt", eventAt),
              std::vector<std::string>{"CALL: setClientSelfVariableAsInt(2, 10, 1) = 0"});
    const std::vector<std::string> unmute = CallsOf("requestUnmuteClients", eventAt);
    ASSERT_EQ(unmute.size(), 1u);
    // Only the beginning is compared, because the rest of the return code after "PR:" is not fixed
    // by this test. The list holds just the own client, the only one in channel 12 in this world.
    EXPECT_EQ(unmute[0].rfind("CALL: requestUnmuteClients(2, [7], \"PR:", 0), 0u) << unmute[0];

    // Shut down before counting, so that the number is final.
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0) << "every host text and list read by the event is released";
}

// One host operation that fails and what must be left of the establishment: the two lines, the
// flush and the unmute.
struct FailureCase {
    const char* operation;  // "" for none
    std::string connect;    // {h} stands for the handler id
    std::string serverInfo;
    // True when flushClientSelfUpdates must be called once. The SELFVAR line is expected only
    // then.
    bool flushes;
    // True when requestUnmuteClients must be called once, false when it must not be called at all.
    bool unmutes;
};

// Runs the cases one after another against the same simulator and Commander. Each case makes its
// operation fail once, opens a connection and stops it again, so a failure left over from one case
// would show up in the next.
TEST_F(ConnectionEventsTest, EachFailingHostQueryRemovesExactlyItsPieces) {
    const std::string nameTail = " myClID=7 myChID=12 channelName=Lobby myNickname=Gate^s1 \r";
    // Failures spread along the queries. Without the client id the channel id, the channel name
    // and the unmute are gone too; without the channel id the name and the unmute are. A failed
    // channel name costs only its own piece, and a failed client list only the unmute. A failed
    // server name also takes scHandler and connected out of SERVERINFO, while CONNECT keeps its
    // first three pieces.
    const std::vector<FailureCase> cases = {
        {"", "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase" + nameTail,
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase" + nameTail, true, true},
        {"getServerVariableAsString", "CONNECT scHandler={h} status=4 error=0" + nameTail, "SERVERINFO" + nameTail,
         true, true},
        {"getClientID", "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase myNickname=Gate^s1 \r",
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase myNickname=Gate^s1 \r", true, false},
        {"getChannelOfClient",
         "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase myClID=7 myNickname=Gate^s1 \r",
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase myClID=7 myNickname=Gate^s1 \r", true, false},
        {"getChannelVariableAsString",
         "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase myClID=7 myChID=12 myNickname=Gate^s1 \r",
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase myClID=7 myChID=12 myNickname=Gate^s1 \r", true,
         true},
        {"getClientSelfVariableAsString",
         "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase myClID=7 myChID=12 channelName=Lobby \r",
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase myClID=7 myChID=12 channelName=Lobby \r", true,
         true},
        {"getChannelClientList", "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase" + nameTail,
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase" + nameTail, true, false},
        {"setClientSelfVariableAsInt", "CONNECT scHandler={h} status=4 error=0 serverName=Alpha^sBase" + nameTail,
         "SERVERINFO scHandler={h} connected=4 serverName=Alpha^sBase" + nameTail, false, true},
    };
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(*c.operation != '\0' ? c.operation : "no failure");
        // The expected texts all contain myClID=7, but each new connection would otherwise get the
        // next free client id.
        ASSERT_TRUE(Sim().Send("world next_client 7"));  // the last case's client 7 has left
        if (*c.operation != '\0') {
            ASSERT_TRUE(Sim().Send(std::string("fail ") + c.operation + " once"));
        }
        // The client id and the failure must be in force before GW_CONNECT is sent, and the log
        // index is taken only after that.
        ASSERT_TRUE(Sim().Sync());
        const std::size_t from = Sim().LineCount();
        ASSERT_TRUE(commander->Send("GW_CONNECT gateUID=g host=alpha.example nick=Gate^s1 channel=Lobby\r"));
        // Reads just the first line and leaves CONNECT and SERVERINFO for the exact read below,
        // which needs the handler id from this answer to know its length.
        const auto answer = commander->ReadUntil("\r", kAnswer);
        std::smatch parts;
        const std::string text = answer.value_or("");
        // parts points into text, so the answer has to live in a named string for as long as parts
        // is used. A missing answer becomes an empty string and fails the match here.
        ASSERT_TRUE(std::regex_match(text, parts, std::regex("GW_CONNECT gateUID=g scHandler=(\\d+)\r")))
            << testkit::Printable(text);
        const std::string h = parts[1];
        const std::string selfVar = c.flushes ? "SELFVAR scHandler=" + h + " flag=10 oldValue=0 newValue=1 \r" : "";
        const std::string expected = Replace(c.connect, "{h}", h) + Replace(c.serverInfo, "{h}", h) + selfVar;
        const auto lines = commander->ReadExactly(expected.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(lines.value_or(commander->Buffered())), testkit::Printable(expected));
        ASSERT_TRUE(Sim().Sync());
        EXPECT_EQ(testkit::Printable(commander->ExpectNothing(Ms(100))), "");
        // When setting the variable failed there is nothing to flush, so the count must be 0 and
        // not merely go unreported.
        EXPECT_EQ(CallsOf("flushClientSelfUpdates", from).size(), c.flushes ? 1u : 0u);
        EXPECT_EQ(CallsOf("requestUnmuteClients", from).size(), c.unmutes ? 1u : 0u);
        EXPECT_EQ(CallsOf("requestChannelUnsubscribeAll", from).size(), 1u) << "the steps after a failure still run";
        // Free the connection for the next case; its end is not reported.
        ExpectGateStop(*commander, std::stoi(h), "GW_STOP scHandler=" + h + " gateUID=g\r",
                       "GW_STOP gateUID=g scHandler=-1\r");
        ASSERT_TRUE(Sim().Sync());
    }
    // Covers the failure paths as well: a query that fails must not leave texts or lists from the
    // other queries unreleased.
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

// A server name too long for the 1024-byte event line is cut so that the
// own client's pieces after it still reach the Commander.
TEST_F(ConnectionEventsTest, OverlongServerNameIsCutAndThePiecesAfterItStillFit) {
    std::vector<std::string> world = AlphaWorld();
    // With the whole name the CONNECT line would take 48 + 990 + 58 = 1096 bytes: the text before
    // the name, the name, and the pieces after it.
    world.push_back("world server_name " + std::string(990, 'x'));
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_TRUE(commander->Send("GW_CONNECT gateUID=g host=alpha.example nick=Gate^s1 channel=Lobby\r"));
    const std::string tail = " myClID=7 myChID=12 channelName=Lobby myNickname=Gate^s1 \r";
    // Each line fills its 1023 bytes: the name gets what the other pieces leave.
    const std::string connect = "CONNECT scHandler=2 status=4 error=0 serverName=" + std::string(917, 'x') + tail;
    // The text before the name is 46 bytes long here and 48 in CONNECT, so two more bytes of the
    // name fit: 46 + 919 + 58 = 1023 against 48 + 917 + 58 = 1023.
    const std::string serverInfo = "SERVERINFO scHandler=2 connected=4 serverName=" + std::string(919, 'x') + tail;
    ASSERT_EQ(connect.size(), 1023u);
    ASSERT_EQ(serverInfo.size(), 1023u);
    // Reading stops after SERVERINFO, so whatever follows it is not compared in this test.
    const std::string expected = "GW_CONNECT gateUID=g scHandler=2\r" + connect + serverInfo;
    const auto got = commander->ReadExactly(expected.size(), kAnswer);
    EXPECT_EQ(testkit::Printable(got.value_or(commander->Buffered())), testkit::Printable(expected));
}

// Opens two connections in one world. Bob talks in channel 12 during the first and is quiet during
// the second; client 10 talks in channel 1 throughout, so the second unmute also shows that other
// channels do not count.
TEST_F(ConnectionEventsTest, TalkingClientInTheOwnChannelPreventsTheUnmuteAndQuietOnesAreAllUnmuted) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world client 8 BobUID= Bob 12 1");
    world.push_back("world client 9 EveUID= Eve 12 0");
    world.push_back("world client 10 OutUID= Out 1 1");  // talking, but in another channel
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    std::size_t from = Sim().LineCount();
    const int first = OpenControlledConnection(*commander, "talk");
    // The id is needed for the stop lines below, so the test ends here if no connection was
    // opened.
    ASSERT_GT(first, 0);
    EXPECT_TRUE(CallsOf("requestUnmuteClients", from).empty()) << "Bob talks";
    ExpectGateStop(*commander, first, "GW_STOP scHandler=" + std::to_string(first) + " gateUID=talk\r",
                   "GW_STOP gateUID=talk scHandler=-1\r");

    ASSERT_TRUE(Sim().Send("world talking 8 0"));
    // Gives the second connection own client 7 again, which the list expected below relies on.
    ASSERT_TRUE(Sim().Send("world next_client 7"));
    ASSERT_TRUE(Sim().Sync());
    // Taken again so that calls made for the first connection are not counted for the second.
    from = Sim().LineCount();
    const int second = OpenControlledConnection(*commander, "quiet");
    ASSERT_GT(second, 0);
    const std::vector<std::string> unmute = CallsOf("requestUnmuteClients", from);
    ASSERT_EQ(unmute.size(), 1u);
    // The compared text runs past the closing bracket, so the list must be exactly these three
    // clients: the own one, Bob and Eve. The return code behind it is left open.
    EXPECT_EQ(unmute[0].rfind("CALL: requestUnmuteClients(" + std::to_string(second) + ", [7, 8, 9], ", 0), 0u)
        << unmute[0];
}

TEST_F(ConnectionEventsTest, StatusChangesOfAControlledConnectionAfterItCameUp) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // The event lines below name handler 2 literally, so the connection must have got that id.
    ASSERT_EQ(OpenControlledConnection(*commander, "g"), 2);
    for (const char* status : {"1", "2", "3"}) {
        ASSERT_TRUE(Sim().Send(std::string("event connect_status 2 ") + status));
    }
    // Waits until the simulator has dealt with the events; otherwise the quiet time could pass
    // before they had any effect.
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "") << "statuses 1 to 3 send nothing";
    ASSERT_TRUE(Sim().Send("event connect_status 2 0 5"));
    ASSERT_TRUE(Sim().Sync());
    const std::string ended = "CONNECT scHandler=2 status=0 error=5 \r";
    EXPECT_EQ(testkit::Printable(commander->ReadExactly(ended.size(), kAnswer).value_or(commander->Buffered())),
              testkit::Printable(ended));
    // An error number above 2147483647 is written as a signed 32-bit number.
    ASSERT_TRUE(Sim().Send("event connect_status 2 0 4294967295"));
    ASSERT_TRUE(Sim().Sync());
    // 4294967295 is 2^32 - 1, which is -1 in signed 32 bits. The connection was already down at
    // this point, so a second status 0 is still reported, unlike a second status 4.
    const std::string negative = "CONNECT scHandler=2 status=0 error=-1 \r";
    EXPECT_EQ(testkit::Printable(commander->ReadExactly(negative.size(), kAnswer).value_or(commander->Buffered())),
              testkit::Printable(negative));
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");
}

// The host may report status 4 again, with no status 0 between, also while
// GW_CONNECT is still taking the connection under control (it comes at
// once here): the Commander hears of the establishment once and the host's
// settings are changed once. After a status 0 the next status 4 is new.
TEST_F(ConnectionEventsTest, ARepeatedStatus4ReportsTheEstablishmentOnce) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world connect_delay 0");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // The lines that came, the SELFVAR of the input switched off left out.
    const auto linesSoFar = [&] {
        std::vector<std::string> lines;
        std::string rest = commander->TakeBuffered() + commander->ExpectNothing(kQuiet);
        // Cuts off one line at a time, keeping its \r, until no complete line is left.
        for (std::size_t end = rest.find('\r'); end != std::string::npos; end = rest.find('\r')) {
            if (rest.rfind("SELFVAR ", 0) != 0) lines.push_back(testkit::Printable(rest.substr(0, end + 1)));
            rest.erase(0, end + 1);
        }
        // An unfinished line is kept as an entry of its own, so stray bytes make the comparison
        // fail instead of vanishing.
        if (!rest.empty()) lines.push_back(testkit::Printable(rest));
        return lines;
    };
    // How often each setting was changed on handler h since line index from.
    const auto settingsChanged = [&](int h, std::size_t from) {
        std::vector<std::size_t> counts;
        for (const char* operation :
             {"setPreProcessorConfigValue", "setClientSelfVariableAsInt", "flushClientSelfUpdates",
              "requestChannelUnsubscribeAll", "requestUnmuteClients"}) {
            std::size_t n = 0;
            for (const std::string& call : CallsOf(operation, from)) {
                // The comma after the id ends the number, so handler 2 would not also match
                // handler 20. Calls for the other connections, which all stay open, are left out.
                n += call.rfind("CALL: " + std::string(operation) + "(" + std::to_string(h) + ",", 0) == 0 ? 1 : 0;
            }
            counts.push_back(n);
        }
        return counts;
    };
    // In the order of the operations above: four preprocessor settings, then one call of each of
    // the others.
    const std::vector<std::size_t> once = {4, 1, 1, 1, 1};
    // Each connect's own client has the next id, from 7; so has a reconnect.
    const auto established = [](int h, int client) {
        // Handler 3 with client 8, for example, turns the example into "scHandler=3" and
        // "myClID=8" and leaves the other pieces alone.
        const auto line = [&](const std::string& example) {
            return testkit::Printable(Replace(Replace(example, "scHandler=2", "scHandler=" + std::to_string(h)),
                                              "myClID=7", "myClID=" + std::to_string(client)));
        };
        return std::vector<std::string>{line(kExampleConnect), line(kExampleServerInfo)};
    };
    // Ten connections are opened and none is stopped, so the handler ids run from 2 to 11 and the
    // own client ids from 7 to 16. Each round gives the repeated events another chance to meet the
    // set-up at a different moment.
    for (int h = 2; h < 12; ++h) {
        SCOPED_TRACE("handler " + std::to_string(h));
        const std::size_t from = Sim().LineCount();
        const std::string answer = "GW_CONNECT gateUID=g scHandler=" + std::to_string(h) + "\r";
        ASSERT_TRUE(commander->Send("GW_CONNECT gateUID=g host=alpha.example nick=Gate^s1 channel=Lobby\r"));
        // The answer is read before the events are sent, as they name the handler and would miss
        // it if it had another id.
        ASSERT_EQ(testkit::Printable(commander->ReadExactly(answer.size(), kAnswer).value_or(commander->Buffered())),
                  testkit::Printable(answer));
        // Repeated from host threads of their own as the set-up ends, and once more after it.
        ASSERT_TRUE(Sim().Send("event connect_status_burst 4 25 " + std::to_string(h) + " 4"));
        ASSERT_TRUE(Sim().Send("event connect_status " + std::to_string(h) + " 4"));
        ASSERT_TRUE(Sim().Sync());
        // Handler 2 has client 7 and handler 11 has client 16, hence h + 5. One pair of lines is
        // expected, however many status 4 events came.
        EXPECT_EQ(linesSoFar(), established(h, h + 5));
        EXPECT_EQ(settingsChanged(h, from), once);
    }

    // A new index, so that only calls made after the reconnect are counted.
    std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("event connect_status 2 0"));
    ASSERT_TRUE(Sim().Send("event connect_status 2 4"));
    // The repeat after the reconnect must again add neither lines nor calls.
    ASSERT_TRUE(Sim().Send("event connect_status 2 4"));
    ASSERT_TRUE(Sim().Sync());
    // linesSoFar returns printable text, in which the carriage return appears as a backslash and
    // an r, so the backslash is escaped here.
    std::vector<std::string> expected = {"CONNECT scHandler=2 status=0 error=0 \\r"};
    // The ten rounds used client ids 7 to 16, so the reconnect gets 17, while the handler keeps
    // its id 2.
    for (const std::string& line : established(2, 17)) expected.push_back(line);
    EXPECT_EQ(linesSoFar(), expected);
    // The settings are applied once more, since handler 2 stayed under control while it was down.
    EXPECT_EQ(settingsChanged(2, from), once);
}

// Handler 5 comes from the simulated world and is never opened with GW_CONNECT, so it is not under
// the Commander's control.
TEST_F(ConnectionEventsTest, UncontrolledConnectionIsTrackedButChangesNothingAndSendsNothing) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 5 1 30");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // Taken after the Commander has connected, so host calls made before that are not counted.
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("event connect_status 5 4"));
    // The end of the connection, with an error number, must stay silent too.
    ASSERT_TRUE(Sim().Send("event connect_status 5 0 7"));
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");
    // The list covers both events. The two queries belong to status 4, so status 0 makes no host
    // call at all.
    EXPECT_EQ(OperationsFrom(Sim().LinesFrom(from)), (std::vector<std::string>{"getClientID", "getChannelOfClient"}))
        << "status 4 only learns the own client and channel; no setting is changed";
}

}  // namespace
}  // namespace norvane::e2e
