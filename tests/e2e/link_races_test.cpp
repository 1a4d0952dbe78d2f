// The controller link under races: one controller at any time however fast
// connections come, nobody greeted once shutdown has begun, and a goodbye that
// is always the last line and ends in an orderly close. Each race is tried
// many times, since one seen in a few hundred tries is still a fault.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The refusal has no line end, while the goodbye below has a blank and a carriage return. The
// checks compare both to the byte.
const std::string kRefusal = "QUIT errorID=88";
const std::string kGoodbye = "QUIT errorID=0 \r";
const std::string kConnectedChat = "CHAT: *** CONNECTED to Norvane Commander ***";
const std::string kDisconnectedChat = "CHAT: *** DISCONNECTED from Norvane Commander ***";

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The four counts add up to the number of connections tried. The greeted clients are kept here, so
// their connections stay open until the outcome is destroyed; firstOther keeps the first
// unexpected result for the failure message.
struct BurstOutcome {
    int greeted = 0;
    int refused = 0;
    int silent = 0;
    int other = 0;
    std::string firstOther;
    std::vector<std::unique_ptr<CommanderClient>> greetedClients;
};

// Opens count connections as fast as possible, then sorts them by what they
// got: the greeting (and the connection stays open), exactly the refusal and
// a close, nothing at all, or anything else.
BurstOutcome Burst(int port, int count) {
    // Connecting and reading are two separate passes. Reading in between would slow the arrivals
    // down and take away the race.
    std::vector<std::unique_ptr<CommanderClient>> clients;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CommanderClient> client;
        if (CommanderClient::TryConnect("127.0.0.1", port, kAnswer, &client) == 0) clients.push_back(std::move(client));
    }
    BurstOutcome outcome;
    // Connections that could not be opened count as other from the start: with 48 of 50 opened, it
    // begins at 2.
    outcome.other = count - static_cast<int>(clients.size());
    if (outcome.other > 0) outcome.firstOther = "connect failed";
    for (auto& client : clients) {
        const auto head = client->ReadExactly(kGreeting.size(), Ms(1000));
        if (!head) {
            // Fewer bytes than a greeting arrived in time. None at all is silence; some are
            // unexpected and are kept for the message.
            if (client->Buffered().empty()) {
                ++outcome.silent;
            } else {
                ++outcome.other;
                if (outcome.firstOther.empty()) outcome.firstOther = testkit::Printable(client->Buffered());
            }
            continue;
        }
        if (*head == kGreeting) {
            ++outcome.greeted;
            // Moving the client out of the local list keeps its connection open while the rest are
            // sorted. Closing it here would free the place, and a connection still waiting might
            // then rightly be greeted.
            outcome.greetedClients.push_back(std::move(client));
            continue;
        }
        // The first nine bytes are already read, so six of the refusal's 15 remain. If they do not
        // come, the joined text is too short and the connection counts as other.
        const auto rest = client->ReadExactly(kRefusal.size() - kGreeting.size(), kAnswer);
        // The order of the conditions matters: the buffer is looked at after the close, when no
        // further byte can arrive.
        if (*head + rest.value_or("") == kRefusal && client->IsClosedByPeer(kAnswer) && client->Buffered().empty()) {
            ++outcome.refused;
            continue;
        }
        ++outcome.other;
        if (outcome.firstOther.empty()) outcome.firstOther = testkit::Printable(*head + client->Buffered());
    }
    return outcome;
}

std::string Describe(const BurstOutcome& o) {
    return std::to_string(o.greeted) + " greeted, " + std::to_string(o.refused) + " refused, " +
           std::to_string(o.silent) + " silent, " + std::to_string(o.other) + " other (" + o.firstOther + ")";
}

class LinkRacesTest : public E2eTest {};

TEST_F(LinkRacesTest, BurstOnAFreshLinkGreetsExactlyOneAndRefusesEveryOther) {
    // The first connections meet a serving thread that is still being set up.
    constexpr int kFreshLinks = 20;
    constexpr int kBurstSize = 50;
    int failedBursts = 0;
    std::string firstFailure;
    for (int run = 0; run < kFreshLinks; ++run) {
        // Each run has a simulator of its own, so the burst meets a link that has served nobody
        // yet.
        SimProcess sim;
        ASSERT_TRUE(sim.Start()) << sim.Error();
        const BurstOutcome outcome = Burst(sim.Port(), kBurstSize);
        // One greeted and 49 refused make 50, so this also rules out silent and other results
        // without naming them.
        if (outcome.greeted != 1 || outcome.refused != kBurstSize - 1) {
            // Failures are counted and not reported at once, so the message at the end tells how
            // often the race was lost and shows the first case.
            ++failedBursts;
            if (firstFailure.empty()) firstFailure = Describe(outcome);
        }
        sim.Kill();  // the clean shutdown is proved elsewhere; here it would only cost time
    }
    EXPECT_EQ(failedBursts, 0) << "of " << kFreshLinks << " fresh links; first: " << firstFailure;
}

TEST_F(LinkRacesTest, OnAWarmLinkTheSecondOfTwoIsAlwaysRefusedAndBurstsGreetOne) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    constexpr int kPairs = 300;
    int failedPairs = 0;
    std::string firstFailure;
    for (int round = 0; round < kPairs; ++round) {
        // The outcome dies at the end of the round and closes the greeted connection. The next
        // pair follows at once and needs the place free again, so each round after the first also
        // tests a quick return.
        const BurstOutcome outcome = Burst(Sim().Port(), 2);
        if (outcome.greeted != 1 || outcome.refused != 1) {
            ++failedPairs;
            if (firstFailure.empty()) firstFailure = "round " + std::to_string(round) + ": " + Describe(outcome);
        }
    }
    EXPECT_EQ(failedPairs, 0) << "of " << kPairs << " pairs; first: " << firstFailure;

    constexpr int kBursts = 20;
    constexpr int kBurstSize = 50;
    int failedBursts = 0;
    for (int round = 0; round < kBursts; ++round) {
        // The same check with 50 connections on a link that has already served the pairs. The
        // greeted client of one burst leaves just before the next burst begins.
        const BurstOutcome outcome = Burst(Sim().Port(), kBurstSize);
        if (outcome.greeted != 1 || outcome.refused != kBurstSize - 1) {
            ++failedBursts;
            if (firstFailure.empty()) firstFailure = "burst " + std::to_string(round) + ": " + Describe(outcome);
        }
    }
    EXPECT_EQ(failedBursts, 0) << "of " << kBursts << " bursts; first: " << firstFailure;

    // The greeted ones were real Commanders: each came and went.
    auto last = ConnectReplacementCommander();
    ASSERT_TRUE(last);
    ExpectAnswer(*last, "PING after\r", "PONG after\r\r");
}

// Connections that keep arriving while the plug-in shuts down: none of them
// may be greeted, and the chat tab tells of the one Commander only.
class ShutdownArrivalsTest : public E2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShutdownArrivalsTest, NobodyIsGreetedOnceShutdownHasBegun) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ExpectAnswer(*commander, "PING up\r", "PONG up\r\r");

    // Written by the test's thread and read by the arriving one. The two counters go the other way
    // and are read after the join.
    std::atomic<bool> shutdownBegun{false};
    std::atomic<int> triesAfter{0};
    std::atomic<int> greetedAfter{0};
    std::thread arrivals([&] {
        const auto giveUp = Clock::now() + testkit::Scaled(Ms(8000));
        while (Clock::now() < giveUp) {
            // Read before the connection is tried. Read afterwards, it could charge the shutdown
            // with a connection that was opened, and perhaps greeted, before it began.
            const bool after = shutdownBegun.load();
            std::unique_ptr<CommanderClient> client;
            const int error = CommanderClient::TryConnect("127.0.0.1", Sim().Port(), Ms(500), &client);
            // Before the flag is set, a failed connection is simply tried again. Once it is set, a
            // failure means that nobody listens any more, which ends the loop well before the time
            // limit.
            if (error != 0) {
                if (after) break;  // the listener is gone
                continue;
            }
            // The Commander above holds the place, so these connections normally get the refusal,
            // whose first nine bytes differ from the greeting. The short limit keeps attempts
            // coming quickly.
            const auto head = client->ReadExactly(kGreeting.size(), Ms(50));
            if (after) {
                ++triesAfter;
                if (head == kGreeting) ++greetedAfter;
            }
        }
    });
    Sim().CloseInput();
    // The goodbye proves that the shutdown has begun, so the flag is set after it. Setting it
    // right after CloseInput would count connections made while the plug-in did not yet know.
    const auto quit = commander->ReadUntil(kGoodbye, kShutdown);
    shutdownBegun.store(true);
    // No ASSERT stands between the start of the thread and this join: returning with the thread
    // still joinable would end the whole test program.
    arrivals.join();
    EXPECT_TRUE(quit.has_value()) << testkit::Printable(commander->Buffered());
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(greetedAfter.load(), 0) << "of " << triesAfter.load() << " connections after shutdown began";

    const std::vector<std::string> lines = Sim().Lines();
    EXPECT_EQ(CountLines(lines, kConnectedChat), 1u);
    EXPECT_EQ(CountLines(lines, kDisconnectedChat), 1u);
    const auto shutdownAt = std::find(lines.begin(), lines.end(), "SIM: shutdown");
    EXPECT_LT(shutdownAt, std::find(lines.begin(), lines.end(), kDisconnectedChat));
}

// Range(0, 4) gives the parameters 0 to 3. The test does not read them; they make it run four
// times, each reported separately.
INSTANTIATE_TEST_SUITE_P(Runs, ShutdownArrivalsTest, ::testing::Range(0, 4));

// A Commander that sends without pause while the plug-in shuts down: the
// goodbye must be the last bytes, followed by an orderly end of stream.
struct GoodbyeRun {
    std::string failure;  // empty when the run was clean
    int answers = 0;
};

GoodbyeRun RunGoodbye() {
    GoodbyeRun run;
    SimProcess sim;
    if (!sim.Start()) {
        run.failure = "start: " + sim.Error();
        return run;
    }
    auto commander = CommanderClient::Connect(sim.Port(), kAnswer);
    if (!commander || commander->ReadExactly(kGreeting.size(), kAnswer) != kGreeting) {
        run.failure = "no greeting";
        return run;
    }
    std::string pings;  // one receive's worth
    for (int i = 0; i < 50; ++i) pings += "PING p" + std::to_string(i) + "\r";
    std::string received;
    std::string pending;
    bool closeInputSent = false;
    const auto start = Clock::now();
    const auto giveUp = start + kShutdown;
    while (Clock::now() < giveUp) {
        if (!closeInputSent && Clock::now() - start > Ms(30)) {
            sim.CloseInput();  // shutdown begins while pings are on their way
            closeInputSent = true;
        }
        if (received.find(kGoodbye) == std::string::npos) {
            if (pending.empty()) pending = pings;
            const long sent = commander->SendWithoutWaiting(pending);
            if (sent > 0) pending.erase(0, static_cast<std::size_t>(sent));
        }
        received += commander->ReadAvailable();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (commander->IsClosedByPeer(Ms(0))) break;
    }
    received += commander->TakeBuffered();
    const std::size_t at = received.rfind(kGoodbye);
    if (at == std::string::npos || at + kGoodbye.size() != received.size()) {
        const std::size_t tail = received.size() > 80 ? received.size() - 80 : 0;
        run.failure = std::string("stream does not end with the goodbye") +
                      (commander->WasReset()              ? " (reset)"
                       : commander->IsClosedByPeer(Ms(0)) ? " (closed)"
                                                          : "") +
                      ": ..." + testkit::Printable(received.substr(tail));
    } else if (!commander->IsClosedByPeer(Ms(0))) {
        run.failure = "no end of stream after the goodbye";
    } else if (commander->WasReset()) {
        run.failure = "the connection was reset instead of closed";
    } else {
        const std::string answers = received.substr(0, at);
        for (std::size_t p = 0; p < answers.size();) {
            const std::size_t end = answers.find("\r\r", p);
            if (answers.compare(p, 6, "PONG p") != 0 || end == std::string::npos) {
                run.failure = "not an answer before the goodbye: " + testkit::Printable(answers.substr(p, 40));
                break;
            }
            ++run.answers;
            p = end + 2;
        }
    }
    commander.reset();
    const auto status = sim.WaitExit(kShutdown);
    if (!status) sim.Kill();
    if (!run.failure.empty() || status != 0) {
        if (status != 0) run.failure += "; simulator exit status " + (status ? std::to_string(*status) : "none");
        for (const std::string& line : sim.Lines()) {
            if (line.rfind("LOG: ", 0) == 0 || line.rfind("SIM: shutdown", 0) == 0) run.failure += "\n  " + line;
        }
    }
    return run;
}

TEST_F(LinkRacesTest, GoodbyeIsTheLastLineAndTheCloseIsOrderlyUnderACommanderThatKeepsSending) {
    constexpr int kBatches = 5;
    constexpr int kParallel = 10;  // shutdown waits 5 s, so runs go side by side
    int failed = 0;
    int answers = 0;
    std::string firstFailure;
    for (int batch = 0; batch < kBatches; ++batch) {
        // Created at full size before the threads start, so the elements do not move and each
        // thread writes to its own.
        std::vector<GoodbyeRun> runs(kParallel);
        std::vector<std::thread> threads;
        for (GoodbyeRun& run : runs) threads.emplace_back([&run] { run = RunGoodbye(); });
        // All threads are joined before the results are read, so the elements need no lock.
        for (std::thread& t : threads) t.join();
        for (const GoodbyeRun& run : runs) {
            answers += run.answers;
            if (run.failure.empty()) continue;
            ++failed;
            if (firstFailure.empty()) firstFailure = run.failure;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << kBatches * kParallel << " shutdowns; first: " << firstFailure;
    // Guards against an empty success: a run in which no ping was answered before the goodbye has
    // no failure text either.
    EXPECT_GT(answers, 0) << "the Commander was answered before the goodbye";
}

}  // namespace
}  // namespace norvane::e2e
