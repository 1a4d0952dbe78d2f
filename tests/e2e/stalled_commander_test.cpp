// A Commander that stops reading must not freeze the voice client: the link
// gives up on a line after 2 s and ends the connection, host threads that
// send meanwhile are back within that bound, and the next Commander is served.
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class StalledCommanderTest : public E2eTest {};

TEST_F(StalledCommanderTest, LinkEndsTheConnectionWhileHostThreadsStayFree) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const int handler = OpenControlledConnection(*commander, "gate-1");
    ASSERT_EQ(handler, 2);
    // A small receive buffer, so the Commander's side fills up quickly.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(commander->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);

    // Pings whose answers the Commander never reads.
    const std::string ping = "PING " + std::string(4000, 'p') + "\r";
    std::string pending;
    const auto giveUp = Clock::now() + Ms(20000);
    Clock::time_point stalledSince{};  // epoch: the plug-in still reads
    Clock::duration syncTook{};
    bool probed = false;
    bool closed = false;
    while (!closed && Clock::now() < giveUp) {
        if (pending.empty()) pending = ping;
        const long sent = commander->SendWithoutWaiting(pending);
        if (sent < 0) {
            closed = true;
            break;
        }
        if (sent > 0) {
            pending.erase(0, static_cast<std::size_t>(sent));
            if (!probed) stalledSince = Clock::time_point{};
            continue;
        }
        if (stalledSince == Clock::time_point{}) stalledSince = Clock::now();
        if (!probed && Clock::now() - stalledSince > Ms(100)) {
            // The plug-in no longer reads: its connection thread is stuck in a
            // send. A host event that sends a line must still come back soon.
            probed = true;
            const auto start = Clock::now();
            EXPECT_TRUE(Sim().Send("event connect_status 2 0 5"));
            EXPECT_TRUE(Sim().Sync(Ms(10000)));
            syncTook = Clock::now() - start;
        }
        std::this_thread::sleep_for(Ms(5));
    }
    ASSERT_TRUE(probed) << "the plug-in never stopped reading";
    EXPECT_LT(syncTook, Ms(3000)) << "a host thread waited on the link too long";
    ASSERT_TRUE(closed) << "the link did not end the connection of a Commander that stopped reading";
    EXPECT_LT(Clock::now() - stalledSince, Ms(6000)) << "the link took too long to end the connection";
    EXPECT_TRUE(commander->IsClosedByPeer(Ms(10000)));
    commander.reset();

    auto next = ConnectReplacementCommander();
    ASSERT_TRUE(next) << "the link waits for a replacement";
    ExpectAnswer(*next, "PING next\r", "PONG next\r\r");
}

}  // namespace
}  // namespace norvane::e2e
