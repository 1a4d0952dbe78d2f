// The supervision timer in real time: a pass at start, then one every 10 s,
// each sending a STATUS line for every controlled connection. The stale-ping
// sequence and its corner cases are unit tests with a fake clock.
#include <chrono>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class SupervisionTest : public E2eTest {};

TEST_F(SupervisionTest, TwoRealPassesTenSecondsApartReportEveryControlledConnection) {
    // Not under control, so never reported; made before channel 12 becomes
    // the default, so its own client does not sit in Lobby.
    std::vector<std::string> world = {"world handler 5 4 30"};
    for (const std::string& line : AlphaWorld()) world.push_back(line);
    world.push_back("world client 8 BobUID= Bob 12 1");  // talks
    world.push_back("world client 9 EveUID= Eve 12 0");  // listens
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    // The first pass runs as soon as the timer starts.
    EXPECT_TRUE(Sim().WaitForLine(StartsWith("CALL: getServerConnectionHandlerList() = 0 -> [5]"), kAnswer));
    auto commander = ConnectCommander(/*withStatusLines=*/true);
    ASSERT_TRUE(commander);
    const int handler = OpenControlledConnection(*commander, "gate-1");
    ASSERT_EQ(handler, 2);
    // A gate ping on the established connection is answered by no line.
    ASSERT_TRUE(commander->Send("GW_PQNG scHandler=2\r"));

    const std::string status = "STATUS  scHandler=2 connected=1 users=2 speakers=1\r";
    const auto first = commander->ReadExactly(status.size(), Ms(15000));
    const auto firstAt = Clock::now();
    ASSERT_EQ(testkit::Printable(first.value_or(commander->Buffered())), testkit::Printable(status));
    const auto second = commander->ReadExactly(status.size(), Ms(15000));
    const auto secondAt = Clock::now();
    ASSERT_EQ(testkit::Printable(second.value_or(commander->Buffered())), testkit::Printable(status));
    EXPECT_GE(secondAt - firstAt, Ms(9000));
    EXPECT_LE(secondAt - firstAt, Ms(11500));
}

}  // namespace
}  // namespace norvane::e2e
