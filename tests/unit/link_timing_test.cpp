// The link's timing rules on a steady clock the test moves, seen the way a
// Commander sees them on its socket: the newcomer's trial, lingering refused
// connections and the output stall, without waiting for any of them. The
// clock stands still unless the test moves it, so "at once" means "before the
// clock moved".
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "link/clock.h"
#include "link/controller_link.h"
#include "link/controller_socket.h"
#include "link/lingering.h"
#include "loopback_commander.h"
#include "plugin/lifecycle.h"

namespace {

using Ms = std::chrono::milliseconds;
using norvane::test::ReadFrom;

const std::string kGreeting("<HELLO>\r\0", 9);
const std::string kRefusal = "QUIT errorID=88";
const std::string kHostLine = "SELFVAR scHandler=2 flag=10 oldValue=0 newValue=1 \r";
// How long a newcomer waits for the served connection to show its end.
constexpr auto kTrial = Ms(100);
// Real time for what must come at once.
constexpr int kBoundMs = 5000;

std::atomic<std::int64_t> movedNs{0};
norvane::SteadyTime MovedNow() { return norvane::SteadyTime(std::chrono::nanoseconds(movedNs.load())); }
void MoveClock(std::chrono::nanoseconds by) { movedNs.fetch_add(by.count()); }

// Nothing arrives within ms of real time.
bool NothingArrives(int fd, int ms) {
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, ms) == 0;
}

// A Commander whose connection the link has shut for sending can only tell
// the link closed it by sending: a closed socket answers with a reset. Sends
// a byte every 10 ms of real time for at most ms.
bool ResetWithin(int fd, int ms) {
    const auto giveUp = std::chrono::steady_clock::now() + Ms(ms);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (::send(fd, "x", 1, MSG_NOSIGNAL) < 0) return errno == ECONNRESET || errno == EPIPE;
        std::this_thread::sleep_for(Ms(10));
        char byte = 0;
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET) return true;
    }
    return false;
}

std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

class LinkTimingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(place_.Enter());
        movedNs.store(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
        realClock_ = norvane::SetSteadyClock(&MovedNow);
        ASSERT_TRUE(norvane::StartLink());
    }
    void TearDown() override {
        // Shutdown's own waits run on the real clock.
        norvane::SetSteadyClock(realClock_);
        norvane::BeginLinkStop();
        norvane::SayGoodbye("QUIT errorID=0 \r");
        for (const int fd : open_) ::close(fd);
        EXPECT_TRUE(norvane::JoinLink(Ms(kBoundMs)));
        norvane::ResetControllerOutput();  // other tests in this process attach connections of their own
        place_.Leave();
    }

    int Connect(int receiveBuffer = 0) {
        const int fd = norvane::test::ConnectTo(place_.Port(), receiveBuffer);
        if (fd >= 0) open_.push_back(fd);
        return fd;
    }
    // Commander a is served; newcomer b is on trial while a is open: neither
    // greeted nor refused.
    void ServedAndNewcomer(int* a, int* b) {
        *a = Connect();
        ASSERT_GE(*a, 0);
        ASSERT_TRUE(Greeted(*a));
        *b = Connect();
        ASSERT_GE(*b, 0);
        ASSERT_TRUE(NothingArrives(*b, 200));
    }
    void Leave(int fd) {
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        ::close(fd);
    }
    // Greeted, and the one host lines go to.
    static bool Greeted(int fd) {
        return ReadFrom(fd, kGreeting.size(), kBoundMs).bytes == kGreeting && norvane::test::Attached(kBoundMs);
    }

    norvane::test::LinkPlace place_;
    norvane::SteadyClockFunction realClock_ = nullptr;
    std::vector<int> open_;
};

TEST_F(LinkTimingTest, AfterATrialTheLinkIsFreeAndTheNextCommanderIsGreetedAtOnce) {
    int a = -1, b = -1;
    ASSERT_NO_FATAL_FAILURE(ServedAndNewcomer(&a, &b));
    Leave(a);  // within the trial: the clock has not moved
    ASSERT_TRUE(Greeted(b)) << "A left within the trial, yet B was not served";
    MoveClock(10 * kTrial);
    Leave(b);
    // Each Commander that comes while nobody is served, long after the trial.
    for (int round = 0; round < 5; ++round) {
        const int c = Connect();
        ASSERT_GE(c, 0);
        ASSERT_EQ(ReadFrom(c, kGreeting.size(), kBoundMs).bytes, kGreeting)
            << "Commander " << round << ", alone, was not greeted at once";
        const std::string ping = "PING c\r";
        ASSERT_EQ(::send(c, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
        ASSERT_EQ(ReadFrom(c, 8, kBoundMs).bytes, "PONG c\r\r");
        Leave(c);
        MoveClock(10 * kTrial);
    }
}

TEST_F(LinkTimingTest, ASilentRefusedConnectionIsClosedAfterItsLingerTimeWhileTheListenerSleeps) {
    int a = -1, b = -1;
    ASSERT_NO_FATAL_FAILURE(ServedAndNewcomer(&a, &b));
    MoveClock(kTrial);  // A is still open when the trial ends
    const norvane::test::Received refusal = ReadFrom(b, 0, kBoundMs);
    ASSERT_EQ(refusal.bytes, kRefusal);
    ASSERT_TRUE(refusal.ended);

    // B lingers, silent and open; its time does not pass while the clock
    // stands still, and the listener sleeps till then rather than looking.
    const auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(Ms(400));
    const auto cpuUsed = ProcessCpuTime() - cpuBefore;
    EXPECT_LT(cpuUsed, Ms(100)) << "the process ran for " << cpuUsed.count() << " us of 400 ms with nothing due";

    MoveClock(norvane::Lingering::kLingerBound - Ms(1));
    EXPECT_FALSE(ResetWithin(b, 200)) << "closed before its linger time";
    MoveClock(Ms(1));
    EXPECT_TRUE(ResetWithin(b, kBoundMs)) << "still open after its linger time";

    // The served Commander carries on.
    const std::string ping = "PING a\r";
    ASSERT_EQ(::send(a, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
    EXPECT_EQ(ReadFrom(a, 8, kBoundMs).bytes, "PONG a\r\r");
}

TEST_F(LinkTimingTest, ACommanderThatReadsSlowlyButSteadilyIsNeverClosedForNotReading) {
    const int a = Connect(16 * 1024);
    ASSERT_GE(a, 0);
    ASSERT_TRUE(Greeted(a));
    // 14 MB: some 4 MB more than the system's buffers and the 5.5 s of reading
    // below take together, and less than the cap.
    const std::string line = std::string(3998, 's') + " \r";
    std::size_t queued = 0;
    while (queued < 14000000) {
        ASSERT_EQ(SendToSocket(line), static_cast<int>(line.size()));
        queued += line.size();
    }
    // At most 4 KiB every 5 ms.
    const auto began = MovedNow();
    std::size_t received = 0;
    std::string fault;
    while (received < queued && fault.empty()) {
        MoveClock(Ms(5));
        pollfd pfd{a, POLLIN, 0};
        if (::poll(&pfd, 1, kBoundMs) <= 0) {
            fault = "nothing more came";
            break;
        }
        char chunk[4096];
        const ssize_t n = ::recv(a, chunk, sizeof chunk, 0);
        if (n <= 0) {
            fault = n == 0 ? "closed" : "reset";
            break;
        }
        for (ssize_t i = 0; i < n && fault.empty(); ++i) {
            if (chunk[i] != line[(received + static_cast<std::size_t>(i)) % line.size()]) fault = "a wrong byte";
        }
        received += static_cast<std::size_t>(n);
    }
    const auto took = std::chrono::duration_cast<Ms>(MovedNow() - began);
    EXPECT_EQ(fault, "") << "after " << received << " of " << queued << " bytes and " << took.count() << " ms";
    EXPECT_GT(took, norvane::kOutputStallBound) << "the output did not wait long enough to show anything";
    // Still connected.
    EXPECT_EQ(SendToSocket(kHostLine), static_cast<int>(kHostLine.size()));
    EXPECT_EQ(ReadFrom(a, kHostLine.size(), kBoundMs).bytes, kHostLine);
}

TEST_F(LinkTimingTest, AfterAQuietSpellLinesQueuedBehindAnotherThreadsSendAreNotJudgedStalled) {
    const int a = Connect();
    ASSERT_GE(a, 0);
    ASSERT_TRUE(Greeted(a));
    std::atomic<std::size_t> received{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> readerStops{false};
    std::thread reader([&] {
        char chunk[65536];
        while (!readerStops.load()) {
            pollfd pfd{a, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(a, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ended.store(true);
                return;
            }
            received.fetch_add(static_cast<std::size_t>(n));
        }
    });
    constexpr int kRounds = 5;
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::atomic<int> dropped{0};
    std::size_t sent = 0;
    for (int round = 0; round < kRounds && dropped.load() == 0 && !ended.load(); ++round) {
        // Longer than the stall bound with nothing waiting: every byte the
        // Commander got so far has been taken.
        const auto giveUp = std::chrono::steady_clock::now() + Ms(kBoundMs);
        while (received.load() < sent && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (received.load() != sent) break;
        MoveClock(norvane::kOutputStallBound + Ms(1000));
        std::atomic<bool> go{false};
        std::vector<std::thread> hosts;
        for (int t = 0; t < kThreads; ++t) {
            hosts.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int n = 0; n < kLines; ++n) {
                    if (SendToSocket(kHostLine) < 0) dropped.fetch_add(1);
                }
            });
        }
        go.store(true);
        for (std::thread& host : hosts) host.join();
        sent += static_cast<std::size_t>(kThreads) * kLines * kHostLine.size();
    }
    const auto giveUp = std::chrono::steady_clock::now() + Ms(kBoundMs);
    while (received.load() < sent && !ended.load() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    readerStops.store(true);
    reader.join();
    EXPECT_EQ(dropped.load(), 0) << "lines were dropped";
    EXPECT_FALSE(ended.load()) << "the Commander was closed";
    EXPECT_EQ(received.load(), sent);
}

}  // namespace
#endif  // !_WIN32
