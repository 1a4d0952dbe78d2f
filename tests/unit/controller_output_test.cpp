// The controller connection's output under partial sends: host threads
// sending numbered lines into a socket with a send buffer of a few KiB, so
// that sends go out in part and lines wait in the queue, must reach a reader
// whole, each thread's in order, none lost; and with nobody reading, the link
// never holds more than its cap for the Commander.
#if !defined(_WIN32)
#include <poll.h>
#include <sys/ioctl.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/clock.h"
#include "link/controller_socket.h"
#include "state/host_globals.h"
#include "socket_pair.h"

namespace {

using norvane::net::Socket;

#if !defined(_WIN32)
// Bytes the system holds unread for the test's end of a socket pair: all of
// them wait at the receiving end. (A loopback connection, as Windows has in
// its place, holds bytes on the sending side too, as many as the system
// chooses: under wine tens of KiB over the send buffer it reports.)
std::size_t HeldBySystem(const Socket ends[2]) {
    int unread = 0;
    ::ioctl(static_cast<int>(ends[1]), FIONREAD, &unread);
    return static_cast<std::size_t>(unread);
}
#endif

class ControllerOutputTest : public testing::Test {
protected:
    // A TCP connection for lines that must go out in part, a socket pair
    // where what the system holds must be known to the byte.
    void Attach(bool tcp) {
        ASSERT_TRUE(tcp ? norvane::test::MakeLoopbackPair(ends_) : norvane::test::MakeSocketPair(ends_));
        ASSERT_TRUE(norvane::test::SetSendBuffer(ends_[0], 4096));
        ASSERT_TRUE(wake_.Valid());
        ASSERT_TRUE(norvane::AttachController(ends_[0], &wake_));
        char greeting[9];
        ASSERT_TRUE(norvane::test::ReadExactly(ends_[1], greeting, sizeof greeting, 5000));
    }
    void TearDown() override {
        if (ends_[0] == norvane::net::kNoSocket) return;
        norvane::DetachController(ends_[0]);
        norvane::net::Close(ends_[0]);
        norvane::net::Close(ends_[1]);
    }

    Socket ends_[2] = {norvane::net::kNoSocket, norvane::net::kNoSocket};
    norvane::net::WakeUp wake_;
};

// Thread t's line n: its numbers and a filler whose length varies, so the
// points where a send stops fall anywhere in a line.
std::string NumberedLine(int thread, int n) {
    return "LINE t=" + std::to_string(thread) + " n=" + std::to_string(n) + " " +
           std::string(static_cast<std::size_t>(n * 37 % 300), static_cast<char>('a' + thread)) + " \r";
}

TEST_F(ControllerOutputTest, LinesOfSeveralThreadsStayWholeAndInOrderWhenSendsGoOutInPart) {
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;  // about 2 MB in all: well below the cap
    std::atomic<bool> sendersDone{false};
    std::atomic<int> dropped{0};
    ASSERT_NO_FATAL_FAILURE(Attach(true));

    // The serving thread's part: woken when lines wait, it sends them as the
    // socket takes them.
    std::thread serving([&] {
        while (!sendersDone.load() || norvane::ControllerHasQueued(ends_[0])) {
            norvane::net::Watch watch{ends_[0], false, norvane::ControllerHasQueued(ends_[0]), false, false};
            if (norvane::net::Wait(&watch, 1, &wake_, 50) == norvane::net::WaitResult::WokenUp) wake_.Clear();
            norvane::FlushController(ends_[0]);
        }
    });
    std::string received;
    std::thread reader([&] {
        const std::size_t expected = [] {
            std::size_t total = 0;
            for (int t = 0; t < kThreads; ++t) {
                for (int n = 0; n < kLines; ++n) total += NumberedLine(t, n).size();
            }
            return total;
        }();
        char chunk[1500];  // small reads: the reader falls behind now and then
        for (int idle = 0; received.size() < expected && idle < 400;) {
            const long n = norvane::net::Receive(ends_[1], chunk, sizeof chunk);
            if (n > 0) {
                received.append(chunk, static_cast<std::size_t>(n));
                idle = 0;
            } else if (n == norvane::net::kWouldBlock) {
                norvane::net::Watch watch{ends_[1], true, false, false, false};
                if (norvane::net::Wait(&watch, 1, nullptr, 50) == norvane::net::WaitResult::TimedOut) ++idle;
            } else {
                break;
            }
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int n = 0; n < kLines; ++n) {
                if (SendToSocket(NumberedLine(t, n)) < 0) dropped.fetch_add(1);
            }
        });
    }
    for (std::thread& s : senders) s.join();
    sendersDone.store(true);
    serving.join();
    reader.join();
    EXPECT_EQ(dropped.load(), 0);

    int next[kThreads] = {};
    std::size_t at = 0;
    std::string fault;
    while (at < received.size() && fault.empty()) {
        const std::size_t end = received.find('\r', at);
        const std::string line = received.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        int t = -1, n = -1;
        if (std::sscanf(line.c_str(), "LINE t=%d n=%d ", &t, &n) != 2 || t < 0 || t >= kThreads ||
            line != NumberedLine(t, n)) {
            fault = "not a whole line at byte " + std::to_string(at) + ": " + line.substr(0, 60);
        } else if (n != next[t]) {
            fault = "thread " + std::to_string(t) + ": line " + std::to_string(n) + " where " +
                    std::to_string(next[t]) + " was due";
        } else {
            ++next[t];
        }
        at = end == std::string::npos ? received.size() : end + 1;
    }
    EXPECT_EQ(fault, "");
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "lines of thread " << t << " lost";
}

TEST_F(ControllerOutputTest, WithNobodyReadingTheLinkNeverHoldsMoreThanItsCap) {
    // Nobody reads and nothing sends the queue: what the link took and the
    // system does not hold waits in the link.
    constexpr int kThreads = 4;
    ASSERT_NO_FATAL_FAILURE(Attach(false));
    std::atomic<std::size_t> accepted{0};
    std::atomic<bool> closed{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int n = 0; !closed.load(); ++n) {
                const int taken = SendToSocket(NumberedLine(t, n));
                if (taken < 0) {
                    closed.store(true);
                } else {
                    accepted.fetch_add(static_cast<std::size_t>(taken));
                }
            }
        });
    }
#if !defined(_WIN32)
    // While they send, where what the system holds is known to the byte.
    std::size_t worst = 0;
    while (!closed.load()) {
        const std::size_t taken = accepted.load();  // first: a send meanwhile only lowers the figure
        const std::size_t held = HeldBySystem(ends_);
        if (taken > held && taken - held > worst) worst = taken - held;
    }
    EXPECT_LE(worst, norvane::kOutputQueueCap);
#endif
    for (std::thread& s : senders) s.join();
    // Once the link has shut its end, every byte the system took reaches the
    // reader, so the rest is exactly what the link held as it closed.
    const std::size_t delivered = norvane::test::ReadUntilClosed(ends_[1], 10000).size();
    const std::size_t inLink = accepted.load() - delivered;
    EXPECT_LE(inLink, norvane::kOutputQueueCap);
    // And the cap, not something sooner, ended the connection.
    EXPECT_GT(accepted.load() + norvane::kSendBufferSize, norvane::kOutputQueueCap);
    EXPECT_EQ(ClientSocket.load(), norvane::net::kNoSocket);
    EXPECT_EQ(SendToSocket(NumberedLine(0, 0)), -1) << "a line was taken after the close";
}

#if defined(__linux__)
// The host's log, for the link's log lines; the host table is restored at the end.
class KeptLog {
public:
    KeptLog() : saved_(ts3Functions) {
        ts3Functions = TS3Functions{};
        ts3Functions.logMessage = &Keep;
        lines_.clear();
        norvane::SetHostAvailable(true);
    }
    ~KeptLog() {
        norvane::SetHostAvailable(false);
        ts3Functions = saved_;
    }
    static std::vector<std::string> Lines() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    static unsigned int Keep(const char* message, LogLevel, const char*, uint64) {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(message);
        return 0;
    }
    TS3Functions saved_;
    static inline std::mutex mutex_;
    static inline std::vector<std::string> lines_;
};

// A steady clock that stands still while the test runs.
class StillClock {
public:
    StillClock() : saved_(norvane::SetSteadyClock(&Now)) {}
    ~StillClock() { norvane::SetSteadyClock(saved_); }

private:
    static norvane::SteadyTime Now() { return norvane::SteadyTime{}; }
    norvane::SteadyClockFunction saved_;
};

// The Commander's end shows the link's end of the connection shut.
bool ShutByLink(Socket commander) {
    pollfd pfd{static_cast<int>(commander), POLLRDHUP, 0};
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Where the system's share is known to the byte (a socket pair holds it all
// at the reading end): the cap itself is kept, one byte more is not. The
// clock stands still, so no stall ends the connection however long filling
// takes.
TEST_F(ControllerOutputTest, WithNobodyReadingExactlyTheCapWaitsAndOneByteMoreClosesWithTheCapsLogLine) {
    const KeptLog log;
    const StillClock clock;
    ASSERT_NO_FATAL_FAILURE(Attach(false));
    const std::string filler = std::string(3998, 'f') + " \r";
    std::size_t accepted = 0;
    const auto waiting = [&] { return accepted - HeldBySystem(ends_); };
    // Until lines wait (nobody sends them on) and the rest fits in one line.
    while (waiting() == 0 || norvane::kOutputQueueCap - waiting() >= norvane::kSendBufferSize) {
        ASSERT_EQ(SendToSocket(filler), static_cast<int>(filler.size()));
        accepted += filler.size();
    }
    const std::string last = std::string(norvane::kOutputQueueCap - waiting() - 1, 'l') + "\r";
    EXPECT_EQ(SendToSocket(last), static_cast<int>(last.size()));
    accepted += last.size();
    EXPECT_EQ(waiting(), norvane::kOutputQueueCap);
    EXPECT_EQ(ClientSocket.load(), ends_[0]);
    EXPECT_FALSE(ShutByLink(ends_[1])) << "closed with exactly the cap waiting";
    EXPECT_EQ(KeptLog::Lines(), std::vector<std::string>{});

    EXPECT_EQ(SendToSocket("\r"), -1);
    EXPECT_EQ(ClientSocket.load(), norvane::net::kNoSocket);
    EXPECT_TRUE(ShutByLink(ends_[1])) << "still open with one byte more than the cap waiting";
    EXPECT_EQ(KeptLog::Lines(), std::vector<std::string>{"Controller link closed: the Commander left 16777217 bytes "
                                                         "of output unread, more than the cap of 16777216 bytes"});
}
#endif

}  // namespace
