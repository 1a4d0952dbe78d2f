// Another user's flood of the listener, connections closed plainly and
// reset, from two processes for ten seconds, while the own user's Commander
// reconnects again and again: none of its reconnects is refused or kept
// waiting past the trial bound, and the log stays a few lines. A load of its
// own, so it runs alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "stranger.h"

namespace norvane::e2e {
namespace {

// The link's bound for a newcomer held on trial.
constexpr Ms kTrialBound{100};
// Refusal lines of one kind come this often at most under a flood.
constexpr Ms kRefusalLogInterval{5000};
// Connections a second from each of the two strangers.
constexpr long kStrangerRate = 10000;

class StrangerFloodTest : public E2eTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    }
};

TEST_F(StrangerFloodTest, AnotherUsersFloodNeitherRefusesNorDelaysTheOwnCommandersReconnects) {
    if (SimulatorOnWindows()) GTEST_SKIP() << "under wine every user is served";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::size_t from = Sim().LineCount();
    constexpr int kReconnects = 200;
    constexpr long kFloodMs = 10000;
    StrangerPlan closing;
    closing.reset = false;
    closing.durationMs = kFloodMs;
    // Above the 15,000 a second at which strangers' resets once kept the own
    // Commander out, and below what the listener can look up: beyond that a
    // stranger's flood fills the system's accept queue, in which the own
    // Commander waits its turn.
    closing.perSecond = kStrangerRate;
    StrangerPlan resetting = closing;
    resetting.reset = true;
    const auto floodStart = std::chrono::steady_clock::now();
    Stranger first(Sim().Port(), closing);
    Stranger second(Sim().Port(), resetting);
    ASSERT_TRUE(Sim().WaitForLine(StartsWith("LOG: 2 Norvane[LINK] 300 Controller link refused"), kAnswer, from))
        << "the flood has begun";
    // Spread over the flood: close and connect again at once, as a Commander
    // that restarts does, and time the greeting.
    const auto spacing = Ms(kFloodMs * 9 / 10 / kReconnects);
    std::vector<double> latencyMs;
    int refused = 0;
    std::unique_ptr<CommanderClient> own;
    const auto reconnectStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kReconnects; ++i) {
        std::this_thread::sleep_until(reconnectStart + i * spacing);
        own.reset();
        const auto connecting = std::chrono::steady_clock::now();
        ASSERT_EQ(CommanderClient::TryConnect("127.0.0.1", Sim().Port(), kAnswer, &own), 0);
        const auto greeting = own->ReadExactly(kGreeting.size(), kAnswer);
        if (greeting != kGreeting) {
            ++refused;
            continue;
        }
        latencyMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connecting).count());
    }
    const long made = first.Made() + second.Made();
    const double floodSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodStart).count();
    EXPECT_EQ(refused, 0) << "of " << kReconnects << " reconnects";
    ASSERT_FALSE(latencyMs.empty());
    std::sort(latencyMs.begin(), latencyMs.end());
    const double p99 = latencyMs[latencyMs.size() * 99 / 100];
    EXPECT_LE(p99, static_cast<double>(testkit::Scaled(kTrialBound).count()))
        << "connect to greeting, p99 of " << latencyMs.size() << " (median " << latencyMs[latencyMs.size() / 2]
        << " ms)";
    ExpectAnswer(*own, "PING mine\r", "PONG mine\r\r");
    ASSERT_TRUE(Sim().Sync());
    // Two kinds (another user's, gone before the lookup): per kind the first
    // line, one each interval and one more that comes due.
    const std::vector<std::string> lines = Sim().LinesFrom(from);
    const auto perKind = static_cast<std::size_t>(2 + floodSeconds * 1000 / kRefusalLogInterval.count());
    EXPECT_LE(CountStartingWith(lines, "LOG: "), 2 * perKind) << made << " connections in " << floodSeconds << " s";
    EXPECT_EQ(CountStartingWith(lines, "CHAT: *** CONNECTED to Norvane Commander ***"), latencyMs.size())
        << "the chat tab greets the own Commander's connections only";
    EXPECT_GT(made, 1000) << "a flood";
    own.reset();
    ASSERT_EQ(ShutDown(), 0);
    const long logged = ConnectionsInRefusalLines(Sim().LinesFrom(from));
    EXPECT_GT(logged, 0);
    EXPECT_LE(logged, made) << "each counted once";
    std::cout << "[ figures  ] " << made << " stranger connections in " << floodSeconds << " s; " << refused << " of "
              << kReconnects << " reconnects refused; p99 " << p99 << " ms; " << CountStartingWith(lines, "LOG: ")
              << " log lines standing for " << logged << "\n";
}

}  // namespace
}  // namespace norvane::e2e
