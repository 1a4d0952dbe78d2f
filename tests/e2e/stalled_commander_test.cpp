// A Commander that stops reading must not freeze the voice client: host
// threads never wait on it, its lines wait in a bounded queue, and when that
// overflows the link closes the connection (with a log line) and serves the
// next Commander at once.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class StalledCommanderTest : public E2eTest {};

TEST_F(StalledCommanderTest, EightHostThreadsFiringEventsNeverWaitAndTheStalledConnectionIsClosed) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);

    // Each call reports the controlled connection's end: one line each, 30 MB
    // in all, far more than the system's socket buffers and the queue hold.
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("event connect_status_burst 8 100000 2 0"));
    const auto burst = Sim().WaitForLine(StartsWith("SIM: burst 8x100000 longest "), Ms(120000), from);
    ASSERT_TRUE(burst.has_value()) << "the burst did not end";
    const long longestUs = std::atol(burst->c_str() + std::string("SIM: burst 8x100000 longest ").size());
    EXPECT_LE(longestUs, kLongestHostCallUs) << *burst;
    std::cout << "[ measured ] " << *burst << "\n";
    EXPECT_TRUE(Sim().WaitForLine(Contains(kOverflowLog), kNotReadingBound + kAnswer, from).has_value())
        << "no log line for the close";

    // What the Commander gets when it reads again: whole lines in order, then
    // the end of the stream. Only the line cut by the close may be partial.
    ASSERT_TRUE(commander->IsClosedByPeer(Ms(20000))) << "the stalled connection was not closed";
    const std::string received = commander->TakeBuffered();
    const std::string line = "CONNECT scHandler=2 status=0 error=0 \r";
    std::size_t whole = 0;
    std::size_t at = 0;
    for (; at + line.size() <= received.size() && received.compare(at, line.size(), line) == 0; at += line.size()) {
        ++whole;
    }
    EXPECT_GT(whole, 0u);
    EXPECT_EQ(line.compare(0, received.size() - at, received, at, received.size() - at), 0)
        << "after " << whole << " whole lines: " << testkit::Printable(received.substr(at, 80));
    commander.reset();
    ExpectNextCommanderServedAtOnce();
}

// CPU time (user and system) all threads of a process have used so far, in ms.
long CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');  // the name may hold spaces
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 of the file, utime and stime: the 12th and 13th after the name.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::stol(field);
    }
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

TEST_F(StalledCommanderTest, WhileTheCommandersSocketIsFullTheLinkWaitsForRoomAsleep) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);

    // 11 MB of lines from one host thread for a Commander that reads nothing:
    // more than the socket buffers hold, less than the queue's cap.
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("event connect_status_burst 1 300000 2 0"));
    ASSERT_TRUE(Sim().WaitForLine(StartsWith("SIM: burst 1x300000 "), Ms(60000), from).has_value());
    // The queue waits for room, within the stall bound; the thread that sends
    // it sleeps until the socket has room rather than trying again and again.
    const long before = CpuMs(Sim().Pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(Ms(1000));
    const long used = CpuMs(Sim().Pid()) - before;
    std::cout << "[ measured ] " << used << " ms of CPU in 1 s with the Commander's socket full\n";
    EXPECT_FALSE(Sim().WaitForLine(Contains("Controller link closed"), Ms(0), from).has_value()) << "closed too soon";
    EXPECT_LT(used, 300) << "a thread kept busy while the output waited";

    // Once the Commander reads, every line comes, whole and in order.
    const std::string line = "CONNECT scHandler=2 status=0 error=0 \r";
    const auto all = commander->ReadExactly(line.size() * 300000, Ms(30000));
    ASSERT_TRUE(all.has_value()) << "the queued lines did not all come";
    std::size_t whole = 0;
    for (std::size_t at = 0; at + line.size() <= all->size() && all->compare(at, line.size(), line) == 0;
         at += line.size()) {
        ++whole;
    }
    EXPECT_EQ(whole, 300000u);
}

TEST_F(StalledCommanderTest, CommanderThatSendsButNeverReadsIsDisconnectedWhileHostThreadsStayFree) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);

    // Pings whose answers the Commander never reads.
    const std::string ping = "PING " + std::string(400, 'p') + "\r";
    std::string pending;
    std::size_t sentBytes = 0;
    bool probed = false;
    bool closed = false;
    Clock::duration eventTook{};
    const auto giveUp = Clock::now() + testkit::Scaled(Ms(30000));
    while (!closed && Clock::now() < giveUp) {
        if (pending.empty()) pending = ping;
        const long sent = commander->SendWithoutWaiting(pending);
        if (sent < 0) {
            closed = true;
            break;
        }
        pending.erase(0, static_cast<std::size_t>(sent));
        sentBytes += static_cast<std::size_t>(sent);
        if (!probed && sentBytes > 1000000) {
            // Answers are piling up unread: a host event that sends a line
            // must come back at once all the same.
            probed = true;
            const auto start = Clock::now();
            EXPECT_TRUE(Sim().Send("event connect_status 2 0 5"));
            EXPECT_TRUE(Sim().Sync(Ms(10000)));
            eventTook = Clock::now() - start;
        }
        if (sent == 0) std::this_thread::sleep_for(Ms(1));
    }
    ASSERT_TRUE(probed) << "only " << sentBytes << " bytes went out";
    EXPECT_LT(eventTook, Ms(1000)) << "a host thread waited on the link";
    ASSERT_TRUE(closed) << "the link did not end the connection of a Commander that stopped reading";
    EXPECT_TRUE(Sim().WaitForLine(Contains(kOverflowLog), kAnswer).has_value());
    commander.reset();

    auto next = ConnectReplacementCommander();
    ASSERT_TRUE(next) << "the link waits for a replacement";
    ExpectAnswer(*next, "PING next\r", "PONG next\r\r");
}

}  // namespace
}  // namespace norvane::e2e
