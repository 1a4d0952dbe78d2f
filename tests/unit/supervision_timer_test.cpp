// One supervision pass against a fake host, with the Commander's end of the
// link read from a socket pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/dispatch.h"
#include "state/wall_clock.h"
#include "link/controller_socket.h"
#include "socket_pair.h"
#include "events/supervision_timer.h"
#include "state/host_globals.h"
#include "state/status_table.h"

namespace {

// What the host functions below answer and what they were asked to do. They are plain functions
// without a context argument, so this state has to be global; SetUp replaces it before each test.
struct FakeHost {
    std::vector<uint64> handlers;
    bool listFails = false;
    bool listNull = false;
    int listsHandedOut = 0;
    int listsFreed = 0;
    std::vector<std::pair<uint64, std::string>> stops;
};
FakeHost host;

unsigned int FakeHandlerList(uint64** result) {
    if (host.listFails) return ERROR_undefined;
    if (host.listNull) {
        *result = nullptr;
        return ERROR_ok;
    }
    // One entry more than the handlers, for the 0 that ends the list: {5, 4, 3, 7} takes five. The
    // memory comes from malloc because FakeFreeMemory releases it with free.
    auto* list = static_cast<uint64*>(std::malloc((host.handlers.size() + 1) * sizeof(uint64)));
    for (std::size_t i = 0; i < host.handlers.size(); ++i) list[i] = host.handlers[i];
    list[host.handlers.size()] = 0;
    *result = list;
    ++host.listsHandedOut;
    return ERROR_ok;
}

unsigned int FakeFreeMemory(void* pointer) {
    // Counted even for a null pointer, so freeing a list that was never handed out upsets the
    // balance checked in TearDown just as a leak does.
    ++host.listsFreed;
    std::free(pointer);
    return ERROR_ok;
}

unsigned int FakeStopConnection(uint64 handler, const char* quitMessage) {
    // A std::string must not be built from a null pointer, so a missing message is recorded as
    // visible text.
    host.stops.emplace_back(handler, quitMessage != nullptr ? quitMessage : "<null>");
    return ERROR_ok;
}

const std::pair<uint64, std::string> kQuit2{2, "*** QUIT ***"};

// Builds the exact bytes expected, with two spaces after the keyword and a carriage return as the
// line end. PingError names no handler, so only its place before a status line shows which handler
// it belongs to.
std::string Status(int handler, int connected, int users, int speakers) {
    return "STATUS  scHandler=" + std::to_string(handler) + " connected=" + std::to_string(connected) +
           " users=" + std::to_string(users) + " speakers=" + std::to_string(speakers) + "\r";
}

std::string PingError(int num) { return "PING_ERROR  num=" + std::to_string(num) + "\r"; }

// Puts fake host functions into the global table and attaches one end of a socket pair as the
// Commander's connection. A test prepares slots with Slot, lists handlers in host.handlers and
// compares the text from Pass. Since the host table, TabArray and the attached socket are shared
// by the whole process, TearDown has to undo each of them.
class SupervisionPass : public testing::Test {
protected:
    void SetUp() override {
        savedTable_ = ts3Functions;
        // Clears the table first, so that a host function left over from elsewhere cannot be
        // called; a test that needs more than these three sets them itself.
        ts3Functions = TS3Functions{};
        ts3Functions.getServerConnectionHandlerList = &FakeHandlerList;
        ts3Functions.freeMemory = &FakeFreeMemory;
        ts3Functions.stopConnection = &FakeStopConnection;
        norvane::SetHostAvailable(true);
        host = FakeHost{};
        ASSERT_TRUE(norvane::test::MakeSocketPair(fds_));
        // Room for every line a test sends, so none has to wait in the queue
        // that only a serving thread sends.
        ASSERT_TRUE(norvane::test::SetSendBuffer(fds_[0], 1 << 20));
        ASSERT_TRUE(norvane::AttachController(fds_[0], nullptr));
        // Attaching sends a 9-byte greeting. It is read off here, otherwise it would stand in
        // front of the first lines a test compares.
        char greeting[9];
        ASSERT_TRUE(norvane::test::ReadExactly(fds_[1], greeting, sizeof greeting, 5000));
    }

    void TearDown() override {
        // Detached before the close, so the link does not keep a descriptor whose number the
        // system may give to another socket.
        norvane::DetachController(fds_[0]);
        norvane::net::Close(fds_[0]);
        norvane::net::Close(fds_[1]);
        norvane::SetHostAvailable(false);
        ts3Functions = savedTable_;
        EXPECT_EQ(host.listsHandedOut, host.listsFreed) << "a handler list was not released";
        for (const int h : touched_) ResetSlot(TabArray[h]);
    }

    // Sets up the live entry of TabArray and notes it for the reset in TearDown, so tests should
    // touch a slot through here first. User and speaker counts are left as they are, while a call
    // without count puts the ping error count back to 0.
    TS3StatusData& Slot(int h, std::uint8_t active, std::uint8_t connected, std::uint32_t lastPing,
                        std::int32_t count = 0) {
        touched_.insert(h);
        TS3StatusData& slot = TabArray[h];
        slot.active.store(active);
        slot.connected.store(connected);
        slot.lastPingTime.store(lastPing);
        slot.pingErrorCount.store(count);
        slot.handlerId.store(h);
        return slot;
    }

    // What the Commander received during one pass at the time now.
    std::string Pass(std::uint64_t now) {
        // The pass runs on this thread, so its lines are already sent when the read starts.
        norvane::RunSupervisionPass(now);
        return norvane::test::ReadAvailable(fds_[1]);
    }

    // Must cover every field a test can change, since the slots outlive the test and
    // StatusTable.EverySlotStartsInitial may run later in the same process.
    static void ResetSlot(TS3StatusData& slot) {
        slot.active.store(0);
        slot.connected.store(0);
        slot.gateUid.clear();
        slot.lastPingTime.store(0);
        slot.handlerId.store(-1);
        slot.speakerCount.store(0);
        slot.userCount.store(0);
        slot.ownChannelId.store(0);
        slot.ownClientId.store(0);
        slot.returnChannelId.store(0);
        slot.pingErrorCount.store(0);
    }

    norvane::net::Socket fds_[2] = {norvane::net::kNoSocket, norvane::net::kNoSocket};

private:
    TS3Functions savedTable_{};
    std::set<int> touched_;
};

TEST_F(SupervisionPass, NeverPingedGetsStatusEveryPassAndNoPingError) {
    host.handlers = {2};
    TS3StatusData& slot = Slot(2, 1, 1, 0);
    // A last ping of 0 means that none has come yet, not a ping at time 0; otherwise each of these
    // times would count as stale. The later two also exceed 32 bits.
    for (const std::uint64_t now : {std::uint64_t{1000}, std::uint64_t{5000000000}, ~std::uint64_t{0}}) {
        EXPECT_EQ("STATUS  scHandler=2 connected=1 users=0 speakers=0\r", Pass(now)) << now;
        EXPECT_EQ(0, slot.pingErrorCount.load());
    }
    EXPECT_TRUE(host.stops.empty());
}

// One pass over one connected handler. num is the number in the ping error line, and countAfter is
// not always num: a stale pass starting from 0 reports 1 and leaves 2, while one starting from 6
// reports 6 and leaves 7.
struct AgeCase {
    const char* name;
    std::uint32_t lastPing;
    std::uint64_t now;
    std::int32_t countBefore;
    int num;  // 0: fresh, no ping error line
    std::int32_t countAfter;
    bool stop;
};

// An age of 40 seconds is still fresh and resets the count; 41 is stale, and so is a time before
// the last ping. The stored ping time has 32 bits but now has 64, so 0xFFFFFFFF + 40 must give an
// age of 40 without wrapping. A stop needs a count above 5 before the pass: 5 and 6 both report 6,
// but only 6 stops.
const AgeCase kAgeCases[] = {
    {"FortySecondsIsFresh", 1000, 1040, 3, 0, 0, false},
    {"FortyOneSecondsIsStale", 1000, 1041, 0, 1, 2, false},
    {"SameSecondIsFresh", 1000, 1000, 2, 0, 0, false},
    {"ClockSetBackIsStale", 1000, 999, 0, 1, 2, false},
    {"ClockSetBackToZeroIsStale", 1000, 0, 0, 1, 2, false},
    {"FirstSecondsFresh", 1, 41, 1, 0, 0, false},
    {"FirstSecondsStale", 1, 42, 0, 1, 2, false},
    {"TopOfStoredRangeFresh", 0xFFFFFFFFu, 0xFFFFFFFFull + 40, 4, 0, 0, false},
    {"TopOfStoredRangeStale", 0xFFFFFFFFu, 0xFFFFFFFFull + 41, 0, 1, 2, false},
    {"CountAtLimitStillCounts", 1000, 2000, 5, 6, 7, false},
    {"CountAboveLimitStops", 1000, 2000, 6, 6, 7, true},
    {"CountFarAboveLimitStops", 1000, 2000, 1000, 1000, 1001, true},
};

class PingAge : public SupervisionPass, public testing::WithParamInterface<AgeCase> {};

TEST_P(PingAge, FreshOrStale) {
    const AgeCase& c = GetParam();
    host.handlers = {2};
    TS3StatusData& slot = Slot(2, 1, 1, c.lastPing, c.countBefore);
    // The ping error line comes before the status line of the same handler, and a fresh handler
    // gets the status line alone.
    const std::string expected = (c.num == 0 ? "" : PingError(c.num)) + Status(2, 1, 0, 0);
    EXPECT_EQ(expected, Pass(c.now));
    EXPECT_EQ(c.countAfter, slot.pingErrorCount.load());
    EXPECT_EQ(c.stop ? 1u : 0u, host.stops.size());
    if (c.stop && !host.stops.empty()) {
        EXPECT_EQ(kQuit2, host.stops[0]);
    }
    EXPECT_EQ(c.lastPing, slot.lastPingTime.load());
}

// gtest builds test names from these strings, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Boundaries, PingAge, testing::ValuesIn(kAgeCases),
                         [](const testing::TestParamInfo<AgeCase>& tp) { return std::string(tp.param.name); });

TEST_F(SupervisionPass, SuccessiveStalePassesCountAndFinallyStop) {
    host.handlers = {2};
    TS3StatusData& slot = Slot(2, 1, 1, 1000);
    // The count goes 0, 2, 4, 6 and then rises by one. Passes 1 to 3 report 1, 3 and 5; pass 4
    // starts at 6, reports 6 and is the first to stop the connection. Each later stale pass stops
    // it again, which makes five stops after pass 8.
    const int nums[] = {1, 3, 5, 6, 7, 8, 9, 10};
    for (int pass = 1; pass <= 8; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(PingError(nums[pass - 1]) + Status(2, 1, 0, 0), Pass(2000 + 10 * pass));
        const std::size_t stops = pass >= 4 ? static_cast<std::size_t>(pass - 3) : 0;
        ASSERT_EQ(stops, host.stops.size());
        if (stops > 0) {
            EXPECT_EQ(kQuit2, host.stops.back());
        }
    }
    // A new gate ping makes the handler fresh at the next pass.
    slot.lastPingTime.store(2100);
    EXPECT_EQ(Status(2, 1, 0, 0), Pass(2110));
    EXPECT_EQ(0, slot.pingErrorCount.load());
    EXPECT_EQ(5u, host.stops.size());
}

TEST_F(SupervisionPass, NotConnectedCountsButNeverStops) {
    // The value 2 is not 1, so it counts as not connected and the status line shows 0. The numbers
    // pass the limit as they do for a connected handler, yet no stop follows.
    for (const std::uint8_t connected : {std::uint8_t{0}, std::uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(connected));
        host.handlers = {2};
        Slot(2, 1, connected, 1000);
        const int nums[] = {1, 3, 5, 6, 7, 8};
        for (const int num : nums) EXPECT_EQ(PingError(num) + Status(2, 0, 0, 0), Pass(5000));
        EXPECT_TRUE(host.stops.empty());
    }
}

TEST_F(SupervisionPass, InactiveSlotGetsNoLineAndKeepsItsCount) {
    host.handlers = {2, 3};
    TS3StatusData& inactive = Slot(2, 0, 1, 1000, 3);
    TS3StatusData& notOne = Slot(3, 2, 1, 1000, 6);  // only 1 counts as active
    EXPECT_EQ("", Pass(5000));
    EXPECT_EQ(3, inactive.pingErrorCount.load());
    EXPECT_EQ(6, notOne.pingErrorCount.load());
    EXPECT_TRUE(host.stops.empty());
    // Shows that the pass did ask the host for its handlers, so the empty output comes from the
    // slots and not from a pass that never ran.
    EXPECT_EQ(1, host.listsHandedOut);
}

// The slot is stale with a count of 6, so a pass that reached it would send lines and stop the
// connection. Both a failed call and a null list with an ok result must end the pass before that.
TEST_F(SupervisionPass, NoHandlerListSendsAndChangesNothing) {
    host.handlers = {2};
    TS3StatusData& slot = Slot(2, 1, 1, 1000, 6);
    host.listFails = true;
    EXPECT_EQ("", Pass(5000));
    host.listFails = false;
    host.listNull = true;
    EXPECT_EQ("", Pass(5000));
    EXPECT_EQ(6, slot.pingErrorCount.load());
    EXPECT_TRUE(host.stops.empty());
}

TEST_F(SupervisionPass, HandlersReportedInTheHostsOrder) {
    Slot(5, 1, 1, 0).userCount.store(2);
    TabArray[5].speakerCount.store(1);
    Slot(4, 0, 1, 1000);
    Slot(3, 1, 0, 1000).userCount.store(4);
    Slot(7, 1, 1, 4990).userCount.store(9);
    TabArray[7].speakerCount.store(3);

    // At 5000, handler 5 has never been pinged, 4 is inactive, 3 is stale and 7 was pinged 10
    // seconds ago, so only 3 gets a ping error. At 5010 the count of 3 has gone from 0 to 2, hence
    // the 3 in its second error, and 7 is still fresh at 20 seconds.
    host.handlers = {5, 4, 3, 7};
    EXPECT_EQ(Status(5, 1, 2, 1) + PingError(1) + Status(3, 0, 4, 0) + Status(7, 1, 9, 3), Pass(5000));
    host.handlers = {7, 3, 4, 5};
    EXPECT_EQ(Status(7, 1, 9, 3) + PingError(3) + Status(3, 0, 4, 0) + Status(5, 1, 2, 1), Pass(5010));
}

TEST_F(SupervisionPass, IdsWithoutSlotAreSkipped) {
    Slot(3, 1, 1, 1000);
    Slot(199, 1, 1, 0);
    // 4294967299 is 2^32 + 3. If it were cut to 32 bits, slot 3 would be handled twice and its
    // count would end at 4, not at the 2 checked below.
    host.handlers = {200, 4294967299ull /* low bits 3 */, 1000, ~std::uint64_t{0}, 3, 199};
    EXPECT_EQ(PingError(1) + Status(3, 1, 0, 0) + Status(199, 1, 0, 0), Pass(5000));
    // 0 ends the host's list.
    host.handlers = {0, 3};
    EXPECT_EQ("", Pass(5000));
    EXPECT_EQ(2, TabArray[3].pingErrorCount.load());
}

TEST_F(SupervisionPass, WithoutCommanderCountingAndStoppingGoOn) {
    // Takes the Commander away while the slot stays active. Four stale passes bring the count
    // through 2, 4 and 6 to 7, and the fourth, which starts at 6, makes the single stop.
    ClientSocket.store(norvane::net::kNoSocket);
    host.handlers = {2};
    TS3StatusData& slot = Slot(2, 1, 1, 1000);
    for (int pass = 0; pass < 4; ++pass) EXPECT_EQ("", Pass(5000));
    EXPECT_EQ(7, slot.pingErrorCount.load());
    ASSERT_EQ(1u, host.stops.size());
    EXPECT_EQ(kQuit2, host.stops[0]);
}

// The timer, a command answer and host events send from their own threads and
// change the slot meanwhile: every line still arrives whole.
TEST_F(SupervisionPass, LinesOfConcurrentSendersNeverInterleave) {
    host.handlers = {2};
    TS3StatusData& slot = Slot(2, 1, 1, 1000);
    constexpr int kPasses = 300;
    constexpr int kOtherLines = 3000;

    std::string received;
    std::thread reader([&] { received = norvane::test::ReadUntilClosed(fds_[1], 60000); });
    std::atomic<bool> passesDone{false};
    std::thread other([] {
        for (int i = 0; i < kOtherLines; ++i) SendToSocket("RXVOICE scHandler=2 userID=" + std::to_string(i) + " \r");
    });
    std::thread events([&] {
        for (int i = 0; !passesDone.load(); ++i) {
            slot.userCount.store(i % 7);
            slot.speakerCount.store(i % 3);
            slot.connected.store(static_cast<std::uint8_t>(i % 2));
        }
    });
    // The serving thread's part: send what senders left queued behind one another.
    std::atomic<bool> sendersDone{false};
    std::thread serving([&] {
        for (;;) {
            const bool done = sendersDone.load();
            if (norvane::FlushController(fds_[0]) && done) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int pass = 0; pass < kPasses; ++pass) norvane::RunSupervisionPass(5000);
    passesDone.store(true);
    other.join();
    events.join();
    sendersDone.store(true);
    serving.join();
    norvane::net::ShutdownSending(fds_[0]);
    reader.join();

    int statusLines = 0;
    int pingErrors = 0;
    std::vector<bool> seen(kOtherLines, false);
    std::istringstream lines(received);
    std::string line;
    while (std::getline(lines, line, '\r')) {
        int a = -1, b = -1, c = -1;
        char tail = 0;
        if (std::sscanf(line.c_str(), "STATUS  scHandler=2 connected=%d users=%d speakers=%d%c", &a, &b, &c, &tail) ==
            3) {
            EXPECT_TRUE(a == 0 || a == 1) << line;
            ++statusLines;
        } else if (std::sscanf(line.c_str(), "PING_ERROR  num=%d%c", &a, &tail) == 1) {
            ++pingErrors;
        } else if (std::sscanf(line.c_str(), "RXVOICE scHandler=2 userID=%d%c", &a, &tail) == 2 && tail == ' ' &&
                   a >= 0 && a < kOtherLines && !seen[a]) {
            seen[a] = true;
        } else {
            ADD_FAILURE() << "garbled line: " << line;
        }
    }
    EXPECT_EQ(kPasses, statusLines);
    EXPECT_EQ(kPasses, pingErrors);
    EXPECT_EQ(static_cast<std::size_t>(kOtherLines),
              static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true)));
}

// A gate that connects and never sends a gate ping: the connect started its
// supervision, so once 40 seconds have passed the passes report ping errors.
std::uint64_t fakeNow = 0;
std::uint64_t FakeNow() { return fakeNow; }
// Returns at once, so waits that go through the clock hooks take no real time.
void FakeSleep(unsigned) {}

unsigned int FakeGuiConnect(PluginConnectTab, const char*, const char*, const char*, const char*, const char*,
                            const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                            const char*, uint64* handler) {
    *handler = 3;
    // Lists the new handler as the host would, so the passes after the connect find it.
    host.handlers = {3};
    return ERROR_ok;
}
unsigned int FakeConnectionStatus(uint64, int* status) {
    *status = STATUS_CONNECTING;
    return ERROR_ok;
}
unsigned int FakeRequestServerVariables(uint64) { return ERROR_ok; }

TEST_F(SupervisionPass, ConnectWithoutGatePingsGetsPingErrorsAfterFortySeconds) {
    ts3Functions.guiConnect = &FakeGuiConnect;
    ts3Functions.getConnectionStatus = &FakeConnectionStatus;
    ts3Functions.requestServerVariables = &FakeRequestServerVariables;
    // Called only to have slot 3 noted for the reset, since the connect fills it without going
    // through Slot.
    Slot(3, 0, 0, 0);  // reset after the test
    fakeNow = 1700000000;
    const norvane::ClockHooks saved = norvane::SetClockHooks({&FakeNow, &FakeSleep});
    ProcessRecvCommand("GW_CONNECT", "gateUID=g host=alpha.example\r");
    // The real clock can return before the passes, because they get their time as an argument.
    norvane::SetClockHooks(saved);
    // The answer to the command is still unread in the socket, so it arrives together with the
    // first status line.
    EXPECT_EQ("GW_CONNECT gateUID=g scHandler=3\r" + Status(3, 1, 0, 0), Pass(fakeNow));
    EXPECT_EQ(Status(3, 1, 0, 0), Pass(fakeNow + 40));
    EXPECT_EQ(PingError(1) + Status(3, 1, 0, 0), Pass(fakeNow + 41));
    EXPECT_EQ(PingError(3) + Status(3, 1, 0, 0), Pass(fakeNow + 51));
}

}  // namespace
