// The link's goodbye at shutdown, in process and without the host's five-second
// wait, so the race between the thread that says it, the serving thread that
// closes the connection and other threads' lines can be tried hundreds of
// times: the Commander always gets the goodbye as its last bytes, then an
// orderly end of stream.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "link/controller_link.h"
#include "link/controller_socket.h"
#include "loopback_commander.h"
#include "plugin/lifecycle.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

const std::string kGreeting("<HELLO>\r\0", 9);
const std::string kGoodbye = "QUIT errorID=0 \r";
const std::string kHostLine = "SELFVAR scHandler=2 flag=10 oldValue=0 newValue=1 \r";
constexpr auto kBound = Ms(3000);

using norvane::test::ConnectTo;
using norvane::test::Received;

Received ReadFrom(int fd, std::size_t want) {
    return norvane::test::ReadFrom(fd, want, static_cast<int>(kBound.count()));
}

std::string Shown(const std::string& bytes) {
    std::string shown;
    for (const char c : bytes) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return shown;
}

bool Attached() { return norvane::test::Attached(static_cast<int>(kBound.count())); }

// A busy wait of about n microseconds: it moves the goodbye across the moment
// the serving thread wakes for the stop.
void Spin(int microseconds) {
    const auto until = Clock::now() + std::chrono::microseconds(microseconds);
    while (Clock::now() < until) {
    }
}

struct GoodbyeCase {
    const char* name;
    bool hostLines;       // a host thread sends lines until the goodbye
    bool commanderPings;  // the Commander sends pings until the end of stream
};

// Whole lines the plug-in may send before the goodbye: the host thread's, and
// the answers to pings taken before the stop.
std::string WithoutLinesBeforeTheGoodbye(std::string bytes) {
    for (;;) {
        if (bytes.compare(0, kHostLine.size(), kHostLine) == 0) {
            bytes.erase(0, kHostLine.size());
        } else if (bytes.compare(0, 7, "PONG p\r") == 0 && bytes.compare(7, 1, "\r") == 0) {
            bytes.erase(0, 8);  // the parameter text keeps its carriage return
        } else {
            return bytes;
        }
    }
}

class LinkGoodbyeTest : public testing::TestWithParam<GoodbyeCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(place_.Enter());
        port_ = place_.Port();
    }
    void TearDown() override {
        place_.Leave();
        norvane::ResetControllerOutput();  // other tests in this process attach connections of their own
    }

    // One start, one Commander, one shutdown; empty when the stream was right.
    std::string Try(int delayMicroseconds, const GoodbyeCase& how) {
        if (!norvane::StartLink()) return "the link did not start";
        const int fd = ConnectTo(port_);
        std::string failure;
        if (fd < 0) {
            failure = "no connection";
        } else if (ReadFrom(fd, kGreeting.size()).bytes != kGreeting || !Attached()) {
            failure = "no greeting";
        }
        std::atomic<bool> hostStops{false};
        std::atomic<bool> commanderStops{false};
        std::thread host;
        std::thread commander;
        if (failure.empty() && how.hostLines) {
            host = std::thread([&] {
                while (!hostStops.load()) SendToSocket(kHostLine);
            });
        }
        if (failure.empty() && how.commanderPings) {
            commander = std::thread([&] {
                const std::string ping = "PING p\r";
                while (!commanderStops.load()) {
                    if (::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
                    std::this_thread::yield();
                }
            });
        }
        if (host.joinable() || commander.joinable()) std::this_thread::sleep_for(Ms(1));
        // The order of the plug-in's shutdown.
        norvane::BeginLinkStop();
        Spin(delayMicroseconds);
        norvane::SayGoodbye(kGoodbye.c_str());
        hostStops.store(true);
        if (host.joinable()) host.join();
        if (failure.empty()) {
            const Received got = ReadFrom(fd, 0);
            commanderStops.store(true);
            if (WithoutLinesBeforeTheGoodbye(got.bytes) != kGoodbye) {
                failure = std::string("the stream does not end with the goodbye") +
                          (got.reset   ? " (reset)"
                           : got.ended ? " (closed)"
                                       : "") +
                          ": ..." + Shown(got.bytes.substr(got.bytes.size() > 40 ? got.bytes.size() - 40 : 0));
            } else if (got.reset) {
                failure = "reset after the goodbye";
            } else if (!got.ended) {
                failure = "no end of stream after the goodbye";
            }
        }
        commanderStops.store(true);
        if (commander.joinable()) commander.join();
        if (fd >= 0) ::close(fd);
        if (!norvane::JoinLink(kBound)) failure += "; the link's threads did not end";
        return failure;
    }

    norvane::test::LinkPlace place_;
    int port_ = 0;
};

TEST_P(LinkGoodbyeTest, TheGoodbyeIsTheLastLineAndEndsInAnOrderlyClose) {
    constexpr int kTries = 1000;
    constexpr int kEnoughTries = 100;
    // Up to 1000 shutdowns in 40 s; on a crowded machine (a sanitizer beside
    // another flavour on two cores) on until 100 have been tried, within a
    // bound below the test's time-out.
    const auto start = Clock::now();
    const auto enough = start + std::chrono::seconds(40);
    const auto giveUp = start + std::chrono::seconds(200);
    int failed = 0;
    int tried = 0;
    std::string first;
    for (; tried < kTries && (Clock::now() < enough || tried < kEnoughTries) && Clock::now() < giveUp; ++tried) {
        const std::string failure = Try(tried % 20 * 5, GetParam());
        if (failure.empty()) continue;
        if (++failed == 1) first = failure;
        if (failed == 5) break;
    }
    EXPECT_EQ(failed, 0) << "of " << tried << " shutdowns; first: " << first;
    EXPECT_GE(tried, kEnoughTries);
}

// The goodbye said while a Commander that has just connected is being
// greeted: it gets both, the greeting first and the goodbye last, or neither.
TEST_P(LinkGoodbyeTest, AGoodbyeWhileTheGreetingIsSentComesAfterIt) {
    constexpr int kTries = 400;
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    int tried = 0, greeted = 0;
    std::string failure;
    for (; tried < kTries && Clock::now() < giveUp && failure.empty(); ++tried) {
        ASSERT_TRUE(norvane::StartLink());
        const int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        std::atomic<bool> hostStops{false};
        std::thread host;
        if (GetParam().hostLines) {
            host = std::thread([&] {
                while (!hostStops.load()) SendToSocket(kHostLine);
            });
        }
        // Sweeps of 5 to 25 microsecond steps: a slower build greets later.
        Spin(tried % 40 * 5 * (1 + tried / 40 % 5));
        norvane::BeginLinkStop();
        norvane::SayGoodbye(kGoodbye.c_str());
        hostStops.store(true);
        if (host.joinable()) host.join();
        const Received got = ReadFrom(fd, 0);
        ::close(fd);
        if (got.bytes.compare(0, kGreeting.size(), kGreeting) == 0) {
            ++greeted;
            if (WithoutLinesBeforeTheGoodbye(got.bytes.substr(kGreeting.size())) != kGoodbye) {
                failure = "greeted, then: " + Shown(got.bytes.substr(kGreeting.size()));
            }
        } else if (!got.bytes.empty()) {
            failure = "not greeted, yet got: " + Shown(got.bytes);
        }
        if (!norvane::JoinLink(kBound)) failure += "; the link's threads did not end";
    }
    EXPECT_EQ(failure, "") << "after " << tried << " tries";
    EXPECT_GT(greeted, 0) << "no try reached the greeting";
}

const GoodbyeCase kCases[] = {
    {"SilentCommander", false, false},
    {"HostThreadSending", true, false},
    {"CommanderSending", false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LinkGoodbyeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoodbyeCase>& param) { return param.param.name; });

}  // namespace
#endif  // !_WIN32
