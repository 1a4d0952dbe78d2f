// Channel navigation and messaging: MOVETOCHAN and BACKTOCHAN with the host's
// move events and the error lines 101 and 102; pokes and messages of 10 and
// 11 bytes.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

std::string Moved(int from, int to, const std::string& channelName, int users = 0) {
    return "MOVED scHandler=2 fromCH=" + std::to_string(from) + " toCH=" + std::to_string(to) +
           " visible=1 users=" + std::to_string(users) +
           " moverID=0 moverUID=0 moverName=0 moveMSG= channelName=" + channelName + " \r";
}

const std::string kAlreadyThere = "GW_ERROR scHandler=2 errorCode=101\r";
const std::string kNothingToGoBackTo = "GW_ERROR scHandler=2 errorCode=102\r";

class ChannelCommandsTest : public E2eTest {
protected:
    void Open() {
        std::vector<std::string> world = {"world handler 5 4 30"};  // established, not under control
        for (const std::string& line : AlphaWorld()) world.push_back(line);
        world.push_back("world channel 9 0 Nine");
        world.push_back("world channel 5 0 Five");
        world.push_back("world client 4 BobUID= Bob 9");
        ASSERT_NO_FATAL_FAILURE(StartSim(world));
        commander_ = ConnectCommander();
        ASSERT_TRUE(commander_);
        ASSERT_EQ(OpenControlledConnection(*commander_, "g"), 2);
    }

    std::unique_ptr<CommanderClient> commander_;
};

TEST_F(ChannelCommandsTest, MoveToAChannelAndBackTwice) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Nothing to go back to yet.
    ExpectAnswer(*commander_, "BACKTOCHAN scHandler=2\r", kNothingToGoBackTo);
    ExpectAnswer(*commander_, "MOVETOCHAN scHandler=2 chanID=12\r", kAlreadyThere);

    std::size_t from = Sim().LineCount();
    // The password goes to the host as received.
    ExpectAnswer(*commander_, "MOVETOCHAN scHandler=2 chanID=9 chanPWD=se^scret\r", Moved(12, 9, "Nine", 1));
    EXPECT_EQ(HostCallsSince(from).front(), "requestClientMove(2, 7, 9, <secret 8 bytes>, RC) = 0");
    from = Sim().LineCount();
    ExpectAnswer(*commander_, "BACKTOCHAN scHandler=2 chanPWD=pw\r", Moved(9, 12, "Lobby"));
    EXPECT_EQ(HostCallsSince(from).front(), "requestClientMove(2, 7, 12, <secret 2 bytes>, RC) = 0");
    // The move back made 9 the channel left: a second BACKTOCHAN returns there.
    ExpectAnswer(*commander_, "BACKTOCHAN scHandler=2\r", Moved(12, 9, "Nine", 1));
    // Already in the channel: 101, and the channel to go back to stays 12.
    ExpectAnswer(*commander_, "MOVETOCHAN scHandler=2 chanID=9\r", kAlreadyThere);
    ExpectAnswer(*commander_, "BACKTOCHAN scHandler=2\r", Moved(9, 12, "Lobby"));
}

TEST_F(ChannelCommandsTest, TheChannelLeftIsRememberedBeforeTheMoveIsRequested) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Sim().Send("fail requestClientMove once 0x30e"));
    ASSERT_TRUE(Sim().Sync());
    std::size_t from = Sim().LineCount();
    ExpectNoAnswer(*commander_, "MOVETOCHAN scHandler=2 chanID=9\r");
    EXPECT_EQ(HostCallsSince(from), std::vector<std::string>{"requestClientMove(2, 7, 9, \"\", RC) = 782"});
    // Refused, but 12 is remembered: going back to where the client is is 102.
    ExpectAnswer(*commander_, "BACKTOCHAN scHandler=2\r", kNothingToGoBackTo);

    // Without chanID the move is asked for channel 0, which the host refuses.
    from = Sim().LineCount();
    ExpectNoAnswer(*commander_, "MOVETOCHAN scHandler=2\r");
    EXPECT_EQ(HostCallsSince(from), std::vector<std::string>{"requestClientMove(2, 7, 0, \"\", RC) = 768"});

    // A connection not under control, or without a slot: nothing at all.
    from = Sim().LineCount();
    for (const char* send :
         {"MOVETOCHAN scHandler=5 chanID=9\r", "BACKTOCHAN scHandler=5\r", "MOVETOCHAN scHandler=200 chanID=9\r",
          "BACKTOCHAN scHandler=-1\r", "MOVETOCHAN chanID=9\r"}) {
        ExpectNoAnswer(*commander_, send);
    }
    EXPECT_TRUE(HostCallsSince(from).empty());
}

TEST_F(ChannelCommandsTest, PokesAndMessagesOfTenBytesAreDroppedAndElevenAreSent) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        std::string send;
        std::vector<std::string> calls;
    } cases[] = {
        {"POKEUSER scHandler=2 userID=4 message=0123456789\r", {}},
        {"POKEUSER scHandler=2 userID=4 message=0123456789A\r", {"requestClientPoke(2, 4, \"0123456789A\", RC) = 0"}},
        // Measured after unescaping: 11 escaped bytes that are 6 characters.
        {"POKEUSER scHandler=2 userID=4 message=^s^s^s^s^sx\r", {}},
        {"POKEUSER scHandler=2 userID=4 message=wake^sup^snow\r", {"requestClientPoke(2, 4, \"wake up now\", RC) = 0"}},
        // The client id is cut to 16 bits.
        {"POKEUSER scHandler=2 userID=65540 message=0123456789A\r",
         {"requestClientPoke(2, 4, \"0123456789A\", RC) = 0"}},
        {"POKEUSER scHandler=2 message=0123456789A\r", {"requestClientPoke(2, 0, \"0123456789A\", RC) = 512"}},
        {"MSGTOUSER scHandler=2 userID=4 message=0123456789\r", {}},
        {"MSGTOUSER scHandler=2 userID=4 message=hello^sthere\r",
         {"requestSendPrivateTextMsg(2, \"hello there\", 4, RC) = 0"}},
        {"MSGTOCHAN scHandler=2 message=0123456789\r", {}},
        {"MSGTOCHAN scHandler=2 chanID=9 message=hello^sthere\r",
         {"requestSendChannelTextMsg(2, \"hello there\", 12, RC) = 0"}},
        {"POKEUSER scHandler=5 userID=4 message=0123456789A\r", {}},
        {"MSGTOUSER scHandler=200 userID=4 message=0123456789A\r", {}},
        {"MSGTOCHAN scHandler=5 message=0123456789A\r", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testkit::Printable(c.send));
        const std::size_t from = Sim().LineCount();
        ExpectNoAnswer(*commander_, c.send);
        EXPECT_EQ(HostCallsSince(from), c.calls);
    }
}

}  // namespace
}  // namespace norvane::e2e
