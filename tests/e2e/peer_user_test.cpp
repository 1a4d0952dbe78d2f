// Only the voice client's own operating-system user may be the Commander: a
// Commander running as another user is refused as a second Commander is, with
// one log line naming that user; the setting in the settings file lets every
// user in. The suite runs as root, so a child process can connect as an
// unprivileged user.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

constexpr unsigned kOtherUid = 65534;
constexpr unsigned kOtherGid = 65534;
const std::string kRefusal = "QUIT errorID=88";
const std::string kRefusedLogPrefix = "LOG: 2 Norvane[LINK] 300 Controller link refused a Commander of another user: ";
const std::string kAllowedLog =
    "LOG: 2 Norvane[LINK] 100 Controller link serves Commanders of every user (ALLOW_OTHER_USERS in [LINKSettings])";
// Wine's TCP table names no Windows process for a socket of a Linux program
// (and every wine process has the same made-up user), so the Windows library
// under wine cannot tell the owner and says so.
const std::string kUnknownUnderWine =
    "LOG: 4 Norvane[LINK] 300 Controller link cannot tell which user connected (under wine the system names no "
    "user for the other end); served as any Commander";

std::string OtherUserText() {
    std::string text = "uid " + std::to_string(kOtherUid);
    if (const passwd* entry = ::getpwuid(kOtherUid)) text += std::string(" (") + entry->pw_name + ")";
    return text;
}

std::size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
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
        EXPECT_TRUE(commander.IsClosedByPeer(kAnswer)) << "the refused connection is closed";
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
        auto own = ConnectCommander();
        ASSERT_TRUE(own);
        ExpectAnswer(*own, "PING mine\r", "PONG mine\r\r");
        ASSERT_TRUE(Sim().WaitForLine(Equals(kUnknownUnderWine), kAnswer, from).has_value());
        own.reset();
        auto other = ConnectAsOtherUser();
        ASSERT_TRUE(other);
        ASSERT_NO_FATAL_FAILURE(ExpectGreeted(*other));
        ASSERT_TRUE(Sim().Sync());
        EXPECT_EQ(CountStartingWith(Sim().LinesFrom(from), kUnknownUnderWine), 2u) << "once per connection";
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
    EXPECT_EQ(CountStartingWith(lines, kRefusedLogPrefix), 2u) << "once per refused connection";
    EXPECT_EQ(CountStartingWith(lines, refusedLog), 2u) << "naming the user";
    EXPECT_EQ(CountStartingWith(lines, "LOG: "), 2u) << "nothing is logged for the own user's Commander";
    EXPECT_EQ(CountStartingWith(lines, "CHAT: *** CONNECTED to Norvane Commander ***"), 1u);
    EXPECT_EQ(CountStartingWith(lines, "CHAT: *** DISCONNECTED"), 0u) << "the served Commander never left";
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

}  // namespace
}  // namespace norvane::e2e
