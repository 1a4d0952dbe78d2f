// What every end-to-end test shares: the simulator with the built plug-in in
// its own directory on its own port, and Commanders talking to it over TCP.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testkit/commander_client.h"
#include "testkit/printable.h"
#include "testkit/sim_process.h"
#include "testkit/time_scale.h"

namespace norvane::e2e {

using testkit::CommanderClient;
using testkit::Contains;
using testkit::Equals;
using testkit::Ms;
using testkit::SimOptions;
using testkit::SimProcess;
using testkit::StartsWith;

// Bounds. Generous, as sanitizer builds run several times slower; a passing
// test never waits them out except for the short quiet periods.
inline constexpr Ms kAnswer{4000};     // an answer or a host call that must come
inline constexpr Ms kQuiet{400};       // how long "nothing arrives" is watched
inline constexpr Ms kShutdown{25000};  // end of input to process exit (5 s of it is the plug-in's wait)

inline const std::string kGreeting("<HELLO>\r\0", 9);
// The start of the log line written when the link closes a Commander that
// does not read (output waited too long, or passed the cap).
inline const std::string kOverflowLog = "Controller link closed: the Commander left ";
// The link's bound for output that waits with no byte taken: a Commander
// that stops reading below the link's memory cap is closed this long after
// the last byte it took.
inline constexpr Ms kNotReadingBound{5000};
// The longest a host call may take while a Commander is stalled. Handing a
// line over takes microseconds, but eight host threads in a tight loop on a
// small or loaded machine (or under a sanitizer) are preempted now and then;
// this leaves room for that and is still far below any wait on the Commander.
inline constexpr long kLongestHostCallUs = 250000;

// The wall clock's seconds as the plug-in reads them (std::time may lag them
// by a clock tick, so a stamp the plug-in just made could seem to come later).
inline long long WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The small world most tests start from: server "Alpha Base", channel 12
// "Lobby" (where connects land), next handler 2, next own client 7.
std::vector<std::string> AlphaWorld();

class E2eTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the simulator and waits until the plug-in listens; a failure
    // ends the test (use ASSERT_NO_FATAL_FAILURE around it).
    void StartSim(SimOptions options = {});
    void StartSim(std::vector<std::string> world) {
        SimOptions options;
        options.world = std::move(world);
        StartSim(std::move(options));
    }
    SimProcess& Sim() { return *sim_; }
    // The simulator is started with SimOptions::shortShutdown, so a test does
    // not wait out the plug-in's five seconds at its end; a test of what comes
    // after them (the wait, the return, the unload) sets this first.
    bool wholeShutdown_ = false;

    // Several gates in one simulator need a working directory per thread, which
    // the simulator has on POSIX systems only; elsewhere the test is skipped.
    static bool SimulatorOnWindows();
    void SkipUnlessSeveralGates() {
        if (SimulatorOnWindows()) GTEST_SKIP() << "several gates need the simulator's POSIX side";
    }

    // A Commander that has connected (to gate 1, or to another gate of a run
    // with several) and received the nine greeting bytes.
    // The supervision timer's STATUS lines come every 10 s whenever a
    // connection is controlled; they are dropped unless a test asks for them.
    std::unique_ptr<CommanderClient> ConnectCommander(bool withStatusLines = false, int gate = 1);

    // A Commander after another one has left. The link may not have seen the
    // old connection end yet and refuse the new one; such an attempt is
    // repeated for a while (taking over at once is a test of its own).
    std::unique_ptr<CommanderClient> ConnectReplacementCommander();

    // Sends bytes, then reads exactly as many bytes as expected holds and
    // compares them; the next quiet period must bring nothing more.
    void ExpectAnswer(CommanderClient& commander, const std::string& send, const std::string& expected);
    // After a Commander was let go: the next one is taken within a second and
    // answered.
    void ExpectNextCommanderServedAtOnce();
    // Sends bytes; nothing may arrive during the quiet period.
    void ExpectNoAnswer(CommanderClient& commander, const std::string& send);
    // For commands that change own properties: besides the answer (expected,
    // "" for none) only whole SELFVAR lines may arrive, the host's report of
    // what the command's flush changed.
    void ExpectAnswerAmongSelfVariableLines(CommanderClient& commander, const std::string& send,
                                            const std::string& expected = "");

    // GW_CONNECT on the simulator's next handler (of the given gate), waiting
    // until the host has reported it established and the event lines have
    // arrived: CONNECT, SERVERINFO and the SELFVAR of the voice input being
    // switched off. Returns the handler id (0 on failure, with a test failure
    // recorded).
    int OpenControlledConnection(CommanderClient& commander, const std::string& gateUid, int gate = 1);

    // A simulator with an established connection not under control (handler 5),
    // AlphaWorld and the extra world lines, and a Commander that has taken the
    // next connection (handler 2, gate-1) under control. Null on failure.
    std::unique_ptr<CommanderClient> StartWithControlledGate(const std::vector<std::string>& extra = {});

    // Two gates on one server, both in Lobby: gate 1's Commander controls
    // handler 1 with own client 5, gate 2's handler 2 with own client 7. Both
    // null on failure; skips the test where the simulator runs one gate only.
    struct TwoGates {
        std::unique_ptr<CommanderClient> first;
        std::unique_ptr<CommanderClient> second;
    };
    TwoGates StartTwoControlledGates();

    // GW_STOP of a controlled connection: exactly the answer, the host's end of
    // the connection, and no line for it to the Commander.
    void ExpectGateStop(CommanderClient& commander, int handler, const std::string& send, const std::string& expected);

    // Host calls of one operation printed at or after line index from, all
    // of them up to now.
    std::vector<std::string> CallsOf(const std::string& operation, std::size_t from = 0);
    // Every host call printed at or after line index from, without "CALL: ",
    // with each return code shown as RC; the calls that make return codes and
    // the supervision timer's handler lists are left out.
    std::vector<std::string> HostCallsSince(std::size_t from);

    // Ends the simulator's input and waits for its exit; returns the status.
    int ShutDown();
    // The simulator's count of host blocks the plug-in never released; -1
    // when it did not report one.
    long UnreleasedHostBlocks();

private:
    std::unique_ptr<SimProcess> sim_;
    bool ended_ = false;
};

}  // namespace norvane::e2e
