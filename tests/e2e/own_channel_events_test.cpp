// Life in the own channel: the own client's moves ("MOVED", by itself and by
// a mover), others coming and going ("USERIN", "USEROUT"), who talks
// ("RXVOICE", "TXVOICE") with the counts, and whisperers muted everywhere.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

class OwnChannelEventsTest : public E2eTest {
protected:
    // The Alpha Base world (server "Alpha Base", channel 12 Lobby) with two
    // more channels and an uncontrolled connection 5; a controlled
    // connection 2 whose own client 7 sits in channel 12, Lobby.
    void Open(const std::vector<std::string>& extra) {
        // Established, not under control; made first, so that its own client
        // 30 sits in channel 1 and the next connect is still handler 2.
        std::vector<std::string> world = {"world handler 5 4 30"};
        for (const std::string& line : AlphaWorld()) world.push_back(line);
        world.push_back("world channel 5 0 Five");
        world.push_back("world channel 9 0 \"Nine Nine\"");
        for (const std::string& line : extra) world.push_back(line);
        ASSERT_NO_FATAL_FAILURE(StartSim(world));
        commander_ = ConnectCommander();
        ASSERT_TRUE(commander_);
        ASSERT_EQ(OpenControlledConnection(*commander_, "g"), 2);
    }

    // Raises the control lines' events and expects exactly these bytes.
    void Expect(const std::vector<std::string>& control, const std::string& expected) {
        for (const std::string& line : control) ASSERT_TRUE(Sim().Send(line));
        ASSERT_TRUE(Sim().Sync());
        const auto got = commander_->ReadExactly(expected.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(got.value_or(commander_->Buffered())), testkit::Printable(expected))
            << control.front();
        EXPECT_EQ(testkit::Printable(commander_->ExpectNothing(Ms(100))), "") << control.front();
    }

    // The unmute requests since line index from, each as "h, [ids]".
    std::vector<std::string> Unmutes(std::size_t from) { return Requests("requestUnmuteClients", from); }
    std::vector<std::string> Requests(const std::string& operation, std::size_t from) {
        std::vector<std::string> found;
        for (const std::string& call : CallsOf(operation, from)) {
            const std::size_t open = call.find('(') + 1;
            found.push_back(call.substr(open, call.find(", \"PR:") - open));
        }
        return found;
    }

    std::unique_ptr<CommanderClient> commander_;
};

TEST_F(OwnChannelEventsTest, OwnClientMovesByItselfAndIsMovedByAnother) {
    ASSERT_NO_FATAL_FAILURE(Open({"world client 4 Bob|UID= \"Bob B\" 9"}));
    std::size_t from = Sim().LineCount();
    Expect({"event client_move 2 7 5 9 0"},
           "MOVED scHandler=2 fromCH=5 toCH=9 visible=0 users=1 moverID=0 moverUID=0 moverName=0 moveMSG= "
           "channelName=Nine^sNine \r");
    EXPECT_EQ(Unmutes(from), std::vector<std::string>{"2, [4, 7]"}) << "nobody in channel 9 talks";

    from = Sim().LineCount();
    // The mover's identifier goes out as the host gave it; its nickname escaped.
    Expect({"event client_moved 2 7 9 12 1 4 \"Bob B\" Bob|UID=/+ \"come here\""},
           "MOVED scHandler=2 fromCH=9 toCH=12 visible=1 users=0 moverID=4 moverUID=Bob|UID=/+ moverName=Bob^sB "
           "moveMSG=come^shere channelName=Lobby \r");
    EXPECT_EQ(Unmutes(from), std::vector<std::string>{"2, [7]"});

    // The own channel is 12 now and the channel left 9.
    ExpectAnswer(*commander_, "MOVETOCHAN scHandler=2 chanID=12\r", "GW_ERROR scHandler=2 errorCode=101\r");
    // Back to 9: the host's move event follows the request.
    from = Sim().LineCount();
    ExpectAnswer(*commander_, "BACKTOCHAN scHandler=2 chanPWD=\r",
                 "MOVED scHandler=2 fromCH=12 toCH=9 visible=1 users=1 moverID=0 moverUID=0 moverName=0 moveMSG= "
                 "channelName=Nine^sNine \r");
    EXPECT_EQ(Requests("requestClientMove", from), std::vector<std::string>{"2, 7, 9, \"\""});

    // A channel whose name cannot be read: the piece is left out.
    ASSERT_TRUE(Sim().Send("fail getChannelVariableAsString once"));
    Expect({"sync", "event client_move 2 7 9 5 0 bye"},
           "MOVED scHandler=2 fromCH=9 toCH=5 visible=0 users=0 moverID=0 moverUID=0 moverName=0 moveMSG=bye \r");
}

// The counts follow the own client: with another client talking in the own
// channel, a move to an empty channel leaves nobody counted, in GETSPEAKER
// and in every STATUS line after it alike; a move back counts the talker
// again, and a repeated status 4 keeps the counts.
TEST_F(OwnChannelEventsTest, CountsAreThoseOfTheChannelTheOwnClientMovedTo) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world channel 9 0 Empty");
    world.push_back("world client 8 BobUID= Bob 12 1");  // talks
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander(/*withStatusLines=*/true);
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "g"), 2);
    // The next line that is no STATUS line; STATUS lines come every 10 s.
    const auto nextLine = [&](bool status) {
        for (int i = 0; i < 5; ++i) {
            const std::string line = commander->ReadUntil("\r", Ms(12000)).value_or(commander->TakeBuffered());
            if ((line.rfind("STATUS ", 0) == 0) == status || line.find('\r') == std::string::npos) return line;
        }
        return std::string("too many lines");
    };
    const auto expectCounts = [&](const std::string& users, const std::string& speakers) {
        ASSERT_TRUE(commander->Send("GETSPEAKER scHandler=2\r"));
        EXPECT_EQ(nextLine(false), "SPEAKERS scHandler=2 speakers=" + speakers + " users=" + users +
                                       " status=" + (speakers == "0" ? "0" : "1") + " \r");
        EXPECT_EQ(nextLine(true), "STATUS  scHandler=2 connected=1 users=" + users + " speakers=" + speakers + "\r");
    };

    ASSERT_TRUE(Sim().Send("event talk_status 2 1 0 8"));
    EXPECT_EQ(nextLine(false),
              "RXVOICE scHandler=2 speakers=1 users=1 status=1 whisper=0 clientID=8 clientUID=BobUID^g \r");
    ASSERT_TRUE(Sim().Send("event client_move 2 7 12 9 0"));
    EXPECT_EQ(nextLine(false),
              "MOVED scHandler=2 fromCH=12 toCH=9 visible=0 users=0 moverID=0 moverUID=0 moverName=0 moveMSG= "
              "channelName=Empty \r");
    ASSERT_NO_FATAL_FAILURE(expectCounts("0", "0"));

    ASSERT_TRUE(Sim().Send("event client_move 2 7 9 12 0"));
    EXPECT_EQ(nextLine(false),
              "MOVED scHandler=2 fromCH=9 toCH=12 visible=0 users=1 moverID=0 moverUID=0 moverName=0 moveMSG= "
              "channelName=Lobby \r");
    ASSERT_TRUE(Sim().Send("event connect_status 2 4"));
    ASSERT_TRUE(Sim().Sync());
    ASSERT_NO_FATAL_FAILURE(expectCounts("1", "1"));
}

TEST_F(OwnChannelEventsTest, OthersEnteringAndLeavingTheOwnChannel) {
    ASSERT_NO_FATAL_FAILURE(Open(
        {"world client 8 EveUID= \"Eve Q\" 1 0 1 0", "world client 4 BobUID= Bob 9", "world client 6 SixUID= Six 12"}));
    std::size_t from = Sim().LineCount();
    Expect({"event client_move 2 8 0 12 0"},
           "USERIN scHandler=2 userID=8 fromCH=0 toCH=12 visible=0 inputOFF=1 outputOFF=0 users=2 nickname=Eve^sQ "
           "moveMSG= \r");
    EXPECT_EQ(Unmutes(from), std::vector<std::string>{"2, [6, 7, 8]"});

    from = Sim().LineCount();
    Expect({"event client_move 2 8 12 0 0 \"gone fishing\""},
           "USEROUT scHandler=2 userID=8 fromCH=12 toCH=0 visible=0 users=1 nickname=gone^sfishing "
           "moveMSG=gone^sfishing \r");
    EXPECT_TRUE(Unmutes(from).empty()) << "a departure never unmutes";

    // Between two channels that are not the own one: nothing.
    from = Sim().LineCount();
    Expect({"event client_move 2 4 9 5 1", "event client_move 2 4 5 9 1 hi"}, "");
    EXPECT_TRUE(Unmutes(from).empty());
    EXPECT_TRUE(CallsOf("getChannelClientList", from).empty());

    // Client 6 talks: an arrival now brings no unmute. The display name
    // that cannot be read leaves " nickname=" empty.
    Expect({"event talk_status 2 1 0 6"},
           "RXVOICE scHandler=2 speakers=1 users=1 status=1 whisper=0 clientID=6 clientUID=SixUID^g \r");
    from = Sim().LineCount();
    Expect({"fail getClientDisplayName once", "event client_move 2 4 9 12 1"},
           "USERIN scHandler=2 userID=4 fromCH=9 toCH=12 visible=1 inputOFF=0 outputOFF=0 users=2 nickname= "
           "moveMSG= \r");
    EXPECT_TRUE(Unmutes(from).empty()) << "client 6 talks";
    Expect({"event client_move 2 4 12 5 1 later"},
           "USEROUT scHandler=2 userID=4 fromCH=12 toCH=5 visible=1 users=1 nickname=Bob moveMSG=later \r");
}

TEST_F(OwnChannelEventsTest, MovesOnAnUncontrolledConnectionOnlyFollowTheOwnClient) {
    ASSERT_NO_FATAL_FAILURE(Open({}));
    const std::size_t from = Sim().LineCount();
    // Handler 5's own client 30 moves and others come and go: no line, no host call.
    Expect({"event client_move 5 30 1 9 0", "event client_move 5 31 0 9 0", "event client_move 5 31 9 0 0 x"}, "");
    for (const std::string& line : Sim().LinesFrom(from)) EXPECT_NE(line.rfind("CALL: ", 0), 0u) << line;
}

TEST_F(OwnChannelEventsTest, WithoutAnOwnChannelNobodyArrivesOrLeaves) {
    ASSERT_NO_FATAL_FAILURE(Open({}));
    // A gate ping on a connection the host no longer reports established
    // resets the own channel to 0.
    ASSERT_TRUE(Sim().Send("world handler 2 3"));
    ASSERT_TRUE(Sim().Sync());
    ExpectAnswer(*commander_, "GW_PQNG scHandler=2\r", "CONNECT scHandler=2 status=0 error=0\r");
    Expect({"event client_move 2 8 0 5 0", "event client_move 2 8 5 0 0 bye"}, "");
}

TEST_F(OwnChannelEventsTest, TalkersAreCountedAndTheOwnTransmissionReported) {
    ASSERT_NO_FATAL_FAILURE(Open({"world client 4 FourUID= Four 12", "world client 5 FiveUID= Five 12 1",
                                  "world client 6 SixUID= Six 12", "world client 10 TenUID= Ten 1"}));
    Expect({"event talk_status 2 1 0 4"},
           "RXVOICE scHandler=2 speakers=2 users=3 status=1 whisper=0 clientID=4 clientUID=FourUID^g \r");
    Expect({"event talk_status 2 0 0 4"},
           "RXVOICE scHandler=2 speakers=1 users=3 status=0 whisper=0 clientID=4 clientUID=FourUID^g \r");
    // Talking while disabled is not counted.
    Expect({"event talk_status 2 2 0 6"},
           "RXVOICE scHandler=2 speakers=1 users=3 status=2 whisper=0 clientID=6 clientUID=SixUID^g \r");
    // A talker outside the own channel counts through its own event only.
    Expect({"event talk_status 2 1 0 10"},
           "RXVOICE scHandler=2 speakers=2 users=3 status=1 whisper=0 clientID=10 clientUID=TenUID^g \r");
    Expect({"event talk_status 2 1 0 7"}, "TXVOICE scHandler=2 status=1 users=3 \r");
    Expect({"event talk_status 2 0 0 7"}, "TXVOICE scHandler=2 status=0 users=3 \r");

    // Without the client list the line adds 1 for the talker to the stored
    // count, but the stored count is not raised, event after event.
    ASSERT_TRUE(Sim().Send("fail getChannelClientList always"));
    const std::string rx4 =
        "RXVOICE scHandler=2 speakers=3 users=3 status=1 whisper=0 clientID=4 clientUID=FourUID^g \r";
    Expect({"event talk_status 2 1 0 4"}, rx4);
    Expect({"event talk_status 2 1 0 4"}, rx4);
    Expect({"event talk_status 2 1 0 7"}, "TXVOICE scHandler=2 status=1 users=0 \r");
    ASSERT_TRUE(Sim().Send("fail getClientVariableAsString once"));
    Expect({"sync", "event talk_status 2 0 0 4"},
           "RXVOICE scHandler=2 speakers=2 users=3 status=0 whisper=0 clientID=4 clientUID= \r");
    ASSERT_TRUE(Sim().Send("unfail all"));
    // Only 5 talks by its flag now; 10 is not in the channel.
    Expect({"sync", "event talk_status 2 0 0 10"},
           "RXVOICE scHandler=2 speakers=1 users=3 status=0 whisper=0 clientID=10 clientUID=TenUID^g \r");
}

TEST_F(OwnChannelEventsTest, WhisperersAreMutedOnEveryConnectionAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Open({"world client 9 NineUID= Nine 12"}));
    ASSERT_TRUE(Sim().Send("event connect_status 5 4"));  // handler 5 learns its own client 30
    std::size_t from = Sim().LineCount();
    Expect({"event talk_status 2 1 1 9", "event talk_status 2 0 1 9"}, "");
    EXPECT_EQ(Requests("requestMuteClients", from), (std::vector<std::string>{"2, [9]", "2, [9]"}));
    from = Sim().LineCount();
    Expect({"event talk_status 5 1 1 9", "event talk_status 7 1 1 9", "event talk_status 250 1 1 9"}, "");
    EXPECT_EQ(Requests("requestMuteClients", from), (std::vector<std::string>{"5, [9]", "7, [9]", "250, [9]"}))
        << "controlled or not, with a slot or without";
    // A whisper of the own client, and talk on an uncontrolled connection: nothing.
    from = Sim().LineCount();
    Expect({"event talk_status 2 1 1 7", "event talk_status 5 1 1 30", "event talk_status 5 1 0 9"}, "");
    for (const std::string& line : Sim().LinesFrom(from)) EXPECT_NE(line.rfind("CALL: ", 0), 0u) << line;
    // Speakers are counted as before: the whispers changed no count.
    Expect({"event talk_status 2 1 0 9"},
           "RXVOICE scHandler=2 speakers=1 users=1 status=1 whisper=0 clientID=9 clientUID=NineUID^g \r");
}

}  // namespace
}  // namespace norvane::e2e
