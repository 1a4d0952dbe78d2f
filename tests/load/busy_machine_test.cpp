// The link on a machine whose every core is busy with other processes, while
// eight host threads fire the talk events of a full own channel: a Commander
// that reads is never closed and gets every line whole and in order, however
// the senders are preempted; one that stops reading is closed within the
// link's bound for output that waits with no byte taken.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>

#include "busy_machine.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;
constexpr int kPerThread = 20000;
constexpr int kFirstClient = 101;
constexpr int kRounds = 3;
const std::string kBurst = "event talk_burst 2 " + std::to_string(kThreads) + " " + std::to_string(kPerThread) + " " +
                           std::to_string(kFirstClient);
const std::string kBurstDone = "SIM: talk_burst " + std::to_string(kThreads) + "x" + std::to_string(kPerThread);

// Reads the Commander's stream on a thread of its own as fast as it comes and
// checks every line: an RXVOICE line of the burst, exactly as the link writes
// it, whose client's status alternates 1, 0, 1, ... in the order its host
// thread fired them; or a supervision STATUS line.
class CheckingReader {
public:
    // Starts with the bytes already read from fd.
    CheckingReader(int fd, std::string buffered) : thread_([this, fd, buffered] { Run(fd, buffered); }) {}
    ~CheckingReader() { Stop(); }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long Lines() const { return lines_.load(); }
    bool Closed() const { return closed_.load(); }
    std::string FirstFault() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fault_;
    }
    // Waits until count burst lines have come, the stream ended or the bound passed.
    bool WaitForLines(long count, Ms bound) {
        const auto giveUp = Clock::now() + bound;
        while (Lines() < count && !Closed() && Clock::now() < giveUp) std::this_thread::sleep_for(Ms(5));
        return Lines() >= count;
    }

private:
    void Fault(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fault_.empty()) fault_ = what;
    }
    void Check(const std::string& line) {
        if (line.rfind("STATUS ", 0) == 0) return;
        int speakers = 0, users = 0, status = 0, client = 0, uid = 0;
        char shape[] = "RXVOICE scHandler=2 speakers=%d users=%d status=%d whisper=0 clientID=%d clientUID=Uid%d \r";
        char rebuilt[256];
        if (std::sscanf(line.c_str(), shape, &speakers, &users, &status, &client, &uid) != 5 ||
            std::snprintf(rebuilt, sizeof rebuilt, shape, speakers, users, status, client, uid) < 0 ||
            line != rebuilt || uid != client || client < kFirstClient || client >= kFirstClient + 2 * kThreads) {
            Fault("not a whole line of the burst: " + testkit::Printable(line.substr(0, 120)));
            return;
        }
        int& expected = nextStatus_[client];  // 0 at first: the first status is 1
        if (status != 1 - expected) {
            Fault("client " + std::to_string(client) + " reported status " + std::to_string(status) + " after " +
                  std::to_string(expected) + ": out of order or lost");
        }
        expected = status;
        lines_.fetch_add(1);
    }
    void Run(int fd, std::string pending) {
        std::vector<char> chunk(1 << 20);
        while (!stop_.load()) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                closed_.store(true);
                return;
            }
            pending.append(chunk.data(), static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find('\r', start)) != std::string::npos; start = end + 1) {
                Check(pending.substr(start, end + 1 - start));
            }
            pending.erase(0, start);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<long> lines_{0};
    std::map<int, int> nextStatus_;
    std::mutex mutex_;
    std::string fault_;
    std::thread thread_;
};

class BusyMachineTest : public E2eTest {};

TEST_F(BusyMachineTest, AReadingCommanderIsKeptAndGetsEveryLineWholeAndInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartSim(CrowdedLobbyWorld()));
    auto commander = ConnectCommander(true);
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);

    const Spinners spinners(std::chrono::seconds(240));
    ASSERT_GT(spinners.Count(), 0u);
    CheckingReader reader(commander->Fd(), commander->TakeBuffered());
    long longestUs = 0;
    constexpr long kPerRound = static_cast<long>(kThreads) * kPerThread;
    for (int round = 1; round <= kRounds; ++round) {
        const std::size_t from = Sim().LineCount();
        ASSERT_TRUE(Sim().Send(kBurst));
        const auto burst = Sim().WaitForLine(StartsWith(kBurstDone), Ms(170000), from);
        ASSERT_TRUE(burst.has_value()) << "round " << round << ": the burst did not end";
        std::cout << "[ measured ] round " << round << " with " << spinners.Count() << " spinners: " << *burst << "\n";
        longestUs = std::max(longestUs, LongestCallbackUs(*burst));
        EXPECT_TRUE(reader.WaitForLines(round * kPerRound, Ms(60000)))
            << "round " << round << ": " << reader.Lines() << " of " << round * kPerRound << " lines came";
        EXPECT_FALSE(reader.Closed()) << "round " << round << ": the link closed a Commander that reads";
        EXPECT_FALSE(Sim().WaitForLine(Contains(kOverflowLog), Ms(0), from).has_value()) << "round " << round;
        ASSERT_EQ(reader.FirstFault(), "") << "round " << round;
        if (HasFailure()) break;
    }
    reader.Stop();
    RecordProperty("longest_host_call_us", std::to_string(longestUs));
    EXPECT_LE(longestUs, kLongestHostCallUs);
}

TEST_F(BusyMachineTest, ACommanderThatStopsReadingIsClosedWithinTheBoundAndTheNextIsServedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSim(CrowdedLobbyWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);

    // About 16 MB: more than the socket buffers of a Commander that does not
    // read hold, less than the link's cap, so the time closes it.
    const Spinners spinners(std::chrono::seconds(240));
    const std::size_t from = Sim().LineCount();
    const auto start = Clock::now();
    ASSERT_TRUE(Sim().Send(kBurst));
    const auto burst = Sim().WaitForLine(StartsWith(kBurstDone), Ms(170000), from);
    ASSERT_TRUE(burst.has_value()) << "the burst did not end";
    const auto burstEnded = Clock::now();
    std::cout << "[ measured ] with " << spinners.Count() << " spinners: " << *burst << "\n";
    EXPECT_LE(LongestCallbackUs(*burst), kLongestHostCallUs) << *burst;

    const auto closeLog = Sim().WaitForLine(Contains(kOverflowLog), kNotReadingBound + kAnswer, from);
    const auto closed = Clock::now();
    ASSERT_TRUE(closeLog.has_value()) << "the Commander that stopped reading was not closed";
    EXPECT_NE(closeLog->find("took none of it for 5000 ms"), std::string::npos) << *closeLog;
    // Output can only wait once the burst has begun, and must have waited the bound.
    EXPECT_GE(closed - start, kNotReadingBound);
    std::cout << "[ measured ] closed " << std::chrono::duration_cast<Ms>(closed - burstEnded).count()
              << " ms after the burst ended: " << *closeLog << "\n";
    ASSERT_TRUE(commander->IsClosedByPeer(Ms(20000)));
    commander.reset();
    ExpectNextCommanderServedAtOnce();
}

}  // namespace
}  // namespace norvane::e2e
