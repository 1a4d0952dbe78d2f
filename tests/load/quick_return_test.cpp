// A Commander that closes and comes straight back, thousands of times, while
// host threads keep talk events flowing to it: it is greeted every time, never
// refused; and a second Commander while the first is there is still refused
// at once with exactly the 15 bytes.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "busy_machine.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// It has no line end, so the second test reads exactly this many bytes and then checks that
// nothing follows.
const std::string kRefusal = "QUIT errorID=88";

// Within the 240 s limit below, this leaves 60 ms a cycle on average.
constexpr int kCycles = 4000;

class QuickReturnTest : public E2eTest {};

TEST_F(QuickReturnTest, ACommanderThatComesStraightBackIsNeverRefusedWhileEventsFlow) {
    ASSERT_NO_FATAL_FAILURE(StartSim(CrowdedLobbyWorld()));
    {
        auto first = ConnectCommander();
        ASSERT_TRUE(first);
        ASSERT_EQ(OpenControlledConnection(*first, "gate-1"), 2);
    }
    TalkEventFlow events(Sim(), 2, 2, 5000, 101);
    int refused = 0;
    int cycles = 0;
    std::string firstFault;
    const auto giveUp = Clock::now() + Ms(240000);
    for (; cycles < kCycles && Clock::now() < giveUp && firstFault.empty(); ++cycles) {
        // Straight after the previous one closed.
        auto commander = CommanderClient::Connect(Sim().Port(), kAnswer);
        if (!commander) {
            firstFault = "cycle " + std::to_string(cycles) + ": no connection";
            break;
        }
        const auto head = commander->ReadExactly(kGreeting.size(), kAnswer);
        if (head != kGreeting) {
            if (head.value_or(commander->Buffered()).rfind("QUIT erro", 0) == 0) {
                ++refused;
                continue;
            }
            firstFault =
                "cycle " + std::to_string(cycles) + ": " + testkit::Printable(head.value_or(commander->Buffered()));
            break;
        }
        const std::string pong = "PONG c" + std::to_string(cycles) + "\r\r";
        if (!commander->Send(">HELLO<\rPING c" + std::to_string(cycles) + "\r") ||
            !commander->ReadUntil(pong, kAnswer).has_value()) {
            firstFault = "cycle " + std::to_string(cycles) + ": no PONG";
            break;
        }
        commander->Close();
    }
    const std::vector<std::string>& bursts = events.Stop();
    std::cout << "[ measured ] " << cycles << " cycles, " << refused << " refused, " << bursts.size()
              << " talk bursts meanwhile\n";
    EXPECT_EQ(firstFault, "");
    EXPECT_EQ(cycles, kCycles) << "the cycles did not finish in time";
    EXPECT_EQ(refused, 0) << "of " << cycles << " cycles";
    EXPECT_GE(bursts.size(), 2u) << "events did not flow the whole time";
}

TEST_F(QuickReturnTest, ASecondCommanderWhileTheFirstIsThereIsRefusedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSim(CrowdedLobbyWorld()));
    auto first = ConnectCommander();
    ASSERT_TRUE(first);
    ASSERT_EQ(OpenControlledConnection(*first, "gate-1"), 2);
    // The first Commander reads all the while, as a live one does.
    std::atomic<bool> stopReading{false};
    std::thread reading([&] {
        char chunk[65536];
        while (!stopReading.load()) {
            pollfd pfd{first->Fd(), POLLIN, 0};
            // These bytes bypass the client's own buffer and are dropped, so the main thread must
            // not read from first before the join. The 50 ms bound lets the stop flag be seen when
            // nothing comes; 0 from recv means the link closed the connection.
            if (::poll(&pfd, 1, 50) > 0 && ::recv(first->Fd(), chunk, sizeof chunk, MSG_DONTWAIT) == 0) break;
        }
    });
    TalkEventFlow events(Sim(), 2, 2, 5000, 101);
    for (int round = 0; round < 20; ++round) {
        const auto start = Clock::now();
        auto second = CommanderClient::Connect(Sim().Port(), kAnswer);
        ASSERT_TRUE(second);
        const auto refusal = second->ReadExactly(kRefusal.size(), kAnswer);
        // Taken before the wait for the close, so it covers connecting and the refusal's bytes
        // only.
        const auto took = Clock::now() - start;
        ASSERT_EQ(testkit::Printable(refusal.value_or(second->Buffered())), kRefusal) << "round " << round;
        EXPECT_TRUE(second->IsClosedByPeer(kAnswer)) << "round " << round;
        // IsClosedByPeer leaves what it reads in the buffer, so an empty one shows that the
        // refusal was all.
        EXPECT_EQ(second->Buffered(), "") << "round " << round;
        EXPECT_LT(took, Ms(1000)) << "round " << round << ": the refusal waited";
        if (round == 0) {
            std::cout << "[ measured ] refusal after "
                      << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
        }
    }
    // The events stop before the reader does, so the first Commander keeps reading until the last
    // burst has ended.
    events.Stop();
    stopReading.store(true);
    reading.join();
    // The first Commander was not disturbed: it still gets its events and answers.
    first->TakeBuffered();
    ASSERT_TRUE(first->Send("PING still\r"));
    EXPECT_TRUE(first->ReadUntil("PONG still\r\r", kAnswer).has_value());
}

}  // namespace
}  // namespace norvane::e2e
