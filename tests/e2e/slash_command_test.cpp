// The slash command typed in the voice client: each sub-command's host calls,
// chat-tab and log texts and standard-output lines, exactly, also when the host
// refuses; and the info panel's text.
#include <regex>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// The id the simulator gives the library under test (its file name).
const std::string kPluginId = testkit::SimPluginId();

std::vector<std::string> SlashWorld() {
    std::vector<std::string> world = AlphaWorld();
    for (const char* line :
         {"world client 5 BobUID= Bob 12", "world avatar 5 ready /home/op/avatars/avatar_5",
          "world client 6 AnnUID= Ann 12", "world avatar 6 pending", "world client 8 EveUID= Eve 12"}) {
        world.push_back(line);
    }
    return world;
}

// Return codes count up across the run; the tests compare them as one token.
std::string WithoutCounter(const std::string& line) {
    // The quotes belong to the pattern, so a quoted return code is replaced together with them by
    // a bare RC, and expected lines have to be written that way. The expression is built once, on
    // the first call.
    static const std::regex kReturnCode("\"PR:" + kPluginId + ":[0-9]+\"");
    return std::regex_replace(line, kReturnCode, "RC");
}

class SlashCommandTest : public E2eTest {
protected:
    // Handler 2 is asserted because Type and the expected lines name it literally. A fatal failure
    // here keeps the test body from running.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSim(SlashWorld()));
        commander_ = ConnectCommander();
        ASSERT_TRUE(commander_);
        ASSERT_EQ(OpenControlledConnection(*commander_, "gate-1"), 2);
    }

    // Arms the faults, types the text on handler 2 and returns every line from
    // the call to its result, return codes as RC.
    std::vector<std::string> Type(const std::string& text, const std::vector<std::string>& faults = {}) {
        // The faults go in first so that they are armed when the command runs. EXPECT is used
        // throughout, since ASSERT cannot be used in a function that returns a value.
        for (const std::string& fault : faults) EXPECT_TRUE(Sim().Send(fault));
        const std::size_t from = Sim().LineCount();
        // The text is put between the quotes as it is, with nothing escaped, so it must not hold a
        // quote of its own.
        EXPECT_TRUE(Sim().Send("slash 2 \"" + text + "\""));
        EXPECT_TRUE(Sim().Sync());
        std::vector<std::string> lines;
        bool inCall = false;
        // Lines before the call are skipped and the loop stops at its result, so the call comes
        // first in the returned lines and the result last. The opening bracket in the first prefix
        // tells the call from the "returned" line. If no call is found the vector is empty, which
        // the callers check by size or by at().
        for (const std::string& line : Sim().LinesFrom(from)) {
            if (line.rfind("SIM: processCommand(", 0) == 0) inCall = true;
            if (inCall) lines.push_back(WithoutCounter(line));
            if (line.rfind("SIM: processCommand returned", 0) == 0) break;
        }
        // Disarms the faults, so that a second Type in the same test starts without them.
        EXPECT_TRUE(Sim().Send("unfail all"));
        return lines;
    }

    std::unique_ptr<CommanderClient> commander_;
};

// One sub-command typed once. In the table result is 0 for a known sub-command, even one the host
// refused, and 1 for text that is none. The default of link lets rows leave it out when the
// Commander must hear nothing.
struct SlashCase {
    const char* name;
    std::string text;
    std::vector<std::string> faults;
    std::vector<std::string> between;  // the lines between the echo and the result
    int result;
    std::string link = "";  // what the Commander hears: the events the host raises for it
};

// The test framework finds this by its name and parameter type and shows the case's name in its
// messages in place of the raw bytes.
void PrintTo(const SlashCase& c, std::ostream* os) { *os << c.name; }

class SlashSubCommand : public SlashCommandTest, public ::testing::WithParamInterface<SlashCase> {};

TEST_P(SlashSubCommand, CallsTheHostAndAnswersExactly) {
    const SlashCase& c = GetParam();
    std::vector<std::string> expected = {"SIM: processCommand(2, \"" + c.text + "\")"};
    expected.insert(expected.end(), c.between.begin(), c.between.end());
    expected.push_back("SIM: processCommand returned " + std::to_string(c.result));
    const std::vector<std::string> got = Type(c.text, c.faults);
    // The erase below needs a second line to exist; with fewer it would be undefined.
    ASSERT_GE(got.size(), 2u);
    // The echo is the second line; the password never shows in it.
    const std::vector<std::string> echoless = [&] {
        // The echo is left out here and compared in a test of its own, so the table holds just
        // host calls, chat, log and answer lines.
        std::vector<std::string> rest = got;
        rest.erase(rest.begin() + 1);
        return rest;
    }();
    EXPECT_EQ(echoless, expected);
    // The slash command is not the link; only the host's events for what it did reach the Commander.
    EXPECT_EQ(testkit::Printable(commander_->ExpectNothing(kQuiet)), testkit::Printable(c.link));
    // Shut down first, then counted: the blocks handed out for this sub-command must all be back
    // by the end of the run.
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

const std::string kMove = "CALL: requestClientMove(2, 7, ";
const std::string kCode = "CALL: createReturnCode(\"" + kPluginId + "\", 128) -> RC";
// The host's move event for a join, reported on the link like any move of the own client.
const std::string kJoinMoved =
    "MOVED scHandler=2 fromCH=12 toCH=12 visible=1 users=3 moverID=0 moverUID=0 moverName=0 moveMSG= channelName=Lobby \r";

INSTANTIATE_TEST_SUITE_P(
    SubCommands, SlashSubCommand,
    ::testing::Values(
        SlashCase{"JoinWithoutPassword",
                  "join 12",
                  {},
                  {"CALL: getClientID(2) = 0 -> 7", kCode, kMove + "12, \"\", RC) = 0"},
                  0,
                  kJoinMoved},
        SlashCase{"JoinUsesTheLastWordAsPassword",
                  "join 12  spare  secret",
                  {},
                  {"CALL: getClientID(2) = 0 -> 7", kCode, kMove + "12, <secret 6 bytes>, RC) = 0"},
                  0,
                  kJoinMoved},
        SlashCase{"JoinWithoutChannel", "join", {}, {"CHAT: Missing channel ID parameter."}, 0},
        SlashCase{"JoinWithoutOwnClient",
                  "join 12",
                  {"fail getClientID"},
                  {"CALL: getClientID(2) = 1", "LOG: 1 Plugin 2 Error querying client ID"},
                  0},
        SlashCase{"JoinRefused",
                  "join 99",
                  {},
                  {"CALL: getClientID(2) = 0 -> 7", kCode, kMove + "99, \"\", RC) = 768",
                   "LOG: 4 Plugin 2 Error requesting client move"},
                  0},
        SlashCase{"CommandSendsTheFirstWordOnly",
                  "command GATE_PING extra",
                  {},
                  {"PLUGIN: Sending plugin command to current channel: GATE_PING",
                   "CALL: sendPluginCommand(2, \"" + kPluginId + "\", \"GATE_PING\", 0, null, null)"},
                  0},
        SlashCase{"CommandWithoutText", "command", {}, {"CHAT: Missing command parameter."}, 0},
        SlashCase{"ServerInfo",
                  "serverinfo",
                  {},
                  {"CALL: getServerConnectInfo(2, 256) = 0 -> \"alpha.example\", 9987",
                   "CHAT: Server Connect Info: alpha.example:9987"},
                  0},
        SlashCase{"ServerInfoRefused",
                  "serverinfo",
                  {"fail getServerConnectInfo"},
                  {"CALL: getServerConnectInfo(2, 256) = 1", "CHAT: No server connect info available."},
                  0},
        SlashCase{"ChannelInfo",
                  "channelinfo",
                  {},
                  {"CALL: getClientID(2) = 0 -> 7", "CALL: getChannelOfClient(2, 7) = 0 -> 12",
                   "CALL: getChannelConnectInfo(2, 12, 512) = 0 -> \"Lobby\"", "CHAT: Channel Connect Info: Lobby"},
                  0},
        SlashCase{"ChannelInfoWithoutOwnClient",
                  "channelinfo",
                  {"fail getClientID"},
                  {"CALL: getClientID(2) = 1", "LOG: 1 Plugin 2 Error querying client ID"},
                  0},
        SlashCase{"ChannelInfoWithoutChannel",
                  "channelinfo",
                  {"fail getChannelOfClient"},
                  {"CALL: getClientID(2) = 0 -> 7", "CALL: getChannelOfClient(2, 7) = 1",
                   "LOG: 1 Plugin 2 Error querying channel ID"},
                  0},
        SlashCase{"ChannelInfoRefused",
                  "channelinfo",
                  {"fail getChannelConnectInfo"},
                  {"CALL: getClientID(2) = 0 -> 7", "CALL: getChannelOfClient(2, 7) = 0 -> 12",
                   "CALL: getChannelConnectInfo(2, 12, 512) = 1", "CHAT: No channel connect info available."},
                  0},
        SlashCase{"AvatarReady",
                  "avatar 5",
                  {},
                  {"CALL: getAvatar(2, 5, 512) = 0 -> \"/home/op/avatars/avatar_5\"",
                   "Avatar path: /home/op/avatars/avatar_5"},
                  0},
        SlashCase{"AvatarPending",
                  "avatar 6",
                  {},
                  {"CALL: getAvatar(2, 6, 512) = 0 -> \"\"",
                   "Avatar not yet downloaded, waiting for onAvatarUpdated..."},
                  0},
        SlashCase{"AvatarNone", "avatar 8", {}, {"CALL: getAvatar(2, 8, 512) = 1281", "Client has no avatar"}, 0},
        SlashCase{"AvatarOfUnknownClient",
                  "avatar 77",
                  {},
                  {"CALL: getAvatar(2, 77, 512) = 512", "Error getting avatar: 512"},
                  0},
        SlashCase{"AvatarWithoutClient", "avatar", {}, {"CHAT: Missing client ID parameter."}, 0},
        SlashCase{"EnableMenuOff", "enablemenu 2", {}, {"CALL: setPluginMenuEnabled(\"" + kPluginId + "\", 2, 0)"}, 0},
        SlashCase{"EnableMenuOn", "enablemenu 2 1", {}, {"CALL: setPluginMenuEnabled(\"" + kPluginId + "\", 2, 1)"}, 0},
        SlashCase{"EnableMenuUsage", "enablemenu", {}, {"CHAT: Usage is: /test enablemenu <menuID> <0|1>"}, 0},
        SlashCase{"Subscribe", "subscribe 12", {}, {kCode, "CALL: requestChannelSubscribe(2, [12], RC) = 0"}, 0},
        SlashCase{"SubscribeRefused",
                  "subscribe 99",
                  {},
                  {kCode, "CALL: requestChannelSubscribe(2, [99], RC) = 768",
                   "LOG: 4 Plugin 2 Error subscribing channel"},
                  0},
        SlashCase{"SubscribeWithoutChannelIsSilent", "subscribe", {}, {}, 0},
        SlashCase{"UnsubscribeRefused",
                  "unsubscribe 99",
                  {},
                  {kCode, "CALL: requestChannelUnsubscribe(2, [99], RC) = 768",
                   "LOG: 4 Plugin 2 Error unsubscribing channel"},
                  0},
        SlashCase{"UnsubscribeWithoutChannelIsSilent", "unsubscribe", {}, {}, 0},
        SlashCase{"SubscribeAllRefused",
                  "subscribeall",
                  {"fail requestChannelSubscribeAll"},
                  {kCode, "CALL: requestChannelSubscribeAll(2, RC) = 1", "LOG: 4 Plugin 2 Error subscribing channel"},
                  0},
        SlashCase{"UnsubscribeAllRefusedLogsTheSubscribeText",
                  "unsubscribeall",
                  {"fail requestChannelUnsubscribeAll"},
                  {kCode, "CALL: requestChannelUnsubscribeAll(2, RC) = 1", "LOG: 4 Plugin 2 Error subscribing channel"},
                  0},
        SlashCase{"OtherLetterCaseIsNoSubCommand", "JOIN 12", {}, {}, 1},
        SlashCase{"UnknownWord", "dance now", {}, {}, 1}, SlashCase{"EmptyText", "", {}, {}, 1},
        SlashCase{"BlanksOnly", "   ", {}, {}, 1}),
    [](const ::testing::TestParamInfo<SlashCase>& param) { return std::string(param.param.name); });

TEST_F(SlashCommandTest, StandardOutputShowsTheTextButNeverTheJoinPassword) {
    // The echo is put together from the words, so runs of blanks shrink to one and "spare"
    // disappears with the password behind the four stars. JOIN is no sub-command but is masked all
    // the same, as someone may mistype the case of a real password line. With no word after the
    // channel there is nothing to mask. The percent signs must come out as typed.
    const struct {
        std::string typed;
        std::string echo;
    } cases[] = {
        {"join 12 Pa55word", "PLUGIN: process command: 'join 12 ****'"},
        {"join   12  spare   Pa55word", "PLUGIN: process command: 'join 12 ****'"},
        {"JOIN 12 Pa55word", "PLUGIN: process command: 'JOIN 12 ****'"},
        {"join 12", "PLUGIN: process command: 'join 12'"},
        {"command %s%n%x", "PLUGIN: process command: 'command %s%n%x'"},
        {"", "PLUGIN: process command: ''"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> got = Type(c.typed);
        ASSERT_GE(got.size(), 2u) << c.typed;
        EXPECT_EQ(got[1], c.echo) << c.typed;
        // The first line is the simulator's record of what the host passed.
        for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].find("Pa55word"), std::string::npos) << got[i];
    }
    // A format directive in a typed text is text: it reaches the host as typed.
    EXPECT_EQ(CallsOf("sendPluginCommand"),
              std::vector<std::string>{"CALL: sendPluginCommand(2, \"" + kPluginId + "\", \"%s%n%x\", 0, null, null)"});
}

// Uses at() throughout: if a line is missing, the test fails with an exception instead of reading
// past the end of the vector.
TEST_F(SlashCommandTest, TextLongerThanTheWorkingCopyIsCutNotOverrun) {
    // 8 bytes of "join 12 " and a password of 300: the copy keeps 127 bytes.
    const std::vector<std::string> got = Type("join 12 " + std::string(300, 'p'));
    EXPECT_EQ(got.at(1), "PLUGIN: process command: 'join 12 ****'");
    // The command and the channel with their blanks take 8 of the 127 bytes, which leaves 119 for
    // the password. The line before the last is the final one printed ahead of the result.
    EXPECT_EQ(got.at(got.size() - 2), kMove + "12, <secret 119 bytes>, RC) = 0");
    // A cut never splits a character: 126 bytes and a two-byte letter keep 126.
    const std::vector<std::string> utf8 = Type("command " + std::string(118, 'c') + "\xC3\xBC" + "tail");
    // "command " and 118 letters make 126 bytes. The two-byte letter would end at byte 128, one
    // too many, so it is dropped whole and "tail" goes with it.
    EXPECT_EQ(utf8.at(utf8.size() - 2),
              "CALL: sendPluginCommand(2, \"" + kPluginId + "\", \"" + std::string(118, 'c') + "\", 0, null, null)");
}

TEST_F(SlashCommandTest, LongestHostTextsArriveWhole) {
    // A channel path of 511 bytes, the most the host's buffer holds.
    const std::string name(511 - std::string("Lobby/").size(), 'n');
    // The path is built from the parent's name, a slash and the channel's own name. "Lobby/" takes
    // 6 bytes, so the name gets 505. The own client, 7, is then moved there because channelinfo
    // asks for the channel it is in.
    ASSERT_TRUE(Sim().Send("world channel 13 12 " + name));
    ASSERT_TRUE(Sim().Send("world move 7 13"));
    const std::vector<std::string> got = Type("channelinfo");
    EXPECT_EQ(got.at(got.size() - 2), "CHAT: Channel Connect Info: Lobby/" + name);

    // A host name of 255 bytes and the longest port.
    commander_.reset();
    // The first Commander is let go above, before this one takes its place on the link.
    auto second = ConnectReplacementCommander();
    ASSERT_TRUE(second);
    const std::string host(255, 'h');
    // The long host name gets in by way of a new connection, which becomes handler 3. With the
    // colon and five digits, the text serverinfo has to print is 261 bytes long.
    ASSERT_TRUE(second->Send("GW_CONNECT gateUID=gate-2 host=" + host + ":65535 nick=Gate^s2\r"));
    // The command is typed only after handler 3 has reported status 4, so that there is a
    // connection to ask about.
    ASSERT_TRUE(Sim().WaitForLine(Equals("SIM: event onConnectStatusChangeEvent(3, 4, 0)"), kAnswer));
    ASSERT_TRUE(Sim().Sync());
    const std::size_t from = Sim().LineCount();
    // Sent directly because Type always types on handler 2.
    ASSERT_TRUE(Sim().Send("slash 3 serverinfo"));
    ASSERT_TRUE(Sim().Sync());
    EXPECT_TRUE(Sim().WaitForLine(Equals("CHAT: Server Connect Info: " + host + ":65535"), kAnswer, from));
}

TEST_F(SlashCommandTest, InfoPanelTextIsTheSameForEverySelection) {
    const std::size_t from = Sim().LineCount();
    for (const char* line : {"info 2 0 0", "info 2 1 12", "info 2 2 5", "info 300 2 7", "info 2 2 5"}) {
        ASSERT_TRUE(Sim().Send(line));
    }
    ASSERT_TRUE(Sim().Sync());
    std::vector<std::string> infos;
    for (const std::string& line : Sim().LinesFrom(from)) {
        if (line.rfind("SIM: info ", 0) == 0) infos.push_back(line);
    }
    // The library's own word size, which may differ from this program's.
    const std::string bits = std::to_string(testkit::SimPluginBits());
    // The link's line: this fixture's Commander is connected.
    const std::string expected = "SIM: info \"Norvane [LINK]\" \"Version: [b][color=#008000]\\\"3.1.21\\\" - " + bits +
                                 "Bit[/color][/b]\\nLink: listening on 127.0.0.1:" + std::to_string(Sim().Port()) +
                                 ", a Commander is connected\"";
    EXPECT_EQ(infos, std::vector<std::string>(5, expected));
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

}  // namespace
}  // namespace norvane::e2e
