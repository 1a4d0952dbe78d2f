// The console's pure pieces: typed lines to wire lines, received lines to what
// a person reads, completion from the dispatch table, latency figures, options
// and the port it connects to.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>
#include <numeric>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/completion.h"
#ifndef _WIN32
#include "cli/history_file.h"
#endif
#include "cli/latency_figures.h"
#include "cli/link_port.h"
#include "cli/shown_line.h"
#include "cli/typed_line.h"
#include "commands/dispatch.h"
#include "scratch_dir.h"

namespace {

using namespace norvane::cli;

// Typed text and the line sent for it, with the closing \r.
struct TypedCase {
    const char* typed;
    const char* wire;  // nullptr: refused
};

TEST(ConsoleTypedLine, BecomesTheWireLine) {
    // Quotes and backslashes group or protect characters and are then dropped, while what the wire
    // reserves is escaped. In gateUID=a/b=c the first = parts key from value and the second
    // becomes ^g. In a\"b\\c|d the result is a"b^bc^pd. A caret typed by hand passes unchanged, so
    // a^sb isn't escaped twice.
    const TypedCase cases[] = {
        {"MSGTOCHAN scHandler=2 message=\"good morning\"", "MSGTOCHAN scHandler=2 message=good^smorning\r"},
        {"GW_START gateUID=a/b=c", "GW_START gateUID=a^cb^gc\r"},
        {"PING \"hello world\"", "PING hello^sworld\r"},
        {"  STARTING  ", "STARTING\r"},
        {"SETNICK scHandler=2 nickname='Gate \"2\"'", "SETNICK scHandler=2 nickname=Gate^s\"2\"\r"},
        {"SETINFO scHandler=2 text=\"a\\\"b\\\\c|d\"", "SETINFO scHandler=2 text=a\"b^bc^pd\r"},
        {"MOVETOCHAN scHandler=2 chanID=9 chanPWD=a^sb", "MOVETOCHAN scHandler=2 chanID=9 chanPWD=a^sb\r"},
        {"SETNICK nick\\ name=x", "SETNICK nick^sname=x\r"},
        {"SETINFO text=\"not closed", nullptr},
        {"SETINFO text='not closed", nullptr},
    };
    for (const TypedCase& c : cases) {
        const TypedLine line = SplitTyped(c.typed);
        // A refused line is known by its error text. The continue also keeps the null pointer out
        // of the comparison with a string.
        if (c.wire == nullptr) {
            EXPECT_FALSE(line.error.empty()) << c.typed;
            continue;
        }
        EXPECT_EQ(line.error, "") << c.typed;
        EXPECT_EQ(WireLine(line.words), c.wire) << c.typed;
    }
}

TEST(ConsoleShownLine, KeywordAndUnescapedValues) {
    const Style plain;
    // The blank and \r that end the wire line are dropped, and a value gets quotes when it holds a
    // blank: Alpha^sBase is quoted, 7 is not.
    EXPECT_EQ(ShowReceived("CONNECT scHandler=2 status=4 error=0 serverName=Alpha^sBase myClID=7 \r", LineKind::Answer,
                           "", plain),
              "CONNECT scHandler=2 status=4 error=0 serverName=\"Alpha Base\" myClID=7");
    EXPECT_EQ(ShowReceived("STATUS  scHandler=2 connected=1\r", LineKind::Event, "17:20:03.412", plain),
              "[event 17:20:03.412] STATUS scHandler=2 connected=1");
    // An empty value stays bare, without quotes. The newline from ^n is shown as a backslash and
    // an n, so one received line stays one line on the screen.
    EXPECT_EQ(ShowReceived("MOVED scHandler=2 moveMSG= channelName=a^nb^p^cc \r", LineKind::Answer, "", plain),
              "MOVED scHandler=2 moveMSG= channelName=\"a\\nb|/c\"");
    EXPECT_EQ(ShowReceived("PONG a^sb\r", LineKind::Answer, "", plain), "PONG \"a b\"");
    // A line without its \r is shown the same way, so the end mark is not required.
    EXPECT_EQ(ShowReceived("QUIT errorID=88", LineKind::Answer, "", plain), "QUIT errorID=88");

    // Raw style leaves the wire escapes as they are and adds an arrow for the direction, with the
    // \r made visible.
    const Style raw{false, true};
    EXPECT_EQ(ShowReceived("PONG x\r", LineKind::Answer, "", raw), "<- PONG x\\r");
    EXPECT_EQ(ShowSent(">HELLO<\r"), "-> >HELLO<\\r");

    // The keyword's colour depends on the answer: green for PONG, red for GW_ERROR. Keys are cyan,
    // and values stay uncoloured.
    const Style colour{true, false};
    EXPECT_EQ(ShowReceived("PONG x\r", LineKind::Answer, "", colour), "\033[1;32mPONG\033[0m x");
    EXPECT_EQ(ShowReceived("GW_ERROR scHandler=2\r", LineKind::Answer, "", colour),
              "\033[1;31mGW_ERROR\033[0m \033[36mscHandler\033[0m=2");
}

// Strings rather than char pointers, because the wire text holds arbitrary bytes and each result
// is compared whole.
struct ShownCase {
    std::string wire;
    std::string shown;
};

// What another client on the server chose reaches the console in keys,
// values and keywords alike; none of its bytes may act on the terminal.
TEST(ConsoleShownLine, BytesThatWouldActOnTheTerminalShowAsEscapes) {
    const std::vector<ShownCase> cases = {
        // A relay key that erased the line and drew a forged event in its place.
        {"PLUGINCMD scHandler=2 cmd=ALARM \x1b[2K\x1b[1G[event^s17:00:00.000]^sPOKEMSG=x fromID=9 \r",
         "PLUGINCMD scHandler=2 cmd=ALARM \"\\x1B[2K\\x1B[1G[event 17:00:00.000] POKEMSG\"=x fromID=9"},
        // A key that set the terminal's title.
        {"PLUGINCMD scHandler=2 cmd=X \x1b]0;PWNED\x07=1 \r", "PLUGINCMD scHandler=2 cmd=X \"\\x1B]0;PWNED\\x07\"=1"},
        {"POKEMSG scHandler=2 fromName=Eve\x1b]0;t\x07 message=a\x7f\x08"
         "b \r",
         "POKEMSG scHandler=2 fromName=\"Eve\\x1B]0;t\\x07\" message=\"a\\x7F\\x08b\""},
        // C1 controls as single bytes (no UTF-8) and written in UTF-8.
        {"PRIVMSG fromName=a\x9b"
         "2Kb msg=c\xc2\x9b"
         "2Kd\xc2\x85 \r",
         "PRIVMSG fromName=\"a\\x9B2Kb\" msg=\"c\\u009B2Kd\\u0085\""},
        // Bidirectional overrides and isolates, which reorder what follows.
        {"USERIN nick=\xe2\x80\xae"
         "evil\xe2\x80\xac x=\xe2\x81\xa6y\xe2\x81\xa9 \r",
         "USERIN nick=\"\\u202Eevil\\u202C\" x=\"\\u2066y\\u2069\""},
        {"\x1b[2JWIPE a=1 \r", "\\x1B[2JWIPE a=1"},
        // Letters stay as they are; a Latin-1 byte (no UTF-8) is shown by its value.
        {"MOVED channelName=B\xc3\xbcro^s\xe2\x82\xac other=B\xfcro \r",
         "MOVED channelName=\"B\xc3\xbcro \xe2\x82\xac\" other=\"B\\xFCro\""},
    };
    const Style plain;
    for (const ShownCase& c : cases) {
        const std::string shown = ShowReceived(c.wire, LineKind::Answer, "", plain);
        EXPECT_EQ(shown, c.shown) << c.shown;
        // The cast matters where char is signed: the first byte of ü, C3, would be -61 there and
        // wrongly count as a control character.
        for (const char byte : shown) EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << c.shown;
        // Raw mode shows the line's own bytes, escaped the same way.
        const std::string raw = ShowReceived(c.wire, LineKind::Answer, "", Style{false, true});
        for (const char byte : raw) EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << raw;
        // The byte loop lets values from 80 up pass, as letters need them, so the UTF-8 forms of
        // U+202E and U+009B have to be searched for separately.
        EXPECT_EQ(raw.find("\xe2\x80\xae"), std::string::npos) << raw;
        EXPECT_EQ(raw.find("\xc2\x9b"), std::string::npos) << raw;
    }
    // Raw mode with the three kinds side by side: two characters in UTF-8 by code point, then a
    // stray byte by its value.
    EXPECT_EQ(ShowReceived("X a=\xe2\x80\xae\xc2\x9b\x9b\r", LineKind::Answer, "", Style{false, true}),
              "<- X a=\\u202E\\u009B\\x9B\\r");
}

TEST(ConsoleHistory, ALineWithAPasswordKeyIsFoundWholeRefusedOrNot) {
    // The check must work on lines that SplitTyped refuses, such as one with an open quote, since
    // such a line holds the password all the same. Quotes and backslashes inside the key don't
    // hide it: serv\Pass and s"erv"Pass both read as servPass. An empty chanPWD= counts as well.
    // The last case has the word in lower case as a plain argument, not as a key.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"GW_CONNECT gateUID=g host=h servPass=\"my secret", true},
        {"MOVETOCHAN scHandler=2 chanID=9 chanPWD='pw two", true},
        {"GW_CONNECT gateUID=g host=h chanPass=x", true},
        {"GW_CONNECT \"servPass=a b\"", true},
        {"GW_CONNECT serv\\Pass=x", true},
        {"GW_CONNECT s\"erv\"Pass=x", true},
        {"BACKTOCHAN scHandler=2 chanPWD=", true},
        {"GW_CONNECT gateUID=g host=h nick=\"not closed", false},
        {"PING servpass", false},
    };
    for (const auto& [typed, carries] : cases) EXPECT_EQ(CarriesPassword(typed), carries) << typed;
}

#ifndef _WIN32  // the Windows console keeps no history file
// Gives an empty string for a file that can't be opened, so a missing file and an empty one look
// alike here.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the link itself where stat would look at its target, and the test needs to tell
// the two apart. A failed call gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ConsoleHistory, FileIsTheOwnersAloneAndNoLinkIsFollowed) {
    const norvane::test::ScratchDir dir("norvane-cli-history-");
    ASSERT_FALSE(dir.Path().empty());
    std::vector<std::string> notes;
    // Captures by reference, so the notes of each HistoryFile below land in the same vector. The
    // test compares or clears it between steps.
    const auto note = [&](const std::string& text) { notes.push_back(text); };

    // Created with mode 0600.
    const std::string path = dir.Path() + "/history";
    {
        HistoryFile history(path, note);
        // A history file that doesn't exist yet is a normal start: the list is empty, and the
        // check of notes further down shows that nothing was said about it.
        EXPECT_EQ(history.Load(), std::vector<std::string>{});
        history.Append("PING one");
        history.Append("PING two");
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(history.Load(), (std::vector<std::string>{"PING one", "PING two"}));
        history.Append("PING three");
        // Trim keeps the newest lines: of one, two and three, the last two remain. The mode is
        // checked again afterwards, as rewriting a file could easily loosen it.
        history.Trim(2);
        EXPECT_EQ(FileText(path), "PING two\nPING three\n");
        EXPECT_EQ(ModeOf(path), 0600u);
    }
    // An existing 0644 file is tightened as soon as it is read, and kept so.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        HistoryFile history(path, note);
        EXPECT_EQ(history.Load().size(), 2u);
        EXPECT_EQ(ModeOf(path), 0600u);
        // Loosened again behind the object's back, so Append has to restore 0600 itself and can't
        // lean on what Load did.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        history.Append("PING four");
        EXPECT_EQ(ModeOf(path), 0600u);
    }
    EXPECT_EQ(notes, std::vector<std::string>{});

    // A symbolic link in its place: written nowhere, said once.
    const std::string target = dir.Path() + "/elsewhere";
    // The target has its own content and a mode of 0644, so both a write and a tightening through
    // the link would show.
    std::ofstream(target) << "kept\n";
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const std::string link = dir.Path() + "/linked";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    {
        HistoryFile history(link, note);
        EXPECT_EQ(history.Load(), std::vector<std::string>{});
        history.Append("PING five");
        history.Append("PING six");
        // Trim(0) would empty the target if the link were followed, which makes it the hardest of
        // the calls here.
        history.Trim(0);
        EXPECT_FALSE(history.Kept());
    }
    EXPECT_EQ(FileText(target), "kept\n");
    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_EQ(ModeOf(link), 0777u);  // still the link
    // Load, two Appends and a Trim were all turned down, yet there is one note: the reason is
    // given once for each HistoryFile, not for each call.
    EXPECT_EQ(notes, std::vector<std::string>{"no history is kept in " + link +
                                              ": it is a symbolic link, which is not followed"});

    // A dangling one is not followed to create its target either.
    notes.clear();
    // The target doesn't exist. An open that creates files and follows links would make it, so its
    // absence afterwards is the proof.
    const std::string dangling = dir.Path() + "/dangling";
    ASSERT_EQ(::symlink((dir.Path() + "/made").c_str(), dangling.c_str()), 0);
    {
        HistoryFile history(dangling, note);
        history.Load();
        history.Append("PING seven");
    }
    EXPECT_NE(::access((dir.Path() + "/made").c_str(), F_OK), 0);
    // Cleared before this step, so the count is for this link alone.
    EXPECT_EQ(notes.size(), 1u);
}
#endif

TEST(ConsoleCompletion, KeywordsAndKeysComeFromTheDispatchTable) {
    // The second argument is the position where the word being completed starts. With nothing
    // typed that is 0, and the whole keyword list is offered.
    EXPECT_EQ(CompletionCandidates("", 0), norvane::CommandKeywords());
    EXPECT_EQ(CompletionCandidates("GETSP", 0), std::vector<std::string>{"GETSPEAKER"});
    EXPECT_EQ(CompletionCandidates("GW_", 0),
              (std::vector<std::string>{"GW_PING", "GW_PQNG", "GW_START", "GW_CONNECT", "GW_STOP"}));
    EXPECT_EQ(CompletionCandidates("GETSPEAKER ", 11), std::vector<std::string>{"scHandler="});
    // Keys given already are not offered again.
    EXPECT_EQ(CompletionCandidates("SETVOX scHandler=2 ", 19), (std::vector<std::string>{"status=", "level="}));
    EXPECT_EQ(CompletionCandidates("SETVOX scHandler=2 l", 19), std::vector<std::string>{"level="});
    EXPECT_EQ(CompletionCandidates("GETPROFILES ", 12), std::vector<std::string>{});
    // Keywords are matched by case, so a lower-case command is unknown and has no keys to offer.
    EXPECT_EQ(CompletionCandidates("getspeaker ", 11), std::vector<std::string>{});

    // The values of a key that takes one of a few.
    EXPECT_EQ(CompletionCandidates("GETCHANNELS scHandler=2 type=", 24),
              (std::vector<std::string>{"type=info", "type=ids"}));
    EXPECT_EQ(CompletionCandidates("GETCHANNELS type=id", 12), std::vector<std::string>{"type=ids"});
    EXPECT_EQ(CompletionCandidates("GW_CONNECT type=", 11), std::vector<std::string>{"type=bookmark"});
    EXPECT_EQ(CompletionCandidates("SETMUTE scHandler=2 status=", 20),
              (std::vector<std::string>{"status=0", "status=1"}));
    // A key that has no fixed set of values yields nothing, rather than the key again.
    EXPECT_EQ(CompletionCandidates("GETSPEAKER scHandler=", 11), std::vector<std::string>{});

    EXPECT_EQ(AnswerKeywords("GW_CONNECT"), (std::vector<std::string>{"GW_CONNECT", "GW_ERROR"}));
    EXPECT_EQ(AnswerKeywords("SETNICK"), std::vector<std::string>{});
    // The exact size of the table, which has to be changed here whenever a command is added or
    // removed.
    EXPECT_EQ(norvane::CommandSyntaxTable().size(), 41u);
}

TEST(ConsoleHelp, FromTheDispatchTable) {
    EXPECT_EQ(HelpText("GETCHANNELS"),
              "GETCHANNELS: a channel's name, or the ids of the server's channels\n"
              "  keys: scHandler chID type=info|ids\n"
              "  answer: CHANNELS");
    // rfind finds the last newline, so just the closing answer line is compared and the
    // description can be reworded freely.
    EXPECT_EQ(HelpText("GW_CONNECT").substr(HelpText("GW_CONNECT").rfind('\n')), "\n  answer: GW_CONNECT or GW_ERROR");
    EXPECT_EQ(HelpText("GETAPPPATH"), "GETAPPPATH: the voice client's program folder\n  keys: none\n  answer: APPPATH");
    EXPECT_EQ(HelpText("SETNICK").substr(HelpText("SETNICK").rfind('\n')), "\n  answer: none");
    EXPECT_EQ(HelpText("ping"), "ping is no command of the plug-in (keywords are upper case); help lists them");
    // One line for each command, in the table's order, then how to ask for one.
    std::istringstream lines(HelpText(""));
    std::vector<std::string> keywords;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        keywords.push_back(line.substr(0, blank));
        // A line must carry some text after its keyword. If it had no blank at all, blank would be
        // npos, the search would find nothing and the check would fail as well.
        EXPECT_NE(line.find_first_not_of(' ', blank), std::string::npos) << line;
    }
    // An assertion that stops the test, because back() and pop_back() on an empty vector are
    // undefined.
    ASSERT_FALSE(keywords.empty());
    EXPECT_EQ(keywords.back(), "help");
    keywords.pop_back();
    EXPECT_EQ(keywords, norvane::CommandKeywords());
    for (const norvane::CommandSyntax& command : norvane::CommandSyntaxTable()) {
        EXPECT_FALSE(command.does.empty()) << command.keyword;
        // The two lists run in parallel, the values at an index belonging to the key at that
        // index, so they must be of equal length.
        EXPECT_EQ(command.values.size(), command.keys.size()) << command.keyword;
    }
}

TEST(ConsoleLatency, FiguresByNearestRank) {
    std::vector<double> samples(100);
    std::iota(samples.begin(), samples.end(), 1.0);
    // Puts 100 first and 1 last, so taking the ends of the input as minimum and maximum, without
    // sorting, would fail.
    std::swap(samples[0], samples[99]);
    const LatencyFigures f = Summarise(samples);
    EXPECT_EQ(f.count, 100u);
    EXPECT_DOUBLE_EQ(f.minMs, 1.0);
    // Nearest rank picks a real sample: rank 50 of 100 gives 50.0, where averaging the two middle
    // values would give 50.5. For p99 it is rank 99.
    EXPECT_DOUBLE_EQ(f.medianMs, 50.0);
    EXPECT_DOUBLE_EQ(f.p99Ms, 99.0);
    EXPECT_DOUBLE_EQ(f.maxMs, 100.0);
    // With one sample the four figures are the same value, so the smallest list must not index
    // past its end. An empty list is allowed too and gives a count of 0.
    EXPECT_EQ(FormatFigures(Summarise({0.25})), "pings 1  min 0.250 ms  median 0.250 ms  p99 0.250 ms  max 0.250 ms");
    EXPECT_EQ(Summarise({}).count, 0u);
}

TEST(ConsoleOptions, CommandLine) {
    // The first word that is no option starts the command, and the rest belongs to it: -x goes
    // along with PING instead of being refused as an unknown option.
    ParsedOptions p = ParseOptions({"-p", "27001", "--raw", "PING", "-x"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.port, std::optional<std::string>("27001"));
    EXPECT_TRUE(p.options.raw);
    EXPECT_EQ(p.options.command, (std::vector<std::string>{"PING", "-x"}));
    // A given command decides the mode even with the flag set. Without options the flag alone
    // chooses between Interactive and Pipe, as the next two lines show.
    EXPECT_EQ(ChooseMode(p.options, true), Mode::OneShot);
    EXPECT_EQ(ChooseMode(ParseOptions({}).options, true), Mode::Interactive);
    EXPECT_EQ(ChooseMode(ParseOptions({}).options, false), Mode::Pipe);
    EXPECT_EQ(ChooseMode(ParseOptions({"--latency", "--duration", "1.5"}).options, true), Mode::Latency);
    // With --watch the remaining words are keywords to watch for, not a command to send.
    p = ParseOptions({"--watch", "--duration", "3", "POKEMSG", "PRIVMSG"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.watchKeywords, (std::vector<std::string>{"POKEMSG", "PRIVMSG"}));
    EXPECT_EQ(ChooseMode(p.options, true), Mode::Watch);
    EXPECT_TRUE(ParseOptions({"--version"}).options.version);
    // Besides bad or missing values, these cover options that don't go together. --duration 2 is
    // refused alone although --latency and --watch accept a duration, and a duration of 0 is
    // refused even with --watch. 65536 is one past the highest port.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"-p", "65536"},
                                                                                     {"-p", "http"},
                                                                                     {"-p"},
                                                                                     {"--latency", "PING"},
                                                                                     {"--watch", "--latency"},
                                                                                     {"--duration", "2"},
                                                                                     {"--watch", "--duration", "0"},
                                                                                     {"--wait", "-1"},
                                                                                     {"--colour"}}) {
        // front() is safe on these lists because none of them is empty; it names the option at
        // fault in the output.
        EXPECT_NE(ParseOptions(bad).error, "") << bad.front();
    }
}

TEST(ConsolePort, CommandLineElseSettingsFileElseDefault) {
    const norvane::test::ScratchDir dir("norvane-cli-port-");
    ASSERT_FALSE(dir.Path().empty());
    const std::string settings = dir.Path() + "/Norvane[LINK].ini";
    // The folder is still empty, so neither source gives a port and the default is chosen.
    EXPECT_EQ(ChooseLinkPort(std::nullopt, settings), "26001");
    // The temporary stream is closed at the end of the statement, so the next call reads the
    // finished file.
    std::ofstream(settings) << "[LINKSettings]\nPORT=27123\n";
    EXPECT_EQ(ChooseLinkPort(std::nullopt, settings), "27123");
    // The file still says 27123, so this shows that the command line wins over it and not merely
    // over the default.
    EXPECT_EQ(ChooseLinkPort(std::string("27999"), settings), "27999");
}

}  // namespace
