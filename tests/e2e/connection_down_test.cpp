// A controlled connection that went down while the Commander still holds it:
// found not established by a gate ping, or reported at status 0 by the host.
// Either way it has no own channel and obeys no command any more, and the
// supervision timer reports it as not connected.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

struct WayDown {
    const char* name;
    // Control lines that take handler 2 down, then what the Commander hears.
    std::vector<std::string> control;
    std::string command;  // sent after the control lines ("" for none)
    std::string heard;
    // The supervision timer's next line for it: the counts a gate ping leaves
    // as they were (Bob still counted), a status 0 resets.
    std::string status;
};

const WayDown kWaysDown[] = {
    {"GatePingFindsItNotEstablished",
     {"world handler 2 3"},
     "GW_PQNG scHandler=2\r",
     "CONNECT scHandler=2 status=0 error=0\r",
     "STATUS  scHandler=2 connected=0 users=1 speakers=0\r"},
    {"HostReportsStatusZero",
     {"event connect_status 2 0"},
     "",
     "CONNECT scHandler=2 status=0 error=0 \r",
     "STATUS  scHandler=2 connected=0 users=0 speakers=0\r"},
};

void PrintTo(const WayDown& way, std::ostream* os) { *os << way.name; }

class ConnectionDownTest : public E2eTest, public ::testing::WithParamInterface<WayDown> {
protected:
    // Handler 2 under control, own client 7 in channel 12 with Bob (4); a
    // channel 9 to move to. withStatusLines: the Commander hears STATUS lines
    // too, except those saying connected=1.
    void OpenAndGoDown(bool withStatusLines = false) {
        std::vector<std::string> world = {"world handler 5 4 30"};
        for (const std::string& line : AlphaWorld()) world.push_back(line);
        world.push_back("world channel 9 0 Nine");
        world.push_back("world client 4 BobUID= Bob 12");
        ASSERT_NO_FATAL_FAILURE(StartSim(world));
        commander_ = ConnectCommander(withStatusLines);
        ASSERT_TRUE(commander_);
        if (withStatusLines) commander_->IgnoreLinesStartingWith("STATUS  scHandler=2 connected=1 ");
        ASSERT_EQ(OpenControlledConnection(*commander_, "g"), 2);

        for (const std::string& line : GetParam().control) {
            ASSERT_TRUE(Sim().Send(line));
        }
        ASSERT_TRUE(Sim().Sync());
        if (!GetParam().command.empty()) {
            ASSERT_TRUE(commander_->Send(GetParam().command));
        }
        const auto heard = commander_->ReadExactly(GetParam().heard.size(), kAnswer);
        ASSERT_EQ(testkit::Printable(heard.value_or(commander_->Buffered())), testkit::Printable(GetParam().heard));
    }

    std::unique_ptr<CommanderClient> commander_;
};

TEST_P(ConnectionDownTest, ArrivalsAndDeparturesInTheFormerOwnChannelAreNotReported) {
    ASSERT_NO_FATAL_FAILURE(OpenAndGoDown());
    for (const char* move : {"event client_move 2 8 0 12 0", "event client_move 2 8 12 0 0 bye",
                             "event client_move 2 4 12 9 0", "event client_move 2 4 9 12 0"}) {
        ASSERT_TRUE(Sim().Send(move));
    }
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(testkit::Printable(commander_->ExpectNothing(kQuiet)), "");
}

TEST_P(ConnectionDownTest, CommandsForItReachNoHostFunctionAndTheNextStatusSaysNotConnected) {
    ASSERT_NO_FATAL_FAILURE(OpenAndGoDown(/*withStatusLines=*/true));
    // The timer's next pass; right after it there are ten quiet seconds for the commands.
    const std::string& status = GetParam().status;
    const auto line = commander_->ReadExactly(status.size(), Ms(15000));
    ASSERT_EQ(testkit::Printable(line.value_or(commander_->Buffered())), testkit::Printable(status));

    const std::size_t from = Sim().LineCount();
    for (const char* command : {"SETNICK scHandler=2 nickname=Gate^s2\r", "MOVETOCHAN scHandler=2 chanID=9\r",
                                "BACKTOCHAN scHandler=2\r", "MSGTOCHAN scHandler=2 message=hello^severybody\r",
                                "GETCHANPATH scHandler=2 channel=12 save=1\r", "SETAFK scHandler=2 status=1\r"})
        ExpectNoAnswer(*commander_, command);
    EXPECT_EQ(HostCallsSince(from), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, ConnectionDownTest, ::testing::ValuesIn(kWaysDown),
                         [](const ::testing::TestParamInfo<WayDown>& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace norvane::e2e
