// The server connection commands: GW_CONNECT by address and by bookmark,
// refused connects, handler ids without a slot, and GW_STOP.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

class ConnectionCommandsTest : public E2eTest {
protected:
    // Reads one answer line; what came instead when none did.
    std::string ReadLine(CommanderClient& commander) {
        const auto line = commander.ReadUntil("\r", kAnswer);
        return line ? *line : commander.TakeBuffered();
    }
    // Sends a GW_CONNECT that succeeds and takes the event lines of the
    // established connection; returns its answer line.
    std::string Connect(CommanderClient& commander, const std::string& send) {
        const std::size_t from = Sim().LineCount();
        EXPECT_TRUE(commander.Send(send));
        const std::string answer = ReadLine(commander);
        const std::size_t at = answer.find(" scHandler=");
        if (at == std::string::npos) return answer;
        const std::string handler = answer.substr(at + 11, answer.size() - at - 12);
        EXPECT_TRUE(
            Sim().WaitForLine(Equals("SIM: event onConnectStatusChangeEvent(" + handler + ", 4, 0)"), kAnswer, from));
        EXPECT_TRUE(Sim().Sync());
        for (const char* keyword : {"CONNECT scHandler=", "SERVERINFO scHandler=", "SELFVAR scHandler="}) {
            const std::string line = ReadLine(commander);
            EXPECT_EQ(line.rfind(keyword + handler + " ", 0), 0u) << testkit::Printable(line);
        }
        return answer;
    }
};

TEST_F(ConnectionCommandsTest, ConnectByAddressPassesTheUnescapedKeysAndEchoesTheGateUidAsReceived) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 1 0");  // a disconnected tab: its server variables are refreshed first
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    // The channel arrives as Latin-1 (0xE4) and reaches the host as UTF-8 (C3 A4).
    // The simulator shows passwords by length only: unescaped, each is 3 bytes.
    EXPECT_EQ(testkit::Printable(Connect(
                  *commander,
                  "GW_CONNECT gateUID=a/b^sc type=address host=alpha.example:9987 nick=Gate^s1 channel=Lobby^c\xE4 "
                  "servPass=s^sp chanPass=c^gp SndIn=Mic SndOut=Spk ident=id^p1\r")),
              "GW_CONNECT gateUID=a/b^sc scHandler=2\\r");
    ASSERT_TRUE(Sim().Sync());
    std::vector<std::string> calls;
    for (const std::string& line : Sim().LinesFrom(from)) {
        if (line.rfind("CALL: ", 0) == 0) calls.push_back(line);
        if (line.rfind("CALL: guiConnect(", 0) == 0) break;
    }
    const std::vector<std::string> expected = {
        "CALL: getServerConnectionHandlerList() = 0 -> [1]",
        "CALL: getConnectionStatus(1) = 0 -> 0",
        "CALL: requestServerVariables(1) = 0",
        "CALL: guiConnect(2, \"GATEWAY-TAB\", \"alpha.example:9987\", <secret 3 bytes>, \"Gate 1\", \"Lobby/\xC3\xA4\", "
        "<secret 3 bytes>, "
        "\"Mic\", \"Spk\", \"\", \"\", \"id|1\", \"\", \"Norvane\") = 0 -> 2",
    };
    EXPECT_EQ(calls, expected);
}

// A channel path that is valid UTF-8 reaches the host as it was sent; one
// that is not is taken as Latin-1. Both name the same channel here.
TEST_F(ConnectionCommandsTest, ConnectPassesAUtf8ChannelPathAsItIsAndALatin1OneAsUtf8) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world channel 14 0 B\xC3\xBCro");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const struct {
        const char* sent;
        const char* host;
    } cases[] = {
        {"B\xC3\xBCro", "B\xC3\xBCro"},
        {"B\xFCro", "B\xC3\xBCro"},
        {"Lobby^cB\xC3\xBCro", "Lobby/B\xC3\xBCro"},
        {"\xC3\xBC\xFC", "\xC3\x83\xC2\xBC\xC3\xBC"},  // not all UTF-8: every byte Latin-1
    };
    int handler = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(testkit::Printable(c.sent));
        const std::size_t from = Sim().LineCount();
        EXPECT_EQ(Connect(*commander,
                          std::string("GW_CONNECT gateUID=g host=alpha.example nick=N channel=") + c.sent + "\r"),
                  "GW_CONNECT gateUID=g scHandler=" + std::to_string(handler) + "\r");
        const std::vector<std::string> calls = CallsOf("guiConnect", from);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0],
                  "CALL: guiConnect(2, \"GATEWAY-TAB\", \"alpha.example\", \"\", \"N\", \"" + std::string(c.host) +
                      "\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"Norvane\") = 0 -> " + std::to_string(handler));
        ++handler;
    }
}

TEST_F(ConnectionCommandsTest, ConnectRefreshesTheFirstDisconnectedTabOnly) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 1 4");  // established: passed over
    world.push_back("world handler 3 0");  // the first disconnected tab
    world.push_back("world handler 4 0");  // disconnected too, but after it
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    EXPECT_EQ(testkit::Printable(Connect(*commander, "GW_CONNECT gateUID=g host=alpha.example nick=N\r")),
              "GW_CONNECT gateUID=g scHandler=5\\r");  // the next id after the world's
    std::vector<std::string> calls;
    for (const std::string& line : Sim().LinesFrom(from)) {
        if (line.rfind("CALL: guiConnect(", 0) == 0) break;
        if (line.rfind("CALL: ", 0) == 0) calls.push_back(line);
    }
    const std::vector<std::string> expected = {
        "CALL: getServerConnectionHandlerList() = 0 -> [1, 3, 4]",
        "CALL: getConnectionStatus(1) = 0 -> 4",
        "CALL: getConnectionStatus(3) = 0 -> 0",
        "CALL: requestServerVariables(3) = 0",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(CallsOf("requestServerVariables", from), std::vector<std::string>{"CALL: requestServerVariables(3) = 0"});
}

TEST_F(ConnectionCommandsTest, ConnectByBookmarkNeedsTypeBookmarkAndAnIdLongerThanThreeBytes) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world bookmark 0b5c1f3e-1111 \"Alpha Base\" \"Gate 1\" Lobby");
    world.push_back("world bookmark b4id \"Alpha Base\" \"Gate 4\" Lobby");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);

    std::size_t from = Sim().LineCount();
    EXPECT_EQ(testkit::Printable(
                  Connect(*commander, "GW_CONNECT gateUID=bm type=bookmark bookUID=0b5c1f3e-1111 host=unused\r")),
              "GW_CONNECT gateUID=bm scHandler=2\\r");
    EXPECT_EQ(CallsOf("guiConnectBookmark", from),
              std::vector<std::string>{"CALL: guiConnectBookmark(2, \"0b5c1f3e-1111\") = 0 -> 2"});
    EXPECT_TRUE(CallsOf("guiConnect", from).empty());
    // The shortest id taken as a bookmark's: four bytes.
    from = Sim().LineCount();
    EXPECT_EQ(testkit::Printable(Connect(*commander, "GW_CONNECT gateUID=b4 type=bookmark bookUID=b4id host=unused\r")),
              "GW_CONNECT gateUID=b4 scHandler=3\\r");
    EXPECT_EQ(CallsOf("guiConnectBookmark", from),
              std::vector<std::string>{"CALL: guiConnectBookmark(2, \"b4id\") = 0 -> 3"});
    EXPECT_TRUE(CallsOf("guiConnect", from).empty());

    // A bookmark id of three bytes, or another type, connects by address.
    for (const std::string& keys :
         {std::string("type=bookmark bookUID=abc"), std::string("type=Bookmark bookUID=0b5c1f3e-1111")}) {
        SCOPED_TRACE(keys);
        from = Sim().LineCount();
        const std::string answer = Connect(*commander, "GW_CONNECT gateUID=ad " + keys + " host=h.example nick=N\r");
        EXPECT_EQ(answer.rfind("GW_CONNECT gateUID=ad scHandler=", 0), 0u) << testkit::Printable(answer);
        EXPECT_TRUE(CallsOf("guiConnectBookmark", from).empty());
        ASSERT_EQ(CallsOf("guiConnect", from).size(), 1u);
        EXPECT_EQ(CallsOf("guiConnect", from)[0].rfind(
                      "CALL: guiConnect(2, \"GATEWAY-TAB\", \"h.example\", \"\", \"N\", ", 0),
                  0u)
            << CallsOf("guiConnect", from)[0];
    }
}

TEST_F(ConnectionCommandsTest, RefusedConnectAnswersGwErrorWithTheGateUidAsReceived) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_TRUE(Sim().Send("fail guiConnect once 0x604"));
    ASSERT_TRUE(Sim().Sync());
    ExpectAnswer(*commander, "GW_CONNECT gateUID=g^s1/x host=alpha.example nick=N\r",
                 "GW_ERROR gateUID=g^s1/x errorCode=1\r");
    // A bookmark the host does not know: the same failure line.
    ExpectAnswer(*commander, "GW_CONNECT gateUID=g2 type=bookmark bookUID=no-such-bookmark\r",
                 "GW_ERROR gateUID=g2 errorCode=1\r");
    // The refusals changed nothing: the next connect succeeds on the next handler.
    EXPECT_EQ(testkit::Printable(Connect(*commander, "GW_CONNECT gateUID=g3 host=alpha.example nick=N\r")),
              "GW_CONNECT gateUID=g3 scHandler=2\\r");
}

TEST_F(ConnectionCommandsTest, NewHandlerWithoutSlotIsStoppedAndTheCommanderHearsOnlyTheFailure) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world next_handler 200");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(commander->Send("GW_CONNECT gateUID=g200 host=alpha.example nick=N\r"));
    EXPECT_EQ(testkit::Printable(ReadLine(*commander)), "GW_ERROR gateUID=g200 errorCode=1\\r");
    EXPECT_TRUE(Sim().Sync());
    EXPECT_EQ(CallsOf("stopConnection", from),
              std::vector<std::string>{"CALL: stopConnection(200, \"*** Norvane Commander / QRT ***\") = 0"});
    // Whatever the host reports for that connection, the Commander is not told.
    ASSERT_TRUE(Sim().Send("event connect_status 200 4"));
    ASSERT_TRUE(Sim().Send("event connect_status 200 0 3"));
    EXPECT_TRUE(Sim().Sync());
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");
    ExpectAnswer(*commander, "PING alive\r", "PONG alive\r\r");
}

TEST_F(ConnectionCommandsTest, GateStopClosesTheConnectionFreesItAndEchoesTheGateUidEscaped) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 4 0");  // a tab that is disconnected
    world.push_back("world handler 5 4");  // established, never taken under control
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const int handler = OpenControlledConnection(*commander, "a/b");
    ASSERT_EQ(handler, 6);  // 2 to 5 are taken by the world's handlers

    std::size_t from = Sim().LineCount();
    // Sent escaped or not, the gate UID comes back escaped.
    ExpectGateStop(*commander, 6, "GW_STOP scHandler=6 gateUID=a^cb\r", "GW_STOP gateUID=a^cb scHandler=-1\r");
    EXPECT_EQ(CallsOf("stopConnection", from),
              std::vector<std::string>{"CALL: stopConnection(6, \"*** Norvane Commander / QRT ***\") = 0"});
    // Freed: the host's later reports of that connection reach no one.
    ASSERT_TRUE(Sim().Send("event connect_status 6 0 9"));
    EXPECT_TRUE(Sim().Sync());
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");

    // Status 0: no host call, still freed and answered. No control needed either.
    from = Sim().LineCount();
    ExpectAnswer(*commander, "GW_STOP scHandler=4 gateUID=x=y\r", "GW_STOP gateUID=x^gy scHandler=-1\r");
    EXPECT_TRUE(CallsOf("stopConnection", from).empty());
    ExpectAnswer(*commander, "GW_STOP scHandler=5 gateUID=u\r", "GW_STOP gateUID=u scHandler=-1\r");
    EXPECT_EQ(CallsOf("stopConnection", from),
              std::vector<std::string>{"CALL: stopConnection(5, \"*** Norvane Commander / QRT ***\") = 0"});

    // Silently nothing: handler 0, no gate UID, or a status the host cannot tell.
    from = Sim().LineCount();
    ExpectNoAnswer(*commander, "GW_STOP scHandler=0 gateUID=x\r");
    ExpectNoAnswer(*commander, "GW_STOP scHandler=4\r");
    ExpectNoAnswer(*commander, "GW_STOP scHandler=4 gateUID=\r");
    ExpectNoAnswer(*commander, "GW_STOP scHandler=99 gateUID=x\r");
    EXPECT_TRUE(CallsOf("stopConnection", from).empty());
}

}  // namespace
}  // namespace norvane::e2e
