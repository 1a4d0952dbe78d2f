// The simulator's world as tests set it up: an own client id counted into a
// client that exists is passed over and said, never taken over in silence.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

class SimulatorWorldTest : public E2eTest {};

TEST_F(SimulatorWorldTest, NextClientCountingIntoAnExistingClientPassesOverItAndSaysSo) {
    std::vector<std::string> world = AlphaWorld();  // next_client 7
    world.push_back("world client 8 BobUID= Bob 12 0 0 0");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);
    const std::size_t from = Sim().LineCount();
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-2"), 3);
    EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: world next_client 8 is in use; the connection's own client is 9"),
                                  kAnswer, from));
    // Bob keeps his id and his place: the second connection's own client is
    // 9, beside Bob (8) and the first connection's own client (7) in Lobby.
    ExpectAnswer(*commander, "GETSPEAKER scHandler=3\r", "SPEAKERS scHandler=3 speakers=0 users=2 status=0 \r");
    ASSERT_TRUE(Sim().Send("event talk_status 3 1 0 8"));
    ASSERT_TRUE(Sim().Sync());
    const auto talk = commander->ReadUntil("\r", kAnswer);
    EXPECT_EQ(testkit::Printable(talk.value_or(commander->Buffered())),
              "RXVOICE scHandler=3 speakers=1 users=2 status=1 whisper=0 clientID=8 clientUID=BobUID^g \\r");
    const std::vector<std::string> clients = CallsOf("getClientID", from);
    ASSERT_FALSE(clients.empty());
    EXPECT_NE(clients.back().find("-> 9"), std::string::npos) << clients.back();
}

TEST_F(SimulatorWorldTest, NextClientNamingAClientInUseIsRefused) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world client 8 BobUID= Bob 12 0 0 0");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send("world next_client 8"));
    EXPECT_TRUE(Sim().WaitForLine(Contains("client id 8 is in use"), kAnswer, from));
    ASSERT_TRUE(Sim().Send("world next_client 10"));
    ASSERT_TRUE(Sim().Sync());
    for (const std::string& line : Sim().LinesFrom(from)) {
        EXPECT_EQ(line.find("client id 10"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace norvane::e2e
