// The relay between gates: two gates on one simulated server, each with its own
// Commander, texts travelling through the host's plug-in command channel byte
// for byte; and the receiving end alone against texts any client could send.
#include <regex>
#include <utility>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Both the expected call lines and the events fed to the simulator must carry the same id, so it
// is taken from the test kit in one place.
const std::string kPluginId = testkit::SimPluginId();

class GateRelayTest : public E2eTest {
protected:
    // Each test must check IsSkipped again after this, since returning from here does not end the
    // test body. Otherwise it would use two null Commanders.
    void StartTwoGates() {
        TwoGates gates = StartTwoControlledGates();
        // A skipped start also yields null pointers; asking for the skip first keeps it from being
        // reported as a failure.
        if (IsSkipped()) return;
        ASSERT_TRUE(gates.first && gates.second);
        first_ = std::move(gates.first);
        second_ = std::move(gates.second);
    }

    std::unique_ptr<CommanderClient> first_;
    std::unique_ptr<CommanderClient> second_;
};

TEST_F(GateRelayTest, AlarmTravelsFromOneCommanderToTheOtherByteForByte) {
    ASSERT_NO_FATAL_FAILURE(StartTwoGates());
    if (IsSkipped()) return;
    const std::size_t from = Sim().LineCount();
    // The parameters are given as zone, then level. The relay text has them sorted by key behind
    // fromID, the sender's own client id 5, and the receiver puts its own handler and cmd= in
    // front.
    ASSERT_TRUE(first_->Send("MSGTOGATES scHandler=1 cmd=ALARM zone=2 level=3\r"));
    const std::string expected = "PLUGINCMD scHandler=2 cmd=ALARM fromID=5 level=3 zone=2 \r";
    const auto got = second_->ReadExactly(expected.size(), kAnswer);
    EXPECT_EQ(testkit::Printable(got.value_or(second_->Buffered())), testkit::Printable(expected));

    const auto sent = CallsOf("sendPluginCommand", from);
    ASSERT_EQ(sent.size(), 1u);
    // Compared only up to the start of the return code, whose last part is not known in advance.
    EXPECT_EQ(sent[0].rfind("CALL: sendPluginCommand(1, \"" + kPluginId +
                                "\", \"ALARM fromID=5 level=3 zone=2\", 1, "
                                "null, \"PR:" +
                                kPluginId + ":",
                            0),
              0u)
        << sent[0];
    // Shows the same text arriving at gate 2 unchanged, together with the sender's id and nick as
    // the host reports them.
    EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: [gate 2] event onPluginCommandEvent(2, \"" + kPluginId +
                                         "\", "
                                         "\"ALARM fromID=5 level=3 zone=2\", 5, \"Gate 1\", \"SimClient5=\")"),
                                  kAnswer, from));
    // The sender gets neither an answer nor an echo of its own text.
    EXPECT_EQ(testkit::Printable(first_->ExpectNothing(kQuiet)), "");
    EXPECT_EQ(testkit::Printable(second_->ExpectNothing(kQuiet)), "");
}

TEST_F(GateRelayTest, GatePingOfOneCommanderReachesTheOtherGatesCommander) {
    ASSERT_NO_FATAL_FAILURE(StartTwoGates());
    if (IsSkipped()) return;
    // The stamp is in whole seconds, so it is held between two readings of the same clock, and
    // equality is allowed on both sides.
    const auto before = WallSeconds();
    ASSERT_TRUE(second_->Send("GW_PQNG scHandler=2\r"));
    const auto line = first_->ReadUntil(" \r", kAnswer);
    ASSERT_TRUE(line.has_value()) << testkit::Printable(first_->Buffered());
    std::smatch parts;
    // regex_match has to cover the whole line, so an extra parameter or a second line ahead of
    // this one fails too. The 7 is gate 2's own client.
    ASSERT_TRUE(
        std::regex_match(*line, parts, std::regex("PLUGINCMD scHandler=1 cmd=GATE_PING fromID=7 timestamp=(\\d+) \r")))
        << testkit::Printable(*line);
    const long long stamp = std::stoll(parts[1]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, WallSeconds());
    EXPECT_EQ(testkit::Printable(second_->ExpectNothing(kQuiet)), "");
}

// Target mode 1 (MSGTOGATES) reaches every other gate on the server; mode 0
// (the slash command's "command") only those in the sender's channel.
TEST_F(GateRelayTest, TargetModesReachTheServerOrTheSendersChannel) {
    // Asked for directly, because this test starts three gates itself instead of using
    // StartTwoGates.
    SkipUnlessSeveralGates();
    if (IsSkipped()) return;
    SimOptions options;
    options.gates = 3;
    // Own client ids are handed out from 5 in the order of connecting, so the loop below gives
    // gate 1 client 5 and gate 3 client 7. The move further down depends on that order.
    options.world = {"world channel 12 0 Lobby", "world channel 13 0 Side",     "world default_channel 12",
                     "world next_client 5",      "gate 2 world next_handler 2", "gate 3 world next_handler 3"};
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    std::unique_ptr<CommanderClient> commanders[3];
    for (int gate = 1; gate <= 3; ++gate) {
        commanders[gate - 1] = ConnectCommander(false, gate);
        ASSERT_TRUE(commanders[gate - 1]);
        // The handler is expected to equal the gate's number, so each PLUGINCMD line shows which
        // gate received it.
        ASSERT_EQ(OpenControlledConnection(*commanders[gate - 1], "gate-" + std::to_string(gate), gate), gate);
    }
    ASSERT_TRUE(Sim().Send("world move 7 13"));  // gate 3's own client goes to Side
    ASSERT_TRUE(Sim().Sync());

    ASSERT_TRUE(commanders[0]->Send("MSGTOGATES scHandler=1 cmd=ALARM zone=2\r"));
    // Gate 3 gets the text although its client now sits in another channel.
    for (int gate : {2, 3}) {
        const std::string expected = "PLUGINCMD scHandler=" + std::to_string(gate) + " cmd=ALARM fromID=5 zone=2 \r";
        const auto got = commanders[gate - 1]->ReadExactly(expected.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(got.value_or(commanders[gate - 1]->Buffered())), testkit::Printable(expected));
    }

    // The slash command's words go out as typed, with no fromID added, so the received line has
    // none either.
    ASSERT_TRUE(Sim().Send("slash 1 command SITREP now"));
    const std::string expected = "PLUGINCMD scHandler=2 cmd=SITREP \r";
    const auto got = commanders[1]->ReadExactly(expected.size(), kAnswer);
    EXPECT_EQ(testkit::Printable(got.value_or(commanders[1]->Buffered())), testkit::Printable(expected));
    ASSERT_TRUE(Sim().Sync());
    // Silence on gate 3 is what proves the channel limit. Gate 1, the sender, must stay silent as
    // well.
    for (auto& commander : commanders) EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");
}

struct SendCase {
    const char* name;
    std::string send;      // from gate 1's Commander
    std::string relayed;   // the relay text, empty: nothing is sent
    std::string received;  // what gate 2's Commander gets, empty: nothing
};

TEST_F(GateRelayTest, SendingEndBuildsTheRelayTextFromTheCommandersParameters) {
    // A case with relayed text but nothing received means that the text went out and the far end
    // dropped it. Where received is set, it is the relay text with its first word moved behind
    // cmd=, the handler in front and " \r" at the end.
    const std::vector<SendCase> cases = {
        {"keyword of three characters is not relayed", "MSGTOGATES scHandler=1 cmd=ABC x=1234\r", "", ""},
        {"missing keyword", "MSGTOGATES scHandler=1 zone=2\r", "", ""},
        {"keyword of four characters alone", "MSGTOGATES scHandler=1 cmd=ABCD\r", "ABCD fromID=5",
         "PLUGINCMD scHandler=2 cmd=ABCD fromID=5 \r"},
        {"keys in byte order, upper case first", "MSGTOGATES scHandler=1 cmd=SORT bbbb=2 aaaa=1 alpha=3 Zone=4\r",
         "SORT fromID=5 Zone=4 aaaa=1 alpha=3 bbbb=2",
         "PLUGINCMD scHandler=2 cmd=SORT fromID=5 Zone=4 aaaa=1 alpha=3 bbbb=2 \r"},
        {"values stay escaped", "MSGTOGATES scHandler=1 cmd=TEXT text=a^sb^p|c\r", "TEXT fromID=5 text=a^sb^p|c",
         "PLUGINCMD scHandler=2 cmd=TEXT fromID=5 text=a^sb^p|c \r"},
        // The receivers compare their own id with the later fromID: gate 2 (7)
        // takes it for its own text.
        {"a fromID of the Commander's own", "MSGTOGATES scHandler=1 cmd=FAKE fromID=7\r", "FAKE fromID=5 fromID=7", ""},
        {"handler not under control", "MSGTOGATES scHandler=3 cmd=ALARM\r", "", ""},
    };
    ASSERT_NO_FATAL_FAILURE(StartTwoGates());
    if (IsSkipped()) return;
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one simulator, so each counts only the calls made after its own start.
        const std::size_t from = Sim().LineCount();
        ASSERT_TRUE(first_->Send(c.send));
        if (!c.received.empty()) {
            const auto got = second_->ReadExactly(c.received.size(), kAnswer);
            EXPECT_EQ(testkit::Printable(got.value_or(second_->Buffered())), testkit::Printable(c.received));
        }
        EXPECT_EQ(testkit::Printable(second_->ExpectNothing(kQuiet)), "");
        // The quiet period just spent on the second Commander has given the first one time too, so
        // no further wait is needed.
        EXPECT_EQ(testkit::Printable(first_->ExpectNothing(Ms(0))), "");
        const auto sent = CallsOf("sendPluginCommand", from);
        if (c.relayed.empty()) {
            // The streamed text is evaluated only when the check fails, and then sent has at least
            // one entry for front().
            EXPECT_TRUE(sent.empty()) << sent.front();
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].rfind("CALL: sendPluginCommand(1, \"" + kPluginId + "\", \"" + c.relayed +
                                        "\", 1, null, \"PR:",
                                    0),
                      0u)
                << sent[0];
        }
    }
}

// A text with blanks or control characters is put in quotes and escaped for the simulator, which
// is why the C++ literals double their backslashes.
struct ReceiveCase {
    const char* name;
    std::string command;   // control-language word for the received text
    std::string expected;  // the line, empty: none
};

// The receiving end against texts any client on the server could send.
TEST_F(GateRelayTest, ReceivedTextsBecomeOneBoundedLineOrNone) {
    const std::string longValue(1000, 'v');
    const std::string longKeyword(300, 'K');
    std::string manyTokens;
    std::string firstTwenty;
    // Twenty-five tokens of 7 bytes would make a line of 30 + 175 + 2 = 207 bytes, well under 255.
    // Only the limit on the number of tokens can therefore cut this one at twenty.
    for (int i = 0; i < 25; ++i) {
        manyTokens += " k" + std::to_string(100 + i) + "=1";
        if (i < 20) firstTwenty += " k" + std::to_string(100 + i) + "=1";
    }
    // Nine tokens of 30 bytes after a 30-byte head: the 255-byte line, " \r"
    // included, takes the first seven whole.
    std::string wide;
    for (int i = 0; i < 9; ++i) wide += " w" + std::to_string(i) + "=" + std::string(26, static_cast<char>('a' + i));
    // Seven tokens give 30 + 210 + 2 = 242 bytes; an eighth would make 272 and pass the bound.
    const std::string wideTaken = wide.substr(0, 7 * 30);
    // The expected lines keep tokens in the order received, repeats included, and leave out those
    // shorter than four characters. fromID is taken from the text, not from the event's client id,
    // which is 9 throughout: a text with fromID=5 yields 5, and one without yields none. Keys are
    // compared by case, so scHandler is dropped while SCHANDLER passes. After the oversized text=
    // token the short tail=1 is expected to be missing too.
    const std::vector<ReceiveCase> cases = {
        {"forged line in the keyword", "\"x\\rREMOTE scHandler=1 fromID=9 cmd=move pp1=12\"",
         "PLUGINCMD scHandler=2 cmd=x fromID=9 pp1=12 \r"},
        {"keys the line sets itself are not echoed", "\"ALARM fromID=5 scHandler=9 cmd=move SCHANDLER=9 cmdx=1\"",
         "PLUGINCMD scHandler=2 cmd=ALARM fromID=5 SCHANDLER=9 cmdx=1 \r"},
        {"line feed in the keyword", "\"KEY\\nPOKEMSG fromID=9\"", "PLUGINCMD scHandler=2 cmd=KEY fromID=9 \r"},
        {"tab, vertical tab and form feed in the keyword", "\"A\\tB\\x0bC\\x0cD fromID=9\"",
         "PLUGINCMD scHandler=2 cmd=A fromID=9 \r"},
        {"carriage return ends the parameters", "\"ALARM fromID=9 zone=2\\rREMOTE scHandler=2\"",
         "PLUGINCMD scHandler=2 cmd=ALARM fromID=9 zone=2 \r"},
        {"token without equals sign, short tokens, duplicates", "\"ALARM fromID=9 ABCD a=1 zone=1 zone=2\"",
         "PLUGINCMD scHandler=2 cmd=ALARM fromID=9 ABCD=ABCD zone=1 zone=2 \r"},
        {"one word, no sender id", "command", "PLUGINCMD scHandler=2 cmd=command \r"},
        {"only the first 20 tokens", "\"MANY" + manyTokens + "\"",
         "PLUGINCMD scHandler=2 cmd=MANY" + firstTwenty + " \r"},
        {"a token over the echo's bound is left out whole", "\"LONG fromID=9 text=" + longValue + " tail=1\"",
         "PLUGINCMD scHandler=2 cmd=LONG fromID=9 \r"},
        {"whole tokens up to the line's bound", "\"WIDE" + wide + "\"",
         "PLUGINCMD scHandler=2 cmd=WIDE" + wideTaken + " \r"},
        {"a keyword too long for the line", "\"" + longKeyword + " fromID=9\"", ""},
        {"the gate's own text", "\"ALARM fromID=7 zone=2\"", ""},
        {"carets, slashes, bars and equals signs pass as sent", "\"A/|B fromID=9 k^s=|/^=\"",
         "PLUGINCMD scHandler=2 cmd=A/|B fromID=9 k^s=|/^= \r"},
    };
    std::vector<std::string> world = AlphaWorld();
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // Handler 2 is written into the events and expected lines, and the own client id 7 from
    // AlphaWorld is what makes the fromID=7 case the gate's own text.
    ASSERT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = Sim().LineCount();
        // The fields after the text are the client id, nick and unique id of the supposed sender.
        // They stay the same, so a difference between lines can come only from the text.
        ASSERT_TRUE(Sim().Send("event plugin_command 2 " + kPluginId + " " + c.command + " 9 Eve EveUID="));
        ASSERT_TRUE(Sim().Sync());
        if (!c.expected.empty()) {
            const auto got = commander->ReadExactly(c.expected.size(), kAnswer);
            EXPECT_EQ(testkit::Printable(got.value_or(commander->Buffered())), testkit::Printable(c.expected));
            // Guards the table: an expected line longer than the bound would be a mistake in the
            // case itself.
            EXPECT_LE(c.expected.size(), 255u);
        }
        // Shorter than kQuiet because it is paid once for every case. It also catches a second
        // line forged through a CR or line feed.
        EXPECT_EQ(testkit::Printable(commander->ExpectNothing(Ms(150))), "");
        EXPECT_TRUE(Sim().WaitForLine(StartsWith("ERROR:"), Ms(0), from) == std::nullopt);
    }
    // The dropped keyword left a log line; nothing else did.
    std::size_t logs = 0;
    // The 300 in the text is the length of longKeyword, so the two must change together. The
    // search covers the whole run, so a repeat in a later case would be counted.
    for (const std::string& line : Sim().Lines()) {
        if (line == "LOG: 3 Norvane[LINK] 300 relay text dropped: its keyword does not fit a PLUGINCMD line") ++logs;
    }
    EXPECT_EQ(logs, 1u);
}

TEST_F(GateRelayTest, TextsOnAHandlerNotUnderControlAreDropped) {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 3 4 9");  // established, not controlled
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // Handler 3 is established but not controlled, while 0 and 250 are not set up in this world at
    // all. The Commander has taken no connection, so a line for one of them would be wrong.
    for (const char* sch : {"3", "0", "250"}) {
        ASSERT_TRUE(Sim().Send(std::string("event plugin_command ") + sch + " " + kPluginId +
                               " \"ALARM fromID=1\" 1 Eve EveUID="));
    }
    ASSERT_TRUE(Sim().Sync());
    // One quiet period after the sync covers all three events, since a line for an earlier one
    // would still be waiting to be read.
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");
}

}  // namespace
}  // namespace norvane::e2e
