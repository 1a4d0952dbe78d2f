// The context-menu entries: what the host is given at start, and the REMOTE
// line a chosen entry sends to the Commander, field by field.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Adds a client whose texts need escaping: the space and equals sign in "Bob UID=" and the slash
// in "Bob/1" must reach the Commander as ^s, ^g and ^c, so a field sent unescaped fails the
// comparison.
std::vector<std::string> MenuWorld() {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world client 5 \"Bob UID=\" Bob/1 12");
    return world;
}

// Each test starts with one served Commander and handler 2 under control. The expected lines below
// spell out scHandler=2, which is why SetUp insists on that handler number.
class PluginMenuTest : public E2eTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSim(MenuWorld()));
        commander_ = ConnectCommander();
        ASSERT_TRUE(commander_);
        ASSERT_EQ(OpenControlledConnection(*commander_, "gate-1"), 2);
    }
    // Runs control lines, then expects exactly these bytes (or none) at the Commander.
    void ExpectRemote(const std::vector<std::string>& control, const std::string& expected) {
        // A failed ASSERT leaves only this helper, not the test that called it; the failure is
        // still recorded.
        for (const std::string& line : control) ASSERT_TRUE(Sim().Send(line)) << line;
        ASSERT_TRUE(Sim().Sync());
        if (expected.empty()) {
            EXPECT_EQ(testkit::Printable(commander_->ExpectNothing(kQuiet)), "");
            return;
        }
        // When fewer bytes arrive than expected, the comparison falls back to what is buffered, so
        // the failure shows what did come. ReadExactly stops at the expected length, so the quiet
        // check afterwards is what catches a line that is too long or sent twice.
        const auto got = commander_->ReadExactly(expected.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(got.value_or(commander_->Buffered())), testkit::Printable(expected));
        EXPECT_EQ(testkit::Printable(commander_->ExpectNothing(kQuiet)), "");
    }
    std::unique_ptr<CommanderClient> commander_;
};

TEST_F(PluginMenuTest, TwoEntriesAndTheIconAreRegisteredAndEveryBlockComesBack) {
    const std::vector<std::string> lines = Sim().Lines();
    std::vector<std::string> registered;
    for (const std::string& line : lines) {
        if (line.rfind("SIM: menu ", 0) == 0 || line.rfind("SIM: hotkey ", 0) == 0) registered.push_back(line);
    }
    // Comparing whole vectors also fixes the order and the number of registrations. Type 2 goes
    // with id 1 and type 1 with id 2; the cases further down rely on these pairs.
    EXPECT_EQ(registered, (std::vector<std::string>{
                              "SIM: menu type 2 id 1 text \"Register Client\" icon \"1.png\"",
                              "SIM: menu type 1 id 2 text \"MOVE in Channel\" icon \"1.png\"",
                              "SIM: menu icon \"t.png\"",
                              "SIM: hotkey \"keyword_1\" \"Test hotkey 1\"",
                              "SIM: hotkey \"keyword_2\" \"Test hotkey 2\"",
                              "SIM: hotkey \"keyword_3\" \"Test hotkey 3\"",
                          }));
    // Pressing a hotkey does nothing: no host call, no line.
    const std::size_t from = Sim().LineCount();
    ExpectRemote({"hotkey keyword_1", "hotkey keyword_3"}, "");
    for (const std::string& line : Sim().LinesFrom(from)) EXPECT_NE(line.rfind("CALL: ", 0), 0u) << line;
    EXPECT_EQ(ShutDown(), 0);
    // Counted after the shutdown, so that blocks released while the plug-in is unloaded are
    // included.
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

TEST_F(PluginMenuTest, AnOverLongNicknameIsCutSoTheLineKeepsItsEnd) {
    // The fields around the nickname take 55 bytes before it and 26 after it, the \r included.
    // With 1100 more the line would need 1181 bytes, so at most 942 of the n's can stay within
    // 1023.
    ASSERT_TRUE(Sim().Send("world client 6 LongUID= " + std::string(1100, 'n') + " 12"));
    ASSERT_TRUE(Sim().Send("menu 2 1 6"));
    ASSERT_TRUE(Sim().Sync());
    const auto line = commander_->ReadUntil("\r", kAnswer);
    ASSERT_TRUE(line.has_value()) << testkit::Printable(commander_->Buffered());
    EXPECT_LE(line->size(), 1023u) << "the event line buffer";
    EXPECT_EQ(line->rfind("REMOTE scHandler=2 fromID=6 fromUID=LongUID^g fromNick=nnnn", 0), 0u)
        << testkit::Printable(*line);
    // The leading n shows that the cut fell inside the nickname: the channel and the command after
    // it must arrive whole, since the Commander needs them to act on the line.
    const std::string end = "n fromCHAN=12 cmd=register\r";
    EXPECT_EQ(line->substr(line->size() - end.size()), end) << testkit::Printable(*line);
    EXPECT_EQ(testkit::Printable(commander_->ExpectNothing(kQuiet)), "");
}

struct MenuCase {
    const char* name;
    std::vector<std::string> control;
    std::string expected;  // empty: nothing reaches the Commander
};

// GoogleTest finds this by its name and prints the case's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

// SetUp runs anew for each case, so a failure armed with "once" or a disabled entry cannot leak
// into the next one.
class MenuChoice : public PluginMenuTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuChoice, SendsItsRemoteLine) {
    ExpectRemote(GetParam().control, GetParam().expected);
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0) << "every client text read for the line is released";
}

// A control line "menu 2 1 5" names handler, entry id and target: a client for id 1, a channel for
// id 2. A field whose lookup fails is left out and the rest of the line still goes out; the first
// text read is the identifier, so failing one read drops fromUID and keeps fromNick. On a handler
// that is not controlled the move line has fromID=0 and no texts. The case names become parts of
// test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Entries, MenuChoice,
    ::testing::Values(
        MenuCase{"RegisterClient",
                 {"menu 2 1 5"},
                 "REMOTE scHandler=2 fromID=5 fromUID=Bob^sUID^g fromNick=Bob^c1 fromCHAN=12 cmd=register\r"},
        MenuCase{"RegisterClientWhoseChannelIsUnknown",
                 {"fail getChannelOfClient once", "menu 2 1 5"},
                 "REMOTE scHandler=2 fromID=5 fromUID=Bob^sUID^g fromNick=Bob^c1 cmd=register\r"},
        MenuCase{"RegisterClientWithoutTexts",
                 {"fail getClientVariableAsString once", "menu 2 1 5"},
                 "REMOTE scHandler=2 fromID=5 fromNick=Bob^c1 fromCHAN=12 cmd=register\r"},
        MenuCase{"MoveInChannelReportsTheOwnClient",
                 {"menu 2 2 12"},
                 "REMOTE scHandler=2 fromID=7 fromUID=SimClient7^g fromNick=Gate^s1 fromCHAN=12 cmd=move\r"},
        MenuCase{"MoveInChannelOnAnUncontrolledHandler",
                 {"world handler 3 4 9", "menu 3 2 12"},
                 "REMOTE scHandler=3 fromID=0 fromCHAN=12 cmd=move\r"},
        MenuCase{"MoveInChannelOnAHandlerWithoutSlot",
                 {"menu 300 2 12"},
                 "REMOTE scHandler=300 fromID=0 fromCHAN=12 cmd=move\r"},
        MenuCase{"GlobalMenuTypeSendsNothing", {"event menu_item 2 0 1 5"}, ""},
        MenuCase{"IdOfTheOtherTypeSendsNothing", {"event menu_item 2 1 1 12", "event menu_item 2 2 2 5"}, ""},
        MenuCase{"DisabledEntryDeliversNothing", {"slash 2 enablemenu 2", "menu 2 2 12"}, ""},
        MenuCase{"ReenabledEntryReportsAgain",
                 {"slash 2 enablemenu 1 0", "slash 2 enablemenu 1 1", "menu 2 1 5"},
                 "REMOTE scHandler=2 fromID=5 fromUID=Bob^sUID^g fromNick=Bob^c1 fromCHAN=12 cmd=register\r"}),
    [](const ::testing::TestParamInfo<MenuCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace norvane::e2e
