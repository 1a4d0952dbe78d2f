// Only the voice client's own operating-system user may be the Commander: a
// Commander running as another user is refused as a second Commander is, with
// one log line naming that user; the setting in the settings file lets every
// user in. The suite runs as root, so a child process can connect as an
// unprivileged user.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <regex>
#include <thread>

#include "e2e_fixture.h"
#include "stranger.h"

namespace norvane::e2e {
namespace {

const std::string kRefusal = "QUIT errorID=88";
const std::string kRefusedLogPrefix = "LOG: 2 Norvane[LINK] 300 Controller link refused a Commander of another user: ";
const std::string kAllowedLog =
    "LOG: 2 Norvane[LINK] 100 Controller link serves Commanders of every user (ALLOW_OTHER_USERS in [LINKSettings])";
// Wine's TCP table names no Windows process for a socket of a Linux program
// (and every wine process has the same made-up user), so the Windows library
// under wine cannot tell the owner and says so.
const std::string kUnknownUnderWine =
    "LOG: 4 Norvane[LINK] 300 Controller link cannot tell which user connects (under wine the system names no "
    "user for the other end); serves every Commander";
const std::string kClosedLog =
    "LOG: 2 Norvane[LINK] 300 Controller link refused a Commander that closed before its user could be told";
// A refused connection is shut down for sending right after its 15 bytes; it
// lingers (a second) only to let the peer close first.
constexpr Ms kEndOfStreamBound{200};

std::string OtherUserText() {
    std::string text = "uid " + std::to_string(kOtherUid);
    if (const passwd* entry = ::getpwuid(kOtherUid)) text += std::string(" (") + entry->pw_name + ")";
    return text;
}

class PeerUserTest : public E2eTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    }
    std::unique_ptr<CommanderClient> ConnectAsOtherUser() {
        std::string error;
        auto commander = CommanderClient::ConnectAsUser(Sim().Port(), kOtherUid, kOtherGid, kAnswer, &error);
        EXPECT_TRUE(commander) << error;
        return commander;
    }
    void ExpectRefused(CommanderClient& commander) {
        const auto refusal = commander.ReadExactly(kRefusal.size(), kAnswer);
        EXPECT_EQ(refusal.value_or(testkit::Printable(commander.Buffered())), kRefusal);
        EXPECT_TRUE(commander.IsClosedByPeer(kEndOfStreamBound)) << "the end of the stream follows the 15 bytes";
        EXPECT_FALSE(commander.WasReset()) << "an orderly close";
        EXPECT_EQ(testkit::Printable(commander.Buffered()), "") << "nothing but the 15 bytes";
    }
    void ExpectGreeted(CommanderClient& commander) {
        const auto greeting = commander.ReadExactly(kGreeting.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(greeting.value_or(commander.Buffered())), testkit::Printable(kGreeting));
        ExpectAnswer(commander, "PING mine\r", "PONG mine\r\r");
    }
};

TEST_F(PeerUserTest, AnotherUsersCommanderIsRefusedAndLoggedWhileTheOwnUsersIsGreetedAndUndisturbed) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::size_t from = Sim().LineCount();
    if (SimulatorOnWindows()) {
        // Under wine the test's Commanders are Linux programs, for which
        // wine's TCP table names no Windows process: the owner cannot be told,
        // and the root Commander is served as today, as is the other user's.
        ASSERT_TRUE(Sim().WaitForLine(Equals(kUnknownUnderWine), kAnswer, 0).has_value()) << "said as the link starts";
        auto own = ConnectCommander();
        ASSERT_TRUE(own);
        ExpectAnswer(*own, "PING mine\r", "PONG mine\r\r");
        own.reset();
        auto other = ConnectAsOtherUser();
        ASSERT_TRUE(other);
        ASSERT_NO_FATAL_FAILURE(ExpectGreeted(*other));
        ASSERT_TRUE(Sim().Sync());
        EXPECT_EQ(CountStartingWith(Sim().LinesFrom(from), "LOG: "), 0u) << "nothing per connection";
        EXPECT_EQ(CountStartingWith(Sim().Lines(), kUnknownUnderWine), 1u) << "once";
        EXPECT_EQ(CountStartingWith(Sim().LinesFrom(from), kRefusedLogPrefix), 0u);
        return;
    }
    const std::string refusedLog = kRefusedLogPrefix + OtherUserText();
    {
        // With nobody served: refused for its user alone.
        auto other = ConnectAsOtherUser();
        ASSERT_TRUE(other);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(*other));
        EXPECT_TRUE(Sim().WaitForLine(Equals(refusedLog), kAnswer, from).has_value());
    }
    auto own = ConnectCommander();
    ASSERT_TRUE(own);
    ExpectAnswer(*own, "PING mine\r", "PONG mine\r\r");
    {
        auto other = ConnectAsOtherUser();
        ASSERT_TRUE(other);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(*other));
    }
    ExpectAnswer(*own, "PING still-mine\r", "PONG still-mine\r\r");
    ASSERT_TRUE(Sim().Sync());
    const std::vector<std::string> lines = Sim().LinesFrom(from);
    EXPECT_EQ(CountStartingWith(lines, refusedLog), 1u) << "the second within the interval is held back";
    EXPECT_EQ(CountStartingWith(lines, "LOG: "), 1u) << "nothing is logged for the own user's Commander";
    EXPECT_EQ(CountStartingWith(lines, "CHAT: *** CONNECTED to Norvane Commander ***"), 1u);
    EXPECT_EQ(CountStartingWith(lines, "CHAT: *** DISCONNECTED"), 0u) << "the served Commander never left";
    own.reset();
    ASSERT_EQ(ShutDown(), 0);
    EXPECT_EQ(CountStartingWith(Sim().LinesFrom(from), refusedLog), 2u) << "written as the link ends, naming the user";
}

TEST_F(PeerUserTest, WithOtherUsersAllowedInTheSettingsFileBothUsersAreGreeted) {
    SimOptions options;
    options.portText = "{port}\r\nALLOW_OTHER_USERS=1";
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    EXPECT_TRUE(Sim().WaitForLine(Equals(kAllowedLog), kAnswer).has_value()) << "the log says the check is off";
    const std::size_t from = Sim().LineCount();
    {
        auto other = ConnectAsOtherUser();
        ASSERT_TRUE(other);
        ASSERT_NO_FATAL_FAILURE(ExpectGreeted(*other));
    }
    auto own = ConnectReplacementCommander();
    ASSERT_TRUE(own);
    ExpectAnswer(*own, "PING mine\r", "PONG mine\r\r");
    ASSERT_TRUE(Sim().Sync());
    const std::vector<std::string> lines = Sim().LinesFrom(from);
    EXPECT_EQ(CountStartingWith(lines, "LOG: "), 0u) << "no owner is looked up, nothing is logged";
    EXPECT_EQ(CountStartingWith(Sim().Lines(), kAllowedLog), 1u) << "once, as the link starts";
}


TEST_F(PeerUserTest, ResetConnectionsOfAnotherUserNeverRunWhatTheySentAndAreLoggedAsACountedFew) {
    if (SimulatorOnWindows()) GTEST_SKIP() << "under wine every user is served";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::size_t from = Sim().LineCount();
    static const char kEvil[] = "GW_CONNECT gateUID=x host=evil.example nick=PWNED\r";
    // One at a time and in bursts of 50, from two processes at once.
    StrangerPlan single;
    single.command = kEvil;
    single.tries = 500;
    StrangerPlan bursts = single;
    bursts.burst = 50;
    long made = 0;
    {
        Stranger first(Sim().Port(), single);
        Stranger second(Sim().Port(), bursts);
        made = first.Made() + second.Made();
    }
    ASSERT_EQ(made, 1000) << "every try connected";
    // Accepted after every stranger's connection: what those sent would have
    // run by the time this Commander is answered, and its own command shows.
    auto own = ConnectReplacementCommander();
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->Send("GW_CONNECT gateUID=x host=own.example nick=MINE\r"));
    ASSERT_TRUE(Sim().WaitForLine(Contains("own.example"), kAnswer, from).has_value()) << "a command leaves its trace";
    ASSERT_TRUE(Sim().Sync());
    const std::vector<std::string> served = Sim().LinesFrom(from);
    EXPECT_EQ(std::count_if(served.begin(), served.end(),
                            [](const std::string& line) {
                                return line.find("evil.example") != std::string::npos ||
                                       line.find("PWNED") != std::string::npos;
                            }),
              0)
        << "no stranger's command ran";
    const std::size_t logLines = CountStartingWith(served, "LOG: ");
    EXPECT_GE(logLines, 1u);
    EXPECT_LE(logLines, 4u) << "the first of each kind at once, then one line each interval";
    own.reset();
    ASSERT_EQ(ShutDown(), 0);
    EXPECT_EQ(ConnectionsInRefusalLines(Sim().LinesFrom(from)), 1000) << "every one refused and counted";
}

TEST_F(PeerUserTest, ADualStackCommanderHasItsOwnerFoundOwnUserServedSilentlyOtherRefused) {
    if (SimulatorOnWindows()) GTEST_SKIP() << "under wine every user is served";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::size_t from = Sim().LineCount();
    std::string error;
    {
        auto other = CommanderClient::ConnectAsUser(Sim().Port(), kOtherUid, kOtherGid, kAnswer, &error, true);
        ASSERT_TRUE(other) << error;
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(*other));
        EXPECT_TRUE(Sim().WaitForLine(Equals(kRefusedLogPrefix + OtherUserText()), kAnswer, from).has_value());
    }
    const std::size_t afterRefusal = Sim().LineCount();
    auto own = CommanderClient::ConnectAsUser(Sim().Port(), ::geteuid(), ::getegid(), kAnswer, &error, true);
    ASSERT_TRUE(own) << error;
    ASSERT_NO_FATAL_FAILURE(ExpectGreeted(*own));
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountStartingWith(Sim().LinesFrom(afterRefusal), "LOG: "), 0u) << "the own user's: no log line";
}

TEST_F(PeerUserTest, ARefusedCommanderSeesTheEndOfTheStreamRightAfterItsFifteenBytes) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto served = ConnectCommander();
    ASSERT_TRUE(served);
    auto second = CommanderClient::Connect(Sim().Port());
    ASSERT_TRUE(second);
    // A second Commander is held on trial first, then refused.
    const auto refusal = second->ReadExactly(kRefusal.size(), kAnswer);
    EXPECT_EQ(refusal.value_or(testkit::Printable(second->Buffered())), kRefusal);
    EXPECT_TRUE(second->IsClosedByPeer(kEndOfStreamBound)) << "the end of the stream follows the 15 bytes";
    EXPECT_FALSE(second->WasReset());
    EXPECT_EQ(testkit::Printable(second->Buffered()), "");
    if (SimulatorOnWindows()) return;  // under wine every user is served
    auto other = ConnectAsOtherUser();
    ASSERT_TRUE(other);
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(*other));
}

}  // namespace
}  // namespace norvane::e2e
