// Server errors, permission errors, permission lists and own-property changes
// reach the Commander byte for byte, with the callbacks' results the host sees.
#include <regex>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Plays host events into the plug-in through the simulator and compares what the Commander reads
// with literal expected lines. Each test begins with StartControlled; its cases then use
// connection 2 as the controlled one and 5 as one not under control. Tables of EventCase go
// through Run, which sends the event, syncs, checks the callback's result line and then the
// Commander's stream. The other checks send a Commander request and look for the resulting calls
// in the simulator's output, from a line count taken beforehand. All cases of a test share one
// stream, so bytes left unread by one would spoil the next.
struct EventCase {
    const char* name;
    std::string event;     // control line
    std::string result;    // "SIM: event <callback> returned n", empty for void callbacks
    std::string expected;  // lines to the Commander, empty: none
};

class ServerAnswerEventsTest : public E2eTest {
protected:
    std::unique_ptr<CommanderClient> StartControlled(std::vector<std::string> extra = {}) {
        return StartWithControlledGate(extra);
    }

    // The ASSERT lines leave only this function, not the test that called it: a failed send or
    // sync drops the remaining cases, while the test's own later checks still run.
    void Run(CommanderClient& commander, const std::vector<EventCase>& cases) {
        for (const EventCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Taken before the send, because many cases expect the same result text. Searching
            // from the start would let an earlier case's "returned 1" pass for this one.
            const std::size_t from = Sim().LineCount();
            ASSERT_TRUE(Sim().Send(c.event));
            ASSERT_TRUE(Sim().Sync());
            if (!c.result.empty()) {
                // The zero wait relies on the Sync above, after which the event's result line is
                // expected to be there already.
                EXPECT_TRUE(Sim().WaitForLine(Equals(c.result), Ms(0), from)) << c.result;
            }
            if (!c.expected.empty()) {
                const auto got = commander.ReadExactly(c.expected.size(), kAnswer);
                // If too few bytes arrive in time, whatever did arrive is compared instead, so the
                // failure message shows it.
                EXPECT_EQ(testkit::Printable(got.value_or(commander.Buffered())), testkit::Printable(c.expected));
            }
            // For a case with nothing expected this silence is the whole check on the stream; for
            // the others it catches surplus bytes after the expected line.
            EXPECT_EQ(testkit::Printable(commander.ExpectNothing(Ms(100))), "");
        }
    }
};

TEST_F(ServerAnswerEventsTest, ErrorsAndPermissionErrorsOfControlledConnections) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    const std::string handled = "SIM: event onServerErrorEvent returned 1";
    const std::string passed = "SIM: event onServerErrorEvent returned 0";
    const std::string permHandled = "SIM: event onServerPermissionErrorEvent returned 1";
    const std::string permPassed = "SIM: event onServerPermissionErrorEvent returned 0";
    // The callback's result and the Commander's line are independent: number 0 or an empty text on
    // connection 2 sends nothing, yet still returns 1. Permission errors differ on both points:
    // number 0 is sent, and an empty text returns 0. In the texts a blank travels as ^s and an
    // equals sign as ^g, so "see=this" becomes see^gthis. 4294967295 is 2^32-1, which read as a
    // signed 32-bit number is -1.
    Run(*commander,
        {
            {"server error", "event server_error 2 \"invalid channel password\" 781 PR:x:1 \"see=this\"", handled,
             "ERRORMSG scHandler=2 error=781 errorMSG=invalid^schannel^spassword returnCode=PR:x:1 extraMSG=see^gthis \r"},
            {"no extra message", "event server_error 2 gone 512 PR:x:2", handled,
             "ERRORMSG scHandler=2 error=512 errorMSG=gone returnCode=PR:x:2 extraMSG= \r"},
            {"an error number above 2^31 is written signed", "event server_error 2 odd 4294967295 \"\"", handled,
             "ERRORMSG scHandler=2 error=-1 errorMSG=odd returnCode= extraMSG= \r"},
            {"success is no error", "event server_error 2 ok 0 PR:x:3", handled, ""},
            {"no message text", "event server_error 2 \"\" 781 PR:x:4", handled, ""},
            {"connection not under control", "event server_error 5 \"not ours\" 781 PR:x:5", passed, ""},
            {"no slot", "event server_error 250 \"not ours\" 781 PR:x:5", passed, ""},
            {"permission error", "event permission_error 2 \"insufficient client permissions\" 2568 PR:x:6 42",
             permHandled,
             "PERMERROR scHandler=2 error=2568 errorMSG=insufficient^sclient^spermissions returnCode=PR:x:6 permID=42 \r"},
            {"permission error with number 0 is still sent", "event permission_error 2 odd 0 PR:x:7 7", permHandled,
             "PERMERROR scHandler=2 error=0 errorMSG=odd returnCode=PR:x:7 permID=7 \r"},
            {"permission error without a message", "event permission_error 2 \"\" 2568 PR:x:8 42", permPassed, ""},
            {"permission error not under control", "event permission_error 5 denied 2568 PR:x:9 42", permPassed, ""},
        });
}

TEST_F(ServerAnswerEventsTest, LongErrorTextsAreCutSoTheLineStaysWholeAndBounded) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    // 1500 bytes of two-byte characters with blanks between: cut at a whole
    // character and never between a caret and its letter.
    std::string message;
    while (message.size() < 1500) message += "\xC3\xA4 ";
    // Each round of the loop adds three bytes, so 500 rounds give exactly 1500. With the blank
    // written as ^s a round takes four bytes, 2000 for each text, so the two together are far over
    // the limit and must be cut.
    ASSERT_TRUE(Sim().Send("event server_error 2 \"" + message + "\" 781 PR:x:1 \"" + message + "\""));
    const auto line = commander->ReadUntil("\r", kAnswer);
    ASSERT_TRUE(line.has_value()) << testkit::Printable(commander->Buffered());
    // The length counts the closing carriage return, since the text read runs up to and including
    // it.
    EXPECT_LE(line->size(), 1023u);
    // The pattern below would also accept empty texts. This prefix makes sure that the message was
    // shortened and not dropped.
    EXPECT_EQ(line->rfind("ERRORMSG scHandler=2 error=781 errorMSG=\xC3\xA4^s", 0), 0u) << testkit::Printable(*line);
    // The optional last character allows a cut between a character and its ^s. Half of the
    // two-byte character or a caret without its letter matches neither group, and the fixed text
    // around them shows that the later fields survived the cut.
    const std::regex whole(
        "ERRORMSG scHandler=2 error=781 errorMSG=(\xC3\xA4\\^s)*(\xC3\xA4)? returnCode=PR:x:1 "
        "extraMSG=(\xC3\xA4\\^s)*(\xC3\xA4)? \r");
    EXPECT_TRUE(std::regex_match(*line, whole)) << testkit::Printable(*line);
}

TEST_F(ServerAnswerEventsTest, ARefusedRequestComesBackWithItsReturnCode) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    ASSERT_TRUE(Sim().Send("world refuse requestMuteClients 512 \"invalid clientID\""));
    ASSERT_TRUE(Sim().Sync());  // taken before the Commander's next line
    // Counted after the Sync and before the request, so that the calls looked up below can only
    // stem from this MUTECLIENT line.
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(commander->Send("MUTECLIENT scHandler=2 userID=7\r"));
    const auto line = commander->ReadUntil(" \r", kAnswer);
    ASSERT_TRUE(line.has_value()) << testkit::Printable(commander->Buffered());
    const auto calls = CallsOf("requestMuteClients", from);
    ASSERT_EQ(calls.size(), 1u);
    std::smatch code;
    // Takes the return code from the call's last argument and also requires the call itself to
    // have returned 0: the refusal arrives later as a server error, not as the function's result.
    ASSERT_TRUE(std::regex_search(calls[0], code, std::regex("\"(PR:[^\"]+)\"\\) = 0$"))) << calls[0];
    // The code is made at run time, so the expected line is built from the one captured in the
    // call. This ties the error to the request that caused it.
    EXPECT_EQ(testkit::Printable(*line),
              testkit::Printable("ERRORMSG scHandler=2 error=512 errorMSG=invalid^sclientID returnCode=" +
                                 code[1].str() + " extraMSG= \r"));
}

TEST_F(ServerAnswerEventsTest, ChannelPermissionsOfTheOwnChannelOneLineEach) {
    // Values left out at the end of an entry come back as 0: "133 75" gives permNega=0 permSkip=0.
    // The number 4294967295 is written signed, as -1, like the error numbers.
    auto commander = StartControlled({
        "world channel_perm 12 133 75",
        "world channel_perm 1 99 1",  // another channel's
        "world channel_perm 12 134 -1 1 0",
        "world channel_perm 12 4294967295 0 0 1",
    });
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    ExpectAnswer(*commander, "GETCHANPERM scHandler=2\r",
                 "CHPERM scHandler=2 chID=12 permID=133 permValue=75 permNega=0 permSkip=0 \r"
                 "CHPERM scHandler=2 chID=12 permID=134 permValue=-1 permNega=1 permSkip=0 \r"
                 "CHPERM scHandler=2 chID=12 permID=-1 permValue=0 permNega=0 permSkip=1 \r");
    // One request fetches the whole list; the three lines come from three entries, not from three
    // calls.
    EXPECT_EQ(CallsOf("requestChannelPermList", from).size(), 1u);
    EXPECT_TRUE(Sim().WaitForLine(StartsWith("SIM: event onChannelPermListFinishedEvent(2, 12)"), Ms(0), from));
    ExpectNoAnswer(*commander, "GETCHANPERM scHandler=5\r");
    // Entries are reported on every connection.
    Run(*commander, {{"entry on a connection not under control", "event channel_perm 5 1 7 8 0 0", "",
                      "CHPERM scHandler=5 chID=1 permID=7 permValue=8 permNega=0 permSkip=0 \r"}});
}

TEST_F(ServerAnswerEventsTest, UserPermissionsGoFromUniqueIdToDatabaseIdToOneLineEach) {
    // The entry of database id 18 must stay out of Bob's answer, as his id is 17. It serves the
    // last case of this test, where it is the only line expected.
    auto commander = StartControlled({
        "world client 8 BobUID= Bob 12",
        "world client_dbid BobUID= 17",
        "world client_perm 17 133 75 0 1",
        "world client_perm 18 1 1",
        "world client_perm 17 200 -5",
    });
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    // 65544 is 65536 + 8, and the first call checked below asks for client 8: only the low 16 bits
    // of the userID count.
    ExpectAnswer(*commander, "GETUSERPERM scHandler=2 userID=65544\r",
                 "CLIENTPERM scHandler=2 userDBID=17 permID=133 permValue=75 permNega=0 permSkip=1 \r"
                 "CLIENTPERM scHandler=2 userDBID=17 permID=200 permValue=-5 permNega=0 permSkip=0 \r");
    std::vector<std::string> chain;
    // Keeps just the four kinds of line that make up the lookup, in the order they were printed,
    // so the comparison below checks the sequence as well as the arguments.
    for (const std::string& line : Sim().LinesFrom(from)) {
        for (const char* step : {"CALL: getClientVariableAsString(", "CALL: requestClientDBIDfromUID(",
                                 "SIM: event onClientDBIDfromUIDEvent(", "CALL: requestClientPermList("}) {
            // Return codes vary, so a line is cut where one begins. A line without one is kept
            // whole, because find then gives npos and substr runs to the end.
            if (line.rfind(step, 0) == 0) chain.push_back(line.substr(0, line.find(", \"PR:")));
        }
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"CALL: getClientVariableAsString(2, 8, 0) = 0 -> \"BobUID=\"",
                                               "CALL: requestClientDBIDfromUID(2, \"BobUID=\"",
                                               "SIM: event onClientDBIDfromUIDEvent(2, \"BobUID=\", 17)",
                                               "CALL: requestClientPermList(2, 17"}));

    // A fresh count, since the lookup for client 8 above has already made one such request.
    const std::size_t unknownFrom = Sim().LineCount();
    ExpectNoAnswer(*commander, "GETUSERPERM scHandler=2 userID=99\r");
    EXPECT_TRUE(CallsOf("requestClientDBIDfromUID", unknownFrom).empty()) << "no identifier, no request";
    ExpectNoAnswer(*commander, "GETUSERPERM scHandler=5 userID=8\r");
    // A database id answer on a connection not under control still asks for the list.
    Run(*commander, {{"database id on a connection not under control", "event dbid_from_uid 5 BobUID= 18", "",
                      "CLIENTPERM scHandler=5 userDBID=18 permID=1 permValue=1 permNega=0 permSkip=0 \r"}});
    // The simulator is shut down first, so blocks released only on the way out are not counted as
    // kept.
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0) << "the unique identifier text is released";
}

TEST_F(ServerAnswerEventsTest, OwnPropertyChangesButTheTalkingFlag) {
    auto commander = StartControlled();
    ASSERT_TRUE(commander);
    // The result is empty in each row, so Run checks only the stream. Two empty values still make
    // a line; flag 4 and the connection not under control must leave the stream silent.
    Run(*commander, {
                        {"nickname", "event self_variable 2 1 OldNick \"New Nick\"", "",
                         "SELFVAR scHandler=2 flag=1 oldValue=OldNick newValue=New^sNick \r"},
                        {"empty values", "event self_variable 2 16 \"\" \"\"", "",
                         "SELFVAR scHandler=2 flag=16 oldValue= newValue= \r"},
                        {"talking flag", "event self_variable 2 4 0 1", "", ""},
                        {"connection not under control", "event self_variable 5 1 a b", "", ""},
                    });
}

}  // namespace
}  // namespace norvane::e2e
