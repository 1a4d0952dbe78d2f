// Everything at once for a bounded time: 8 host threads fire talk events on a
// controlled connection, the supervision timer runs its passes, and a Commander
// that reconnects every 100 ms sends commands meanwhile. Every line that
// arrives is whole and one of the expected kinds, and every command is
// answered in order. Under ThreadSanitizer this is the race check of the link.
#include <atomic>
#include <cstdio>
#include <thread>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStressTime = Ms(12000);  // long enough for a supervision pass
constexpr auto kCycle = Ms(100);
constexpr int kOthers = 19;
constexpr int kCommandsPerConnection = 3;
constexpr long kMinConnections = 10;

std::vector<std::string> StressWorld() {
    std::vector<std::string> world = AlphaWorld();
    for (int i = 0; i < kOthers; ++i) {
        const std::string id = std::to_string(101 + i);
        world.push_back("world client " + id + " Uid" + id + " Client" + id + " 12");
    }
    return world;
}

// The kinds of line a Commander may see here, each checked whole.
enum class Kind {
    RxVoice,
    Status,
    Other
};

Kind Classify(const std::string& line) {
    int speakers = -1, users = -1, status = -1, client = -1, connected = -1;
    char rest[64] = {};
    if (std::sscanf(line.c_str(),
                    "RXVOICE scHandler=2 speakers=%d users=%d status=%d whisper=0 clientID=%d clientUID=%63s",
                    &speakers, &users, &status, &client, rest) == 5) {
        char expected[256];
        std::snprintf(expected, sizeof expected,
                      "RXVOICE scHandler=2 speakers=%d users=%d status=%d whisper=0 clientID=%d clientUID=Uid%d \r",
                      speakers, users, status, client, client);
        if (line == expected && users == kOthers && speakers >= 0 && speakers <= kOthers + 1 && client >= 101 &&
            client <= 116 && (status == 0 || status == 1)) {
            return Kind::RxVoice;
        }
        return Kind::Other;
    }
    if (std::sscanf(line.c_str(), "STATUS  scHandler=2 connected=%d users=%d speakers=%d", &connected, &users,
                    &speakers) == 3) {
        char expected[128];
        std::snprintf(expected, sizeof expected, "STATUS  scHandler=2 connected=%d users=%d speakers=%d\r", connected,
                      users, speakers);
        return line == expected ? Kind::Status : Kind::Other;
    }
    return Kind::Other;
}

struct Tally {
    long rxVoice = 0;
    long status = 0;
    long answered = 0;
    long sent = 0;
    long connections = 0;
    std::vector<std::string> bad;
};

class StressTest : public E2eTest {
protected:
    // Reads lines until the expected answer; every other line must be a whole
    // event or status line.
    bool AwaitAnswer(CommanderClient& commander, const std::string& answer, Tally& tally) {
        const auto deadline = Clock::now() + testkit::Scaled(kAnswer);
        while (Clock::now() < deadline) {
            const auto line = commander.ReadUntil("\r", Ms(200));
            if (!line) continue;
            if (*line == answer) return true;
            switch (Classify(*line)) {
                case Kind::RxVoice: ++tally.rxVoice; break;
                case Kind::Status: ++tally.status; break;
                case Kind::Other:
                    if (tally.bad.size() < 5) tally.bad.push_back(testkit::Printable(*line));
                    if (tally.bad.size() >= 5) return false;
            }
        }
        return false;
    }

    // One Commander connection: a gate ping, then commands answered one by one.
    void OneConnection(long& sequence, Tally& tally) {
        auto commander = ConnectReplacementCommander();
        ASSERT_TRUE(commander);
        commander->IgnoreLinesStartingWith("");  // the timer's lines are checked too
        ++tally.connections;
        ASSERT_TRUE(commander->Send("GW_PQNG scHandler=2\r"));
        for (int i = 0; i < kCommandsPerConnection; ++i) {
            const std::string seq = std::to_string(++sequence);
            ASSERT_TRUE(commander->Send("GW_PING scHandler=2 seq=" + seq + "\r"));
            ++tally.sent;
            ASSERT_TRUE(AwaitAnswer(*commander, "GW_PONG scHandler=2 seq=" + seq + "\r", tally))
                << "command " << seq << " unanswered; buffered " << testkit::Printable(commander->Buffered());
            ++tally.answered;
        }
    }
};

TEST_F(StressTest, EventThreadsCommandsTimerAndReconnectsKeepEveryLineWholeAndEveryCommandAnswered) {
    ASSERT_NO_FATAL_FAILURE(StartSim(StressWorld()));
    {
        auto commander = ConnectCommander();
        ASSERT_TRUE(commander);
        ASSERT_EQ(OpenControlledConnection(*commander, "stress"), 2);
    }

    std::atomic<bool> stop{false};
    std::atomic<long> bursts{0};
    std::thread load([&] {
        while (!stop.load()) {
            const std::size_t from = Sim().LineCount();
            if (!Sim().Send("event talk_burst 2 8 300 101")) return;
            if (!Sim().WaitForLine("SIM: talk_burst", Ms(60000), from)) return;
            ++bursts;
        }
    });

    Tally tally;
    long sequence = 0;
    // The whole time, and on a busy machine on until the fewest connections.
    const auto end = Clock::now() + kStressTime;
    const auto giveUp = end + testkit::Scaled(kStressTime);
    while ((Clock::now() < end || tally.connections < kMinConnections) && Clock::now() < giveUp && !HasFatalFailure() &&
           tally.bad.empty()) {
        const auto cycleStart = Clock::now();
        OneConnection(sequence, tally);
        std::this_thread::sleep_until(cycleStart + kCycle);
    }
    stop = true;
    load.join();

    std::cout << "stress: " << tally.connections << " connections, " << tally.answered << " of " << tally.sent
              << " commands answered, " << bursts.load() << " bursts of 8x300 events, " << tally.rxVoice
              << " RXVOICE and " << tally.status << " STATUS lines seen\n";
    EXPECT_TRUE(tally.bad.empty()) << "unexpected or torn lines, first: " << tally.bad.front();
    EXPECT_EQ(tally.answered, tally.sent);
    EXPECT_GE(tally.connections, kMinConnections);
    EXPECT_GE(bursts.load(), 1);
    EXPECT_GT(tally.rxVoice, 0) << "no event line reached a Commander";
}

}  // namespace
}  // namespace norvane::e2e
