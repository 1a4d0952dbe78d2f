/*
 * Runs the simulator for one test, connects TCP clients to the plug-in in it, and compares what
 * arrives on the socket with what the simulator prints. StartSim must come first, because the
 * other helpers use the process it creates; TearDown ends that process unless ShutDown already
 * has, then checks the sanitizer report. Checks on printed lines note a line index before acting
 * and search from there, usually after a Sync, so that older lines cannot match. An ASSERT in a
 * helper leaves only that helper, so callers must look at HasFatalFailure, IsSkipped or a null
 * pointer themselves.
 */
#include "e2e_fixture.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <thread>

namespace norvane::e2e {

namespace {
const std::string kStatusLinePrefix = "STATUS  ";
}  // namespace

// Tests rely on these numbers: the first connect is expected to return handler 2, and a relayed
// text with fromID=7 counts as the gate's own. Changing one here means changing those
// expectations.
std::vector<std::string> AlphaWorld() {
    return {
        "world server_name \"Alpha Base\"",
        "world channel 12 0 Lobby",
        "world default_channel 12",
        "world next_handler 2",
        "world next_client 7",
    };
}

bool E2eTest::SimulatorOnWindows() {
    const std::vector<std::string> command = testkit::SimCommand();
    // Looks at each word, not just the first, so a program started through a wrapper is found too.
    // The size check keeps size() - 4 from wrapping around on short words.
    for (const std::string& word : command) {
        if (word.size() >= 4 && word.compare(word.size() - 4, 4, ".exe") == 0) return true;
    }
    return false;
}

void E2eTest::StartSim(SimOptions options) {
    // Only ever switches the short shutdown on. A test that needs the full wait must set
    // wholeShutdown_ before this call, since the options are handed over here.
    if (!wholeShutdown_) options.shortShutdown = true;
    sim_ = std::make_unique<SimProcess>(std::move(options));
    ASSERT_TRUE(sim_->Start()) << sim_->Error();
    // The supervision timer's first pass runs as its thread starts; on a slow
    // machine (or under valgrind) that can be after init returned. Its host
    // call comes first, so a test that counts calls from here on sees only its own.
    sim_->WaitForLine(StartsWith("CALL: getServerConnectionHandlerList("), kAnswer);
}

void E2eTest::TearDown() {
    // There is no process when a test was skipped or ended before StartSim.
    if (!sim_) return;
    // ended_ covers a test that called ShutDown itself, and Running() a simulator that has already
    // gone.
    if (!ended_ && sim_->Running()) {
        // Every test ends with a clean shutdown of the plug-in.
        const int status = ShutDown();
        EXPECT_EQ(status, 0) << "simulator exit status at the end of the test";
    }
    // Read after the shutdown, because leak checkers report only when a process exits.
    const std::string report = sim_->SanitizerReport();
    EXPECT_TRUE(report.empty()) << report;
    if (HasFailure()) std::cerr << "--- simulator output (port " << sim_->Port() << ") ---\n" << sim_->Transcript();
}

std::unique_ptr<CommanderClient> E2eTest::ConnectCommander(bool withStatusLines, int gate) {
    auto commander = CommanderClient::Connect(sim_->Port(gate), kAnswer);
    if (!commander) {
        ADD_FAILURE() << "no connection to 127.0.0.1:" << sim_->Port(gate);
        return nullptr;
    }
    const auto greeting = commander->ReadExactly(kGreeting.size(), kAnswer);
    // If fewer than nine bytes came, the printable form of what did arrive takes the greeting's
    // place, so the failure message shows it.
    EXPECT_EQ(greeting.value_or(testkit::Printable(commander->Buffered())), kGreeting) << "greeting";
    if (!withStatusLines) commander->IgnoreLinesStartingWith(kStatusLinePrefix);
    return commander;
}

// Tries until a connection gets the greeting. A refusal is told apart by its first nine bytes, the
// greeting's length: "QUIT erro" leads to another try after 50 ms, while other bytes, silence or a
// failed connect end the loop at once with a test failure.
std::unique_ptr<CommanderClient> E2eTest::ConnectReplacementCommander() {
    const auto deadline = std::chrono::steady_clock::now() + testkit::Scaled(kAnswer);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
        auto commander = CommanderClient::Connect(sim_->Port(), kAnswer);
        if (!commander) break;
        const auto greeting = commander->ReadExactly(kGreeting.size(), kAnswer);
        // An empty optional compares unequal to the greeting, so a read that timed out falls
        // through to the check of what was buffered.
        if (greeting == kGreeting) {
            commander->IgnoreLinesStartingWith(kStatusLinePrefix);
            return commander;
        }
        last = greeting.value_or(commander->Buffered());
        if (last != "QUIT erro") break;  // anything but the start of the refusal is wrong
        std::this_thread::sleep_for(Ms(50));
    }
    ADD_FAILURE() << "no replacement Commander was greeted; last got " << testkit::Printable(last);
    return nullptr;
}

void E2eTest::ExpectNextCommanderServedAtOnce() {
    // The clock starts before the connect, so the limit covers connecting and the greeting
    // together. ConnectCommander does not retry, so a refusal fails the test rather than costing
    // time.
    const auto start = std::chrono::steady_clock::now();
    auto next = ConnectCommander();
    ASSERT_TRUE(next);
    EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(1000)) << "the next Commander waited";
    ExpectAnswer(*next, "PING next\r", "PONG next\r\r");
}

// For "PING next\r" the expected "PONG next\r\r" is 11 bytes. Fewer than that fail the ASSERT,
// other bytes fail the comparison, and a twelfth is caught by the quiet period. Each call
// therefore costs at least kQuiet when it passes.
void E2eTest::ExpectAnswer(CommanderClient& commander, const std::string& send, const std::string& expected) {
    ASSERT_TRUE(commander.Send(send)) << "sending " << testkit::Printable(send);
    const auto answer = commander.ReadExactly(expected.size(), kAnswer);
    ASSERT_TRUE(answer.has_value()) << "for " << testkit::Printable(send) << " expected "
                                    << testkit::Printable(expected) << ", got only "
                                    << testkit::Printable(commander.Buffered());
    EXPECT_EQ(testkit::Printable(*answer), testkit::Printable(expected)) << "for " << testkit::Printable(send);
    EXPECT_EQ(testkit::Printable(commander.ExpectNothing(kQuiet)), "") << "after " << testkit::Printable(send);
}

void E2eTest::ExpectNoAnswer(CommanderClient& commander, const std::string& send) {
    ASSERT_TRUE(commander.Send(send)) << "sending " << testkit::Printable(send);
    EXPECT_EQ(testkit::Printable(commander.ExpectNothing(kQuiet)), "") << "for " << testkit::Printable(send);
}

// SELFVAR lines may come before or after the answer. What precedes the answer is cut out and
// joined with what follows it, and the whole is then checked line by line.
void E2eTest::ExpectAnswerAmongSelfVariableLines(CommanderClient& commander, const std::string& send,
                                                 const std::string& expected) {
    ASSERT_TRUE(commander.Send(send)) << "sending " << testkit::Printable(send);
    std::string arrived;
    if (!expected.empty()) {
        const auto upTo = commander.ReadUntil(expected, kAnswer);
        ASSERT_TRUE(upTo.has_value()) << "for " << testkit::Printable(send) << " expected "
                                      << testkit::Printable(expected) << ", got "
                                      << testkit::Printable(commander.Buffered());
        arrived = upTo->substr(0, upTo->size() - expected.size());
    }
    // Waits until the simulator has worked through what it had to do, so that late SELFVAR lines
    // fall into the quiet period that follows.
    EXPECT_TRUE(sim_->Sync());
    arrived += commander.ExpectNothing(kQuiet);
    // Each step takes one line including its CR. A last piece without a CR runs to the end of the
    // text and fails the check for the " \r" ending, so a line cut short is noticed.
    for (std::size_t at = 0; at < arrived.size();) {
        const std::size_t end = arrived.find('\r', at);
        const std::string line = arrived.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        EXPECT_TRUE(line.rfind("SELFVAR scHandler=", 0) == 0 && line.size() >= 2 &&
                    line.compare(line.size() - 2, 2, " \r") == 0 && line.size() <= 1023)
            << "for " << testkit::Printable(send) << " came " << testkit::Printable(line);
        at += line.size();
    }
}

std::unique_ptr<CommanderClient> E2eTest::StartWithControlledGate(const std::vector<std::string>& extra) {
    // Made first, so the next connect is handler 2.
    std::vector<std::string> world = {"world handler 5 4 30"};
    for (const std::string& line : AlphaWorld()) world.push_back(line);
    world.insert(world.end(), extra.begin(), extra.end());
    StartSim(world);
    // StartSim reports through ASSERT, which returns only from StartSim; without this check the
    // code would go on with a simulator that did not start.
    if (HasFatalFailure()) return nullptr;
    auto commander = ConnectCommander();
    if (!commander) return nullptr;
    EXPECT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);
    return commander;
}

E2eTest::TwoGates E2eTest::StartTwoControlledGates() {
    SkipUnlessSeveralGates();
    // The skip returns only from the helper that raised it, so it has to be asked for here.
    if (IsSkipped()) return {};
    SimOptions options;
    options.gates = 2;
    // The gates share one server, so next_client is set without a gate prefix, and gate 1 takes 5
    // by connecting first. Handler numbers belong to each gate: gate 2 is told to begin at 2,
    // which keeps the two apart in the tests.
    options.world = {"world channel 12 0 Lobby", "world default_channel 12", "world next_client 5",
                     "gate 2 world next_handler 2"};
    StartSim(options);
    if (HasFatalFailure()) return {};
    TwoGates gates{ConnectCommander(false, 1), ConnectCommander(false, 2)};
    // Gate 1 has to be connected before next_client changes to 7 below, otherwise it would not own
    // client 5. The null checks come first, so neither pointer is followed when a connect failed.
    if (!gates.first || !gates.second || OpenControlledConnection(*gates.first, "gate-a", 1) != 1) return {};
    // Taken before the Commander's next line.
    if (!Sim().Send("world next_client 7") || !Sim().Sync()) return {};
    if (OpenControlledConnection(*gates.second, "gate-b", 2) != 2) return {};
    return gates;
}

int E2eTest::OpenControlledConnection(CommanderClient& commander, const std::string& gateUid, int gate) {
    // Noted before the command goes out, so an earlier connection's event cannot satisfy the wait
    // below.
    const std::size_t from = sim_->LineCount();
    // The ^s in the nick reaches the host as a blank: the relay test sees this client as "Gate 1".
    EXPECT_TRUE(commander.Send("GW_CONNECT gateUID=" + gateUid + " host=alpha.example nick=Gate^s1 channel=Lobby\r"));
    const auto answer = commander.ReadUntil("\r", kAnswer);
    const std::string prefix = "GW_CONNECT gateUID=" + gateUid + " scHandler=";
    if (!answer || answer->rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "GW_CONNECT answered " << testkit::Printable(answer.value_or(commander.Buffered()));
        return 0;
    }
    // atoi stops at the first character that is no digit, so whatever follows the number in the
    // answer does not matter.
    const int handler = std::atoi(answer->c_str() + prefix.size());
    // The simulator marks lines of the second and later gates only; gate 1's lines carry no tag.
    const std::string tag = gate > 1 ? "[gate " + std::to_string(gate) + "] " : "";
    const std::string established =
        "SIM: " + tag + "event onConnectStatusChangeEvent(" + std::to_string(handler) + ", 4, 0)";
    EXPECT_TRUE(sim_->WaitForLine(Equals(established), kAnswer, from).has_value()) << established;
    EXPECT_TRUE(sim_->Sync());
    // The lines must come in this order, and each is taken off the stream here. Callers rely on
    // that, because their next exact read has to begin with their own answer. A missing line
    // becomes an empty string, which fails the prefix test.
    for (const char* keyword : {"CONNECT ", "SERVERINFO"}) {
        const auto line = commander.ReadUntil("\r", kAnswer);
        EXPECT_EQ(line.value_or("").rfind(keyword, 0), 0u)
            << "event line " << testkit::Printable(line.value_or(commander.Buffered()));
    }
    const std::string selfVar = "SELFVAR scHandler=" + std::to_string(handler) + " flag=10 oldValue=0 newValue=1 \r";
    const auto line = commander.ReadExactly(selfVar.size(), kAnswer);
    EXPECT_EQ(testkit::Printable(line.value_or(commander.Buffered())), testkit::Printable(selfVar));
    return handler;
}

// Reads up to the answer rather than a fixed number of bytes, so that a stray line ahead of it is
// kept and reported together with anything that follows.
void E2eTest::ExpectGateStop(CommanderClient& commander, int handler, const std::string& send,
                             const std::string& expected) {
    const std::size_t from = sim_->LineCount();
    ASSERT_TRUE(commander.Send(send));
    const auto upToAnswer = commander.ReadUntil(expected, kAnswer);
    ASSERT_TRUE(upToAnswer.has_value()) << "for " << testkit::Printable(send) << " expected "
                                        << testkit::Printable(expected) << ", got "
                                        << testkit::Printable(commander.Buffered());
    const std::string ended = "SIM: event onConnectStatusChangeEvent(" + std::to_string(handler) + ", 0, 0)";
    EXPECT_TRUE(sim_->WaitForLine(Equals(ended), kAnswer, from).has_value()) << ended;
    EXPECT_TRUE(sim_->Sync());
    // The host reports the end after the stop was answered; by then the slot is
    // no longer controlled, so no CONNECT line comes for it.
    const std::string rest =
        upToAnswer->substr(0, upToAnswer->size() - expected.size()) + commander.ExpectNothing(kQuiet);
    EXPECT_EQ(testkit::Printable(rest), "") << "for " << testkit::Printable(send);
}

std::vector<std::string> E2eTest::CallsOf(const std::string& operation, std::size_t from) {
    // The Commander may hear an answer before the simulator's lines about it
    // have been read; a sync is a barrier for everything printed before it.
    if (sim_->Running()) {
        EXPECT_TRUE(sim_->Sync());
    }
    std::vector<std::string> calls;
    for (const std::string& line : sim_->LinesFrom(from)) {
        // The opening bracket is part of the prefix, so an operation whose name merely begins with
        // this one is not counted.
        if (line.rfind("CALL: " + operation + "(", 0) == 0) calls.push_back(line);
    }
    return calls;
}

std::vector<std::string> E2eTest::HostCallsSince(std::size_t from) {
    if (sim_->Running()) {
        EXPECT_TRUE(sim_->Sync());
    }
    // Return codes are quoted strings starting with PR:, and they vary between calls. Replacing
    // them with RC lets a test compare whole calls as fixed text.
    static const std::regex returnCode("\"PR:[^\"]*\"");
    std::vector<std::string> calls;
    for (const std::string& line : sim_->LinesFrom(from)) {
        if (line.rfind("CALL: ", 0) != 0) continue;
        if (line.rfind("CALL: createReturnCode(", 0) == 0) continue;
        // The timer makes this call at moments of its own, so keeping it would make the list
        // depend on timing.
        if (line.rfind("CALL: getServerConnectionHandlerList(", 0) == 0) continue;
        calls.push_back(std::regex_replace(line.substr(6), returnCode, "RC"));
    }
    return calls;
}

int E2eTest::ShutDown() {
    // Set before the wait, so TearDown does not try a second shutdown even if this one times out.
    ended_ = true;
    sim_->CloseInput();
    const auto status = sim_->WaitExit(kShutdown);
    if (!status) {
        ADD_FAILURE() << "the simulator did not exit within " << kShutdown.count() << " ms of its input's end";
        // Without this the process would outlive the test. The -1 returned next also fails a
        // caller that expects status 0.
        sim_->Kill();
        return -1;
    }
    return *status;
}

long E2eTest::UnreleasedHostBlocks() {
    const std::string prefix = "SIM: unreleased host memory blocks: ";
    // With no time to wait, only lines already read are searched, so this belongs after ShutDown.
    // The number is parsed from just behind the prefix.
    const auto line = sim_->WaitForLine(prefix, Ms(0));
    return line ? std::atol(line->c_str() + prefix.size()) : -1;
}

}  // namespace norvane::e2e
