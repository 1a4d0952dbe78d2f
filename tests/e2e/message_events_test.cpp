// Private messages, "#" chat commands and pokes reach the Commander byte for
// byte, with the results the host sees; and between two gates, a message or
// poke one Commander sends arrives at the other's.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Feeds simulated host events to a running gate and checks both ends: the return value logged for
// the callback, and the bytes that reach the connected Commander. Most tests hand a table to Run,
// which plays the cases in order over one connection, so a stray byte from one case would spoil
// the next and is looked for right away. The long-message test has its own loop because it checks
// a bound and an ending instead of exact bytes, and the two-gate test because it starts from a
// Commander's command instead of a control line.
struct MessageCase {
    const char* name;
    std::string event;     // control line
    std::string result;    // "SIM: event <callback> returned n"
    std::string expected;  // the line, empty: none
};

// A return of 1 does not mean that a line was sent: the own client's message, one to somebody else
// and a channel message all expect 1 and no bytes. The tables expect 0 for an event with the
// ignore flag, for handler 5, which is not under control, and for handler 250, which has no slot.
const std::string kIgnored = "SIM: event onTextMessageEvent returned 1";
const std::string kPassed = "SIM: event onTextMessageEvent returned 0";
const std::string kPokeIgnored = "SIM: event onClientPokeEvent returned 1";
const std::string kPokePassed = "SIM: event onClientPokeEvent returned 0";

class MessageEventsTest : public E2eTest {
protected:
    // Places Bob, client 8, in channel 12 of the simulated world, which is where fromCHAN=12 in
    // the expected lines comes from.
    std::unique_ptr<CommanderClient> StartControlled() {
        return StartWithControlledGate({"world client 8 BobUID= Bob 12"});
    }

    // A fatal assertion in here returns from Run alone: the remaining cases are dropped, but the
    // calling test goes on with its next statement.
    void Run(CommanderClient& commander, const std::vector<MessageCase>& cases) {
        for (const MessageCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Taken before the event goes out. The same result text recurs from case to case, so
            // without this start index a line from an earlier case would satisfy the search.
            const std::size_t from = Sim().LineCount();
            ASSERT_TRUE(Sim().Send(c.event));
            // Waits until the simulator has worked through the event, which is why the search for
            // the result can use a timeout of 0.
            ASSERT_TRUE(Sim().Sync());
            EXPECT_TRUE(Sim().WaitForLine(Equals(c.result), Ms(0), from)) << c.result;
            if (!c.expected.empty()) {
                const auto got = commander.ReadExactly(c.expected.size(), kAnswer);
                // When too few bytes arrive, the buffered ones take their place, so the failure
                // message shows how far the line got.
                EXPECT_EQ(testkit::Printable(got.value_or(commander.Buffered())), testkit::Printable(c.expected));
            }
            // With an empty expected text this is the only check on the Commander's side;
            // otherwise it catches bytes that follow the line.
            EXPECT_EQ(testkit::Printable(commander.ExpectNothing(Ms(100))), "");
        }
    }
};

// Both arguments go into the control line unchanged: a message with blanks must bring its own
// quotes, and extra must begin with a blank, as " 1" does for the ignore flag.
std::string Private(const std::string& message, const std::string& extra = "") {
    return "event text_message 2 1 7 8 Bob BobUID= " + message + extra;
}

TEST_F(MessageEventsTest, ChatCommandsAndPrivateMessagesToTheOwnClient) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    const std::string remote = "REMOTE scHandler=2 fromID=8 fromUID=BobUID= fromNick=Bob fromCHAN=12 ";
    const std::string privmsg = "PRIVMSG scHandler=2 fromID=8 fromUID=BobUID= fromName=Bob message=";
    Run(*commander,
        {
            {"chat command", Private("\"#move 12\""), kIgnored, remote + "cmd=move pp1=12 \r"},
            {"four bytes are a plain message", Private("#abc"), kIgnored, privmsg + "#abc \r"},
            {"five bytes are a chat command", Private("\"#ab c\""), kIgnored, remote + "cmd=ab pp1=c \r"},
            {"the fourth parameter keeps the rest", Private("\"#go a b c d e\""), kIgnored,
             remote + "cmd=go pp1=a pp2=b pp3=c pp4=d^se \r"},
            {"two blanks give an empty parameter", Private("\"#go  a\""), kIgnored, remote + "cmd=go pp2=a \r"},
            {"an empty command word", Private("\"# x y\""), kIgnored, remote + "cmd= pp1=x pp2=y \r"},
            {"escaped pieces", Private("\"#say a|b=c/d x^y\""), kIgnored, remote + "cmd=say pp1=a^pb^gc^cd pp2=x^y \r"},
            {"a later # is a plain message", Private("\"hello #x\""), kIgnored, privmsg + "hello^s#x \r"},
            {"the own client's message", "event text_message 2 1 7 7 Me MeUID= \"#move 12\"", kIgnored, ""},
            {"to somebody else", "event text_message 2 1 8 9 Eve EveUID= hi", kIgnored, ""},
            {"a channel message is not addressed to the own client",
             "event text_message 2 2 0 8 Bob BobUID= \"#move 1\"", kIgnored, ""},
            {"on the host's ignore list", Private("\"#move 12\"", " 1"), kPassed, ""},
            {"connection not under control", "event text_message 5 1 30 8 Bob BobUID= hi", kPassed, ""},
            {"handler without a slot", "event text_message 250 1 7 8 Bob BobUID= hi", kPassed, ""},
        });
}

TEST_F(MessageEventsTest, SenderWhoseChannelIsUnknownAndIdentifiersThatCouldBreakALine) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    // Marked before all four cases. Two of them are chat commands; the plain message and the poke
    // must add no subscribe calls, so the totals below are 2.
    const std::size_t from = Sim().LineCount();
    Run(*commander,
        {
            {"sender unknown to the host: no channel piece", "event text_message 2 1 7 66 Ghost GhostUID= \"#move 12\"",
             kIgnored, "REMOTE scHandler=2 fromID=66 fromUID=GhostUID= fromNick=Ghost cmd=move pp1=12 \r"},
            {"a real identifier passes byte for byte", "event text_message 2 1 7 8 Bob \"a+/b=|c^s==\" hi", kIgnored,
             "PRIVMSG scHandler=2 fromID=8 fromUID=a+/b=|c^s== fromName=Bob message=hi \r"},
            {"blanks and line ends in an identifier are caret-escaped",
             "event text_message 2 1 7 8 Bob \"x\\rREMOTE y\\n\\t\\x0b\\x0c\" \"#move 1\"", kIgnored,
             "REMOTE scHandler=2 fromID=8 fromUID=x^rREMOTE^sy^n^t^v^f fromNick=Bob fromCHAN=12 cmd=move pp1=1 \r"},
            {"and in a poke", "event poke 2 8 Bob \"u d\" \"wake up\"", kPokeIgnored,
             "POKEMSG scHandler=2 fromID=8 fromUID=u^sd fromName=Bob message=wake^sup \r"},
        });
    // Subscribed for the sender's channel and unsubscribed again, for each chat command.
    EXPECT_EQ(CallsOf("requestChannelSubscribeAll", from).size(), 2u);
    EXPECT_EQ(CallsOf("requestChannelUnsubscribeAll", from).size(), 2u);
}

TEST_F(MessageEventsTest, LongMessagesGiveOneWholeBoundedLine) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    std::string text = "#say ";
    while (text.size() < 3000) text += "\xE2\x82\xAC |";
    for (const std::string& event : {Private("\"" + text + "\""), Private("\"" + text.substr(1) + "\""),
                                     "event poke 2 8 Bob BobUID= \"" + text + "\""}) {
        SCOPED_TRACE(event.substr(0, 40));
        ASSERT_TRUE(Sim().Send(event));
        const auto line = commander->ReadUntil("\r", kAnswer);
        ASSERT_TRUE(line.has_value()) << testkit::Printable(commander->Buffered());
        EXPECT_LE(line->size(), 1023u);
        EXPECT_EQ(line->substr(line->size() - 2), " \r");
        // Cut after a whole character and a whole escape.
        const std::string body = line->substr(0, line->size() - 2);
        EXPECT_TRUE(body.size() >= 3 &&
                    (body.compare(body.size() - 3, 3, "\xE2\x82\xAC") == 0 ||
                     body.compare(body.size() - 2, 2, "^s") == 0 || body.compare(body.size() - 2, 2, "^p") == 0))
            << testkit::Printable(body.substr(body.size() - 10));
    }
}

TEST_F(MessageEventsTest, PokesToTheOwnClient) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    Run(*commander, {
                        {"poke", "event poke 2 8 Bob BobUID= \"wake up\"", kPokeIgnored,
                         "POKEMSG scHandler=2 fromID=8 fromUID=BobUID= fromName=Bob message=wake^sup \r"},
                        {"empty message", "event poke 2 8 Bob BobUID= \"\"", kPokeIgnored,
                         "POKEMSG scHandler=2 fromID=8 fromUID=BobUID= fromName=Bob message= \r"},
                        {"from the own client", "event poke 2 7 Me MeUID= hi", kPokeIgnored, ""},
                        {"on the host's ignore list", "event poke 2 8 Bob BobUID= hi 1", kPokePassed, ""},
                        {"connection not under control", "event poke 5 8 Bob BobUID= hi", kPokePassed, ""},
                    });
    // Armed only after the first table is done, so that none of its cases can use up the single
    // failure. The poke is then still answered with 1, but no line goes out.
    ASSERT_TRUE(Sim().Send("fail getClientID once"));
    Run(*commander, {{"own client id unknown", "event poke 2 8 Bob BobUID= hi", kPokeIgnored, ""}});
}

TEST_F(MessageEventsTest, MessagesAndPokesBetweenTwoGatesCommanders) {
    auto [first, second] = StartTwoControlledGates();
    // A skip raised inside the helper ends only the helper, so the test has to leave by itself
    // before it asserts the two pointers.
    if (IsSkipped()) return;
    ASSERT_TRUE(first && second);

    // The receiving side's view: its own handler 2, and the first gate's client 5 as sender. The
    // commands name handler 1, the sender's connection.
    const std::string from = " scHandler=2 fromID=5 fromUID=SimClient5= ";
    for (const auto& [send, expected] : std::vector<std::pair<std::string, std::string>>{
             // (the commands send only texts of more than ten bytes)
             {"MSGTOUSER scHandler=1 userID=7 message=#move^s12345\r",
              "REMOTE" + from + "fromNick=Gate^s1 fromCHAN=12 cmd=move pp1=12345 \r"},
             {"MSGTOUSER scHandler=1 userID=7 message=all^sclear^snow\r",
              "PRIVMSG" + from + "fromName=Gate^s1 message=all^sclear^snow \r"},
             {"POKEUSER scHandler=1 userID=7 message=wake^sup^snow\r",
              "POKEMSG" + from + "fromName=Gate^s1 message=wake^sup^snow \r"},
         }) {
        SCOPED_TRACE(send);
        ASSERT_TRUE(first->Send(send));
        const auto got = second->ReadExactly(expected.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(got.value_or(second->Buffered())), testkit::Printable(expected));
        ASSERT_TRUE(Sim().Sync());
        EXPECT_EQ(testkit::Printable(first->ExpectNothing(Ms(200))), "") << "the sender's own copy is not forwarded";
        // No further wait is needed, since the 200 ms spent on the first Commander gave a surplus
        // line time to arrive here too.
        EXPECT_EQ(testkit::Printable(second->ExpectNothing(Ms(0))), "");
    }
}

}  // namespace
}  // namespace norvane::e2e
