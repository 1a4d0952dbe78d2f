// A Commander that stops reading while eight host threads fire the talk events
// of a 20-client own channel, whose every call also asks the host for the
// channel and its talking flags: the stalled connection is closed for not
// reading, no call waits on the link, and the next Commander is served.
#include <cstdlib>
#include <iostream>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

class StalledCommanderLoadTest : public E2eTest {};

TEST_F(StalledCommanderLoadTest, TalkEventsOfEightHostThreadsInAFullChannelNeverWaitOnAStalledCommander) {
    std::vector<std::string> world = AlphaWorld();
    for (int id = 101; id <= 119; ++id) {
        world.push_back("world client " + std::to_string(id) + " Uid" + std::to_string(id) + " Client" +
                        std::to_string(id) + " 12");
    }
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);

    // About 100 bytes per RXVOICE line: 16 MB, more than the socket buffers
    // and the queue hold.
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("event talk_burst 2 8 20000 101"));
    const auto burst = Sim().WaitForLine(StartsWith("SIM: talk_burst 8x20000 events in "), Ms(170000), from);
    ASSERT_TRUE(burst.has_value()) << "the burst did not end";
    std::cout << "[ measured ] " << *burst << "\n";
    const std::string longest = "longest callback ";
    const long longestUs = std::atol(burst->c_str() + burst->find(longest) + longest.size());
    EXPECT_LE(longestUs, kLongestHostCallUs) << *burst;
    EXPECT_TRUE(Sim().WaitForLine(Contains(kOverflowLog), kNotReadingBound + kAnswer, from).has_value())
        << "no log line for the close";
    ASSERT_TRUE(commander->IsClosedByPeer(Ms(20000))) << "the stalled connection was not closed";
    commander.reset();
    ExpectNextCommanderServedAtOnce();
}

}  // namespace
}  // namespace norvane::e2e
