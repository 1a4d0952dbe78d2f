// Shutdown at the end of the simulator's input: every connection with a
// status above 0 is stopped with "*** QRT ***", the Commander hears
// "QUIT errorID=0 \r", all threads end, the plug-in waits its five seconds,
// and the host gets back every block it handed out.
#include <chrono>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Handlers 1 to 4 in the states shutdown tells apart.
std::vector<std::string> HandlerWorld() {
    // Handler 3 has status 0 and is the one to be left alone. The others have 4, 1 and 3, so a
    // plug-in that stopped only one particular status would fail.
    return {"world handler 1 4", "world handler 2 1", "world handler 3 0", "world handler 4 3"};
}

// Compared as a whole list, so a missing, additional or reordered stop fails, as does a call that
// did not return 0.
const std::vector<std::string> kExpectedStops = {
    "CALL: stopConnection(1, \"*** QRT ***\") = 0",
    "CALL: stopConnection(2, \"*** QRT ***\") = 0",
    "CALL: stopConnection(4, \"*** QRT ***\") = 0",
};

class ShutdownTest : public E2eTest {
protected:
    // Set in the constructor, so it is in place before a test body calls StartSim.
    ShutdownTest() { wholeShutdown_ = true; }
};

TEST_F(ShutdownTest, CommanderHearsQuitHandlersAboveStatusZeroAreStoppedAndTheHostGetsEverythingBack) {
    ASSERT_NO_FATAL_FAILURE(StartSim(HandlerWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // The answered PING shows that the link is being served before the input ends, and reading the
    // answer leaves the stream empty for the QUIT line.
    ExpectAnswer(*commander, "PING up\r", "PONG up\r\r");
    const std::size_t from = Sim().LineCount();

    Sim().CloseInput();
    // "QUIT errorID=0 \r" is 16 bytes long, counting the blank and the carriage return.
    const auto quit = commander->ReadExactly(16, kShutdown);
    const auto quitAt = Clock::now();
    EXPECT_EQ(testkit::Printable(quit.value_or(commander->Buffered())), "QUIT errorID=0 \\r");
    // The close is awaited before the buffer is looked at: only then can nothing more arrive,
    // which makes the empty buffer below conclusive.
    EXPECT_TRUE(commander->IsClosedByPeer(kShutdown)) << "the plug-in closes the link";
    EXPECT_EQ(testkit::Printable(commander->Buffered()), "") << "nothing after the QUIT line";

    EXPECT_EQ(ShutDown(), 0);
    const auto exitedAt = Clock::now();
    // The clock starts when the test has read the QUIT line, which may be a little after the wait
    // began. The bound is therefore 500 ms below the full 5000.
    EXPECT_GE(exitedAt - quitAt, Ms(4500)) << "the plug-in waits 5000 ms before it returns to the host";
    EXPECT_EQ(CallsOf("stopConnection", from), kExpectedStops);
    EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: shutdown returned"), Ms(0), from).has_value());
    EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: unloaded"), Ms(0), from).has_value());
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
    EXPECT_FALSE(Sim().WaitForLine(Contains("did not end within"), Ms(0)).has_value()) << "every thread ended";
}

TEST_F(ShutdownTest, WithoutCommanderTheConnectionsAreStoppedAllTheSame) {
    ASSERT_NO_FATAL_FAILURE(StartSim(HandlerWorld()));
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(CallsOf("stopConnection"), kExpectedStops);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
    EXPECT_FALSE(Sim().WaitForLine(Contains("DISCONNECTED"), Ms(0)).has_value())
        << "no Commander ever connected, so no connection thread ended";
}

// The five seconds are a floor, with or without a Commander: the host gets
// control back no sooner, measured by the simulator around the call.
class ShutdownWaitTest : public E2eTest, public testing::WithParamInterface<bool> {
protected:
    ShutdownWaitTest() { wholeShutdown_ = true; }
};

TEST_P(ShutdownWaitTest, ReturnsNoSoonerThanFiveSecondsAfterItWasCalled) {
    SimOptions options;
    // Makes the simulator print the shutdown_took_us line that is read below.
    options.arguments = {"--timing"};
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    // Held until the end of the test, so in the connected run the Commander is still there when
    // shutdown begins.
    auto commander = GetParam() ? ConnectCommander() : nullptr;
    if (GetParam()) {
        ASSERT_TRUE(commander);
    }
    EXPECT_EQ(ShutDown(), 0);
    const auto took = Sim().WaitForLine(StartsWith("SIM: timing shutdown_took_us "), Ms(0));
    ASSERT_TRUE(took.has_value());
    // The number follows the last blank and is in microseconds, so 5000000 is five seconds. No
    // allowance is needed as in the test above, because the simulator measures around the call
    // itself.
    EXPECT_GE(std::stoll(took->substr(took->rfind(' ') + 1)), 5000000) << *took;
}

INSTANTIATE_TEST_SUITE_P(Commander, ShutdownWaitTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Connected" : "None"; });

TEST_F(ShutdownTest, ControlledConnectionIsStoppedLikeAnyOther) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const int handler = OpenControlledConnection(*commander, "gate-1");
    // The expected stop line below names connection 2 literally, so another number has to end the
    // test here.
    ASSERT_EQ(handler, 2);
    const std::size_t from = Sim().LineCount();
    Sim().CloseInput();
    const auto quit = commander->ReadExactly(16, kShutdown);
    EXPECT_EQ(testkit::Printable(quit.value_or(commander->Buffered())), "QUIT errorID=0 \\r");
    EXPECT_TRUE(commander->IsClosedByPeer(kShutdown));
    EXPECT_EQ(testkit::Printable(commander->Buffered()), "") << "its end is not reported after the QUIT line";
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(CallsOf("stopConnection", from),
              std::vector<std::string>{"CALL: stopConnection(2, \"*** QRT ***\") = 0"});
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

// A host may report the stopped connection's end inside stopConnection; the
// controlled connection's CONNECT status=0 line then shows that the stops come
// before the goodbye.
TEST_F(ShutdownTest, StopsComeBeforeTheGoodbye) {
    std::vector<std::string> world = AlphaWorld();
    // Has the simulator report the connection's end from within stopConnection, which makes the
    // order of stop and goodbye visible to the Commander.
    world.push_back("world stop_event inside");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const int handler = OpenControlledConnection(*commander, "gate-1");
    ASSERT_EQ(handler, 2);
    const std::size_t from = Sim().LineCount();
    Sim().CloseInput();
    const std::string expected = "CONNECT scHandler=2 status=0 error=0 \rQUIT errorID=0 \r";
    // Both lines are read as one block, so a QUIT sent before the stops would show up as a
    // mismatch.
    const auto lines = commander->ReadExactly(expected.size(), kShutdown);
    EXPECT_EQ(testkit::Printable(lines.value_or(commander->Buffered())), testkit::Printable(expected));
    EXPECT_TRUE(commander->IsClosedByPeer(kShutdown));
    EXPECT_EQ(testkit::Printable(commander->Buffered()), "");
    EXPECT_EQ(ShutDown(), 0);
    // The event was raised inside the stop, on the shutdown's thread.
    std::size_t eventAt = 0;
    std::size_t stopAt = 0;
    ASSERT_TRUE(Sim().WaitForLine(Equals("SIM: event onConnectStatusChangeEvent(2, 0, 0)"), Ms(0), from, &eventAt));
    ASSERT_TRUE(Sim().WaitForLine(Equals("CALL: stopConnection(2, \"*** QRT ***\") = 0"), Ms(0), from, &stopAt));
    // The call's line carries its result, so it is printed once the call has returned. An event
    // raised inside it therefore has the smaller line number.
    EXPECT_LT(eventAt, stopAt);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

TEST_F(ShutdownTest, HandlerListThatCannotBeHadStopsNothingAndTheRestRunsAsUsual) {
    ASSERT_NO_FATAL_FAILURE(StartSim(HandlerWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_TRUE(Sim().Send("fail getServerConnectionHandlerList always"));
    // Makes sure the failure is in force before the end of input starts the shutdown.
    ASSERT_TRUE(Sim().Sync());
    Sim().CloseInput();
    const auto quit = commander->ReadExactly(16, kShutdown);
    EXPECT_EQ(testkit::Printable(quit.value_or(commander->Buffered())), "QUIT errorID=0 \\r");
    EXPECT_EQ(ShutDown(), 0);
    // This world has three handlers above status 0, which the first test sees stopped. Here the
    // empty list of calls comes from the failed query, while the QUIT line and exit code 0 stay
    // the same.
    EXPECT_TRUE(CallsOf("stopConnection").empty());
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

}  // namespace
}  // namespace norvane::e2e
