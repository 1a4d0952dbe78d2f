// The controller link as a Commander meets it: greeting, refusal of a second
// Commander, chat-tab news, leaving and coming back, the port setting and
// where the link listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "e2e_fixture.h"
#include "testkit/ports.h"

namespace norvane::e2e {
namespace {

// These are whole output lines of the simulator, prefix included, and are compared for equality,
// so a change of wording in the plug-in must be repeated here.
const std::string kConnectedChat = "CHAT: *** CONNECTED to Norvane Commander ***";
const std::string kDisconnectedChat = "CHAT: *** DISCONNECTED from Norvane Commander ***";

// Counts lines equal to the given one; a line that merely contains the text is not counted.
std::size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class LinkConnectionTest : public E2eTest {};

TEST_F(LinkConnectionTest, NewCommanderGetsExactlyTheNineGreetingBytesAndTheChatTabSaysConnected) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Connects with the bare client, so that the greeting is still unread and its bytes can be
    // checked one by one here.
    auto commander = CommanderClient::Connect(Sim().Port(), kAnswer);
    ASSERT_TRUE(commander);
    const auto greeting = commander->ReadExactly(9, kAnswer);
    ASSERT_TRUE(greeting.has_value()) << testkit::Printable(commander->Buffered());
    // The length is passed because the last byte is NUL: built from the pointer alone, the string
    // would end after the carriage return and have eight bytes. The bytes spell <HELLO>, carriage
    // return, NUL.
    EXPECT_EQ(*greeting, std::string("\x3C\x48\x45\x4C\x4C\x4F\x3E\x0D\x00", 9));
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "") << "nothing follows the greeting";
    EXPECT_TRUE(Sim().WaitForLine(Equals(kConnectedChat), kAnswer).has_value());
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountLines(Sim().Lines(), kDisconnectedChat), 0u);
}

TEST_F(LinkConnectionTest, SecondCommanderGetsTheFifteenRefusalBytesWhileTheFirstCarriesOn) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto first = ConnectCommander();
    ASSERT_TRUE(first);
    // Two attempts show that a refusal changes nothing for the next one: the second is refused in
    // the same way, and the first Commander is still answered after each.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE("refused connection " + std::to_string(attempt + 1));
        auto second = CommanderClient::Connect(Sim().Port(), kAnswer);
        ASSERT_TRUE(second);
        const auto refusal = second->ReadExactly(15, kAnswer);
        // "QUIT errorID=88" is exactly fifteen characters; anything sent after it would show up in
        // the buffer once the peer has closed.
        EXPECT_EQ(refusal.value_or(testkit::Printable(second->Buffered())), "QUIT errorID=88");
        EXPECT_TRUE(second->IsClosedByPeer(kAnswer)) << "the refused connection is closed";
        EXPECT_EQ(testkit::Printable(second->Buffered()), "") << "no carriage return, no NUL, nothing else";
        ExpectAnswer(*first, "PING still-here\r", "PONG still-here\r\r");
    }
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountLines(Sim().Lines(), kConnectedChat), 1u) << "a refused connection is no Commander";
}

TEST_F(LinkConnectionTest, CommanderThatLeavesAndComesBackIsGreetedAgainWithoutDisconnectedInBetween) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    {
        // The inner block ends the first Commander's life, and with it its connection, before the
        // replacement connects.
        auto first = ConnectCommander();
        ASSERT_TRUE(first);
        ExpectAnswer(*first, "PING one\r", "PONG one\r\r");
    }
    auto second = ConnectReplacementCommander();
    ASSERT_TRUE(second);
    ExpectAnswer(*second, "PING two\r", "PONG two\r\r");
    std::size_t at = 0;
    // The index of the first match is kept so that the next search starts behind it; otherwise the
    // same CONNECTED line would be found twice.
    ASSERT_TRUE(Sim().WaitForLine(Equals(kConnectedChat), kAnswer, 0, &at));
    ASSERT_TRUE(Sim().WaitForLine(Equals(kConnectedChat), kAnswer, at + 1).has_value()) << "a second CONNECTED";
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountLines(Sim().Lines(), kDisconnectedChat), 0u) << "while the plug-in runs";

    EXPECT_EQ(ShutDown(), 0);
    const std::vector<std::string> lines = Sim().Lines();
    EXPECT_EQ(CountLines(lines, kConnectedChat), 2u);
    EXPECT_EQ(CountLines(lines, kDisconnectedChat), 1u) << "once, when the connection thread ends at shutdown";
    // A missing shutdown line would give the end position and fail the comparison; that the
    // DISCONNECTED line exists is settled by the count above.
    const auto shutdownAt = std::find(lines.begin(), lines.end(), "SIM: shutdown");
    const auto disconnectedAt = std::find(lines.begin(), lines.end(), kDisconnectedChat);
    EXPECT_LT(shutdownAt, disconnectedAt);
}

TEST_F(LinkConnectionTest, CommanderThatComesBackAtOnceIsNeverRefused) {
    // Closing and connecting again straight away: the old connection has
    // ended (its FIN came first), so the new one must not hear the refusal.
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Whether the old connection's end is noticed before the new one is accepted is a matter of
    // timing, so a single round could pass by luck. Each round's Commander is destroyed at the end
    // of the loop body, right before the next connects.
    constexpr int kRounds = 40;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto commander = CommanderClient::Connect(Sim().Port(), kAnswer);
        ASSERT_TRUE(commander);
        // A refused round also gets bytes here, the start of "QUIT errorID=88", so it is counted
        // instead of ending the test, and the final message can tell how many there were.
        const auto greeting = commander->ReadExactly(kGreeting.size(), kAnswer);
        ASSERT_TRUE(greeting.has_value()) << "round " << round;
        if (*greeting != kGreeting) ++refused;
    }
    EXPECT_EQ(refused, 0) << "of " << kRounds << " Commanders that came back at once were refused";
}

TEST_F(LinkConnectionTest, PortAlreadyInUseIsReportedInTheChatTabAndThePluginStaysLoaded) {
    // Occupies a port for the plug-in to collide with. The address leaves the port at 0, so the
    // system picks a free one and getsockname reads it back; the socket stays open to the end of
    // the test, or the port would become free.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);

    SimOptions options;
    options.fixedPort = ntohs(address.sin_port);
    // The link cannot listen in this test, so a start that waited for its listener would not
    // succeed.
    options.waitForListener = false;
    options.world = {"world handler 3 4"};
    wholeShutdown_ = true;
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    EXPECT_TRUE(Sim().WaitForLine(Equals("CHAT: *BIND* Gateway-Socket failed!!!"), kAnswer).has_value());
    // Still loaded: events are delivered and the shutdown runs as usual.
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("event connect_status 3 4"));
    EXPECT_TRUE(Sim().Sync());
    EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: event onConnectStatusChangeEvent(3, 4, 0)"), kAnswer, from));
    EXPECT_EQ(ShutDown(), 0);
    // The connection from the world is still stopped at shutdown, although the link never came up.
    EXPECT_EQ(CallsOf("stopConnection"), std::vector<std::string>{"CALL: stopConnection(3, \"*** QRT ***\") = 0"});
    EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: shutdown returned"), Ms(0)).has_value());
    EXPECT_EQ(CountLines(Sim().Lines(), kDisconnectedChat), 0u) << "no connection thread ever served a Commander";
    ::close(fd);
}

TEST_F(LinkConnectionTest, RestartedPluginGetsItsPortBackRightAfterACommanderSession) {
    // Shutdown closes the Commander's connection first, which leaves it in
    // TIME_WAIT on the link port; the next start must still listen there.
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Read before the shutdown, because the second StartSim has to be given the number of the
    // first run.
    const int port = Sim().Port();
    {
        auto commander = ConnectCommander();
        ASSERT_TRUE(commander);
        ExpectAnswer(*commander, "PING first-run\r", "PONG first-run\r\r");
        // The Commander is still connected at this point, so the plug-in's side closes first. If
        // the Commander left before, TIME_WAIT would fall on its side and the link port would not
        // be put to the test.
        ASSERT_EQ(ShutDown(), 0);
        EXPECT_TRUE(commander->IsClosedByPeer(kAnswer));
    }
    SimOptions options;
    options.fixedPort = port;
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ExpectAnswer(*commander, "PING second-run\r", "PONG second-run\r\r");
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountLines(Sim().Lines(), "CHAT: *BIND* Gateway-Socket failed!!!"), 0u);
    EXPECT_EQ(ShutDown(), 0);
}

// Returns the text between " PORT=" and " ClientPath=" and not a number, so that zeros or blanks
// taken over from the file would be noticed. A line without both marks gives a text that equals no
// port and shows the line. The check on Send is not fatal because fatal ones need a function
// returning void.
std::string WhoamiPort(CommanderClient& commander) {
    EXPECT_TRUE(commander.Send("WHOAMI\r"));
    const std::string line = commander.ReadUntil("\r", kAnswer).value_or("");
    const std::size_t at = line.find(" PORT=");
    const std::size_t end = line.find(" ClientPath=");
    if (at == std::string::npos || end == std::string::npos) return "no port in " + testkit::Printable(line);
    return line.substr(at + 6, end - at - 6);
}

TEST_F(LinkConnectionTest, APortWithBlanksAndZerosInFrontIsThatPortAndWhoamiSaysItsNumber) {
    SimOptions options;
    // With port 26500 the file would hold a blank, a tab, 000026500 and another blank, and WHOAMI
    // must still say 26500.
    options.portText = " \t0000{port} ";
    ASSERT_NO_FATAL_FAILURE(StartSim(options));  // waits until it listens on the port itself
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    EXPECT_EQ(WhoamiPort(*commander), std::to_string(Sim().Port()));
    ASSERT_TRUE(Sim().Sync());
    for (const std::string& line : Sim().Lines()) EXPECT_EQ(line.find("*PORT*"), std::string::npos) << line;
}

// The file as an editor may leave it: a byte-order mark, UTF-16, names in
// another case. The link listens on the file's port (the start waits for it).
TEST_F(LinkConnectionTest, TheFilesPortIsReadInEveryEncodingAndCase) {
    // Puts the byte-order mark in front and widens each character with a zero byte, which is right
    // for ASCII text only: "=" becomes 3D 00 in little endian and 00 3D in big endian. The braces
    // build a string of two characters, so the NUL is kept.
    const auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    // Each case turns the settings text into the bytes of the file. The lower-case one writes its
    // own section and key names and keeps everything behind the first equals sign, the port
    // included.
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> bytes;
    } cases[] = {
        {"UTF-8 with mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
        {"UTF-16 LE", [&](const std::string& text) { return utf16(text, false); }},
        {"UTF-16 BE", [&](const std::string& text) { return utf16(text, true); }},
        {"names in lower case",
         [](const std::string& text) { return "[linksettings]\r\nport=" + text.substr(text.find('=') + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.settingsBytes = c.bytes;
        ASSERT_NO_FATAL_FAILURE(StartSim(options));
        auto commander = ConnectCommander();
        ASSERT_TRUE(commander);
        EXPECT_EQ(WhoamiPort(*commander), std::to_string(Sim().Port()));
        EXPECT_EQ(ShutDown(), 0);
    }
}

// A value that is no port: the link listens on 26001 and says so once, in
// the chat tab and in the log, naming the file and the value.
TEST_F(LinkConnectionTest, AValueThatIsNoPortGivesPort26001AndOneNotice) {
    // 0 and 65536 lie just outside the range. 682061 is there for its low 16 bits: 682061 minus 10
    // times 65536 is 26701, a valid port, so a value cut to 16 bits would go unnoticed. The last
    // value shows that a number followed by other text is no number.
    const char* values[] = {"0", "65536", "99999999999", "", "682061", "http", "26701 ; comment"};
    for (const char* value : values) {
        SCOPED_TRACE(std::string("PORT=") + value);
        SimOptions options;
        options.portText = value;
        options.fixedPort = 26001;  // held against the kit's other simulators
        options.waitForListener = false;
        ASSERT_NO_FATAL_FAILURE(StartSim(options));
        // Polls for up to 500 times 20 ms, about ten seconds, and gives up early when the plug-in
        // reports that it could not bind.
        for (int i = 0; i < 500 && !testkit::ListensOnLoopback(Sim().Pid(), 26001); ++i) {
            if (Sim().WaitForLine(StartsWith("CHAT: *BIND*"), Ms(0))) {
                GTEST_SKIP() << "port 26001 is taken on this machine by another program";
            }
            usleep(20000);
        }
        ASSERT_TRUE(testkit::ListensOnLoopback(Sim().Pid(), 26001));
        // Wine's server holds the sockets of every Windows program it runs:
        // another run's simulator under wine on 26001 looks like ours until
        // ours says it could not bind.
        auto commander = CommanderClient::Connect(26001, kAnswer);
        ASSERT_TRUE(commander);
        // A read that timed out holds no value and also differs from the greeting, so silence and
        // wrong bytes both come here.
        if (commander->ReadExactly(9, kAnswer) != std::string("<HELLO>\r\0", 9)) {
            if (Sim().WaitForLine(StartsWith("CHAT: *BIND*"), Ms(0))) {
                GTEST_SKIP() << "port 26001 is taken on this machine by another program";
            }
            FAIL() << "no greeting on 26001: " << testkit::Printable(commander->Buffered());
        }
        EXPECT_EQ(WhoamiPort(*commander), "26001");
        ASSERT_TRUE(Sim().Sync());
        // The notice is head, directory and tail in a row. The directory differs from run to run,
        // so the fixed ends are checked separately.
        const std::string head = std::string("*PORT* The link port \"") + value + "\" in ";
        const std::string tail = "Norvane[LINK].ini is not a number from 1 to 65535; the link listens on 26001";
        std::vector<std::string> notices;
        for (const std::string& line : Sim().Lines()) {
            if (line.find("*PORT*") != std::string::npos) notices.push_back(line);
        }
        ASSERT_EQ(notices.size(), 2u) << "once in the chat tab, once in the log";
        EXPECT_EQ(notices[0].rfind("CHAT: " + head, 0), 0u) << notices[0];
        EXPECT_EQ(notices[1].rfind("LOG: 2 Norvane[LINK] 100 " + head, 0), 0u) << notices[1];
        for (const std::string& notice : notices) {
            // Without this check a shorter notice would make the subtraction below wrap around,
            // and substr would throw.
            ASSERT_GE(notice.size(), tail.size());
            EXPECT_EQ(notice.substr(notice.size() - tail.size()), tail) << notice;
            // With this variable set, the path between head and tail is left unchecked.
            if (std::getenv("NORVANE_SIM_COMMAND") == nullptr) {
                EXPECT_NE(notice.find(head + Sim().Dir() + "/" + tail), std::string::npos)
                    << "the file's full path: " << notice;
            }
        }
        EXPECT_EQ(ShutDown(), 0);
    }
}

TEST_F(LinkConnectionTest, WithoutSettingsFileTheLinkListensOnPort26001) {
    SimOptions options;
    options.writeSettings = false;
    options.fixedPort = 26001;
    options.waitForListener = false;
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    // Waits up to about four seconds, 200 times 20 ms, for the link to listen on the default port.
    for (int i = 0; i < 200 && !testkit::ListensOnLoopback(Sim().Pid(), 26001); ++i) {
        if (Sim().WaitForLine(StartsWith("CHAT: *BIND*"), Ms(0))) {
            GTEST_SKIP() << "port 26001 is taken on this machine by another program";
        }
        usleep(20000);
    }
    ASSERT_TRUE(testkit::ListensOnLoopback(Sim().Pid(), 26001));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_TRUE(commander->Send("WHOAMI\r"));
    const auto line = commander->ReadUntil("\r", kAnswer);
    // The blanks on both sides belong to the search, so a longer number such as 260010 does not
    // pass.
    EXPECT_NE(line.value_or("").find(" PORT=26001 "), std::string::npos) << testkit::Printable(line.value_or(""));
}

TEST_F(LinkConnectionTest, NothingListensOnTheMachinesOtherAddresses) {
    const std::vector<std::string> addresses = testkit::NonLoopbackIpv4Addresses();
    if (addresses.empty()) GTEST_SKIP() << "this machine has no IPv4 address outside 127.0.0.0/8";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto local = ConnectCommander();  // it does listen, on 127.0.0.1
    ASSERT_TRUE(local);
    for (const std::string& address : addresses) {
        std::unique_ptr<CommanderClient> other;
        const int error = CommanderClient::TryConnect(address, Sim().Port(), Ms(2000), &other);
        // Only a refusal proves that nothing listens there; a timeout would leave it open.
        EXPECT_EQ(error, ECONNREFUSED) << address << ":" << Sim().Port() << " gave " << std::strerror(error);
    }
    // The link still answers after the attempts, so the refusals did not come from a plug-in that
    // had stopped listening altogether.
    ExpectAnswer(*local, "PING local\r", "PONG local\r\r");
}

}  // namespace
}  // namespace norvane::e2e
