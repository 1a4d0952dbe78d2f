// norvane_cli end to end: the built console against the plug-in in the
// simulator, through pipes (one shot, pipe mode, --raw, --watch, --latency,
// the refusals) and in a real terminal (tmux): typing, Tab completion,
// history, an event arriving while a line is typed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "e2e_fixture.h"
#include "testkit/ports.h"
#include "testkit/temp_dir.h"

namespace norvane::e2e {
namespace {

const CliMs kCliEnd{20000};  // a console run to its end, wine included

// AlphaWorld, an established connection (handler 5) the Commander never took
// over, on which the plug-in menu sends REMOTE lines all the same, and client
// 8 there.
std::vector<std::string> ConsoleWorld() {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 5 4");
    world.push_back("world client 8 \"Bob UID=\" \"Bob B\" 12");
    return world;
}

const std::string kOtherUserReason =
    "or this console runs as another user than the voice client (it serves its own user only, unless "
    "ALLOW_OTHER_USERS=1 is in [LINKSettings] of its settings file)";

const char* kMoveMenuEvent = "event menu_item 5 1 2 12";
const char* kMoveMenuLine = "REMOTE scHandler=5 fromID=0 fromCHAN=12 cmd=move";

class CliTest : public E2eTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSim(ConsoleWorld())); }
    std::string Port() { return std::to_string(Sim().Port()); }
    // The console in the simulator's directory, so it reads the port from
    // the plug-in's settings file there.
    CliResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        return RunCli(arguments, Sim().Dir(), input, kCliEnd);
    }
};

struct OneShotCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string errPart;
};

TEST_F(CliTest, OneShotPrintsTheAnswerAndItsStatusSaysWhetherOneCame) {
    const std::vector<OneShotCase> cases = {
        {{"PING", "hello world"}, 0, "PONG \"hello world\"\n", ""},
        {{"GW_START gateUID=\"a b/c\""}, 0, "GW_START gateUID=\"a b/c\" scHandler=0\n", ""},
        {{"-p", Port(), "GETCHANNELS", "scHandler=5", "type=info", "chID=12"},
         0,
         "CHANNELS scHandler=5 type=info chID=12 chName=Lobby\n",
         ""},
        {{"GETPROFILES"},
         0,
         "PROFILES type=0 default=0 items=Default\nPROFILES type=1 default=0 items=Default\n"
         "PROFILES type=4 default=0 items=Default\n",
         ""},
        {{"GETCHANPERM", "scHandler=2"}, 1, "", "no answer: GETCHANPERM answers nothing"},
        {{"--wait", "300", "GW_PQNG", "scHandler=0"}, 1, "", "no answer from GW_PQNG within 300 ms"},
        {{"ping", "x"}, 1, "", "ping is no command of the plug-in"},
        // The help, from the plug-in's own dispatch table.
        {{"help", "GETCHANNELS"},
         0,
         "GETCHANNELS: a channel's name, or the ids of the server's channels\n"
         "  keys: scHandler chID type=info|ids\n"
         "  answer: CHANNELS\n",
         ""},
    };
    for (const OneShotCase& c : cases) {
        const CliResult r = Run(c.arguments);
        const std::string name = c.arguments.back();
        EXPECT_EQ(r.status, c.status) << name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << name;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << name << ": " << r.err;
    }
}

TEST_F(CliTest, VersionAndHelpNeedNoLink) {
    const testkit::PortReservation unused = testkit::PortReservation::Take();
    const std::string port = std::to_string(unused.Port());
    const CliResult version = Run({"-p", port, "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex("norvane_cli \\d+\\.\\d+\\.\\d+ \\(the Norvane LINK console\\)\n")))
        << version.out;
    const CliResult help = Run({"-p", port, "help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("\nGETSPEAKER      the own channel's speakers and users\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\nhelp KEYWORD: its keys and answer."), std::string::npos) << help.out;
}

TEST_F(CliTest, PipeModeSendsEachLineAndPrintsEachAnswer) {
    const CliResult answered =
        Run({}, "PING one\n\n# a comment\nGETSPEAKER scHandler=5\r\nGW_START gateUID=\"x=1 y\"\n");
    EXPECT_EQ(answered.status, 0) << answered.err;
    EXPECT_EQ(answered.out,
              "PONG one\nSPEAKERS scHandler=5 speakers=0 users=0 status=0\nGW_START gateUID=\"x=1 y\" scHandler=0\n");

    const CliResult partly = Run({"--wait", "300"}, "PING one\nSETAFK scHandler=5 status=1\nSTARTING\n");
    EXPECT_EQ(partly.status, 1) << partly.err;
    EXPECT_EQ(partly.out, "PONG one\nSTARTING\n");
    EXPECT_NE(partly.err.find("no answer: SETAFK answers nothing"), std::string::npos) << partly.err;
}

TEST_F(CliTest, RawShowsTheBytesBothWays) {
    const CliResult r = Run({"--raw", "PING", "x y"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "<- <HELLO>\\r\\0\n"
              "-> >HELLO<\\r\n"
              "<- WHOAMI libVersion=3.6.2^s[Build:^s1700000000] ClientType=TS3 API=" +
                  std::to_string(testkit::SimPluginApi()) + " gateAPI=1 PORT=" + Port() +
                  " ClientPath=^copt^cvoiceclient^c\\r\n"
                  "-> PING x^sy\\r\n"
                  "<- PONG x^sy\\r\n"
                  "<- \\r\n");
}

TEST_F(CliTest, WatchPrintsEveryEventWithItsTime) {
    CliProcess cli({"--watch", "--duration", "4"}, Sim().Dir());
    ASSERT_TRUE(cli.WaitForError("watching events", CliMs(kAnswer))) << cli.Err();
    ASSERT_TRUE(Sim().Send(kMoveMenuEvent));
    ASSERT_TRUE(Sim().Send("event menu_item 5 2 1 8"));  // "Register Client" on Bob
    ASSERT_TRUE(cli.WaitForOutput("cmd=register", kAnswer)) << cli.Out();
    const std::optional<int> status = cli.WaitExit(kCliEnd);
    EXPECT_EQ(status, 0) << cli.Err();
    const std::regex expected(
        "\\[event \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] REMOTE scHandler=5 fromID=0 fromCHAN=12 cmd=move\n"
        "\\[event \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] REMOTE scHandler=5 fromID=8 fromUID=\"Bob UID=\" "
        "fromNick=\"Bob B\" fromCHAN=12 cmd=register\n");
    EXPECT_TRUE(std::regex_match(cli.Out(), expected)) << cli.Out();
}

TEST_F(CliTest, WatchEndsAtCtrlC) {
    if (CliIsOverridden()) GTEST_SKIP() << "a signal to a console under wine is no Ctrl-C";
    CliProcess cli({"--watch"}, Sim().Dir());
    ASSERT_TRUE(cli.WaitForError("watching events", kAnswer)) << cli.Err();
    ASSERT_TRUE(Sim().Send(kMoveMenuEvent));
    ASSERT_TRUE(cli.WaitForOutput(kMoveMenuLine, kAnswer)) << cli.Out();
    cli.Interrupt();
    EXPECT_EQ(cli.WaitExit(CliMs(3000)), 0) << cli.Err();
}

TEST_F(CliTest, LatencyPrintsFiguresOnceASecondForABoundedTime) {
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = Run({"--latency", "--duration", "2.5"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(took, CliMs(15000));
    const std::regex figures(
        R"(^ *(\d+ s|total) +pings (\d+)  min ([\d.]+) ms  median ([\d.]+) ms  p99 ([\d.]+) ms  max ([\d.]+) ms$)");
    std::istringstream lines(r.out);
    std::vector<std::string> labels;
    unsigned long windowPings = 0, totalPings = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, figures)) << line;
        labels.push_back(m[1]);
        const unsigned long pings = std::stoul(m[2]);
        EXPECT_GT(pings, 0u) << line;
        const double min = std::stod(m[3]), median = std::stod(m[4]), p99 = std::stod(m[5]), max = std::stod(m[6]);
        EXPECT_TRUE(0 < min && min <= median && median <= p99 && p99 <= max) << line;
        (labels.back() == "total" ? totalPings : windowPings) += pings;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1 s", "2 s", "total"})) << r.out;
    EXPECT_GT(totalPings, windowPings);  // the last half second counts in the total only
}

TEST_F(CliTest, NothingListens) {
    const testkit::PortReservation unused = testkit::PortReservation::Take();
    ASSERT_NE(unused.Port(), 0);
    const std::string port = std::to_string(unused.Port());
    const CliResult r = Run({"-p", port, "PING", "x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("nothing listens on 127.0.0.1:" + port +
                         ": is the voice client running with the plug-in \"Norvane [LINK]\" enabled"),
              std::string::npos)
        << r.err;
}

TEST_F(CliTest, AnotherCommanderIsConnected) {
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const CliResult r = Run({"PING", "x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("another Commander is connected to 127.0.0.1:" + Port()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kOtherUserReason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"QUIT errorID=88\""), std::string::npos) << r.err;
    // The first one carries on.
    ExpectAnswer(*commander, "PING still\r", "PONG still\r\r");
}

// The link refuses a console of another user with the same bytes as a second
// Commander: the note names both reasons.
TEST_F(CliTest, ARefusalOfAnotherUserNamesBothReasons) {
    if (CliIsOverridden()) GTEST_SKIP() << "a console under wine has no user of its own";
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "running the console as another user needs root and setpriv";
    }
    CliProcess cli({"-p", Port(), "PING", "x"}, Sim().Dir(), {},
                   {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    cli.CloseInput();
    EXPECT_EQ(cli.WaitExit(kCliEnd), 3) << cli.Err();
    EXPECT_EQ(cli.Out(), "");
    EXPECT_NE(cli.Err().find("refused this console (\"QUIT errorID=88\"): either another Commander is connected"),
              std::string::npos)
        << cli.Err();
    EXPECT_NE(cli.Err().find(kOtherUserReason), std::string::npos) << cli.Err();
}

TEST_F(CliTest, ThePluginSaysGoodbye) {
    CliProcess watch({"--watch", "--duration", "8"}, Sim().Dir());
    ASSERT_TRUE(watch.WaitForError("watching events", kAnswer)) << watch.Err();
    Sim().CloseInput();  // the voice client unloads the plug-in
    // --watch waits for the link to come back, and ends without one after its time.
    EXPECT_EQ(watch.WaitExit(kShutdown), 3) << watch.Err();
    EXPECT_NE(watch.Out().find("] QUIT errorID=0\n"), std::string::npos) << watch.Out();
    EXPECT_NE(watch.Err().find("the plug-in said goodbye (\"QUIT errorID=0\"): the voice client is unloading it or "
                               "closing; waiting for the link to come back"),
              std::string::npos)
        << watch.Err();
    EXPECT_EQ(ShutDown(), 0);
}

// Only the keywords asked for; the link's end is said all the same.
TEST_F(CliTest, WatchShowsTheKeywordsAskedForOnly) {
    CliProcess cli({"--watch", "--duration", "6", "QUIT"}, Sim().Dir());
    ASSERT_TRUE(cli.WaitForError("watching events on port " + Port() + " (only QUIT)", kAnswer)) << cli.Err();
    const std::size_t from = Sim().LineCount();
    ASSERT_TRUE(Sim().Send(kMoveMenuEvent));
    ASSERT_TRUE(Sim().Send("event menu_item 5 2 1 8"));
    ASSERT_TRUE(Sim().Send("sync menus"));
    ASSERT_TRUE(Sim().WaitForLine(Equals("SIM: sync menus"), kAnswer, from));
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(cli.WaitExit(kCliEnd), 3) << cli.Err();
    EXPECT_TRUE(std::regex_match(cli.Out(), std::regex("\\[event [0-9:.]+\\] QUIT errorID=0\n"))) << cli.Out();
}

// A voice client restarted on the same port: --watch goes on with it.
TEST_F(CliTest, WatchReconnectsWhenTheLinkComesBack) {
    const int port = Sim().Port();
    CliProcess cli({"--watch", "-p", Port(), "--duration", "40"}, Sim().Dir());
    ASSERT_TRUE(cli.WaitForError("watching events", kAnswer)) << cli.Err();
    ASSERT_EQ(ShutDown(), 0);
    ASSERT_TRUE(cli.WaitForError("waiting for the link to come back", kAnswer)) << cli.Err();
    SimOptions again;
    again.world = ConsoleWorld();
    again.fixedPort = port;
    ASSERT_NO_FATAL_FAILURE(StartSim(again));
    ASSERT_TRUE(cli.WaitForError("connected again: WHOAMI", kAnswer)) << cli.Err();
    ASSERT_TRUE(Sim().Send(kMoveMenuEvent));
    ASSERT_TRUE(cli.WaitForOutput(kMoveMenuLine, kAnswer)) << cli.Out();
    EXPECT_EQ(ShutDown(), 0);
}

// The interactive console in a tmux pane of its own (a server on a socket of
// the test's own), with HOME in a directory of the test's own for the history.
class Terminal {
public:
    Terminal(const std::string& dir, const std::string& home, const std::string& command)
        : socket_("norvane-cli-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
        started_ = Tmux("-f /dev/null new-session -d -x 150 -y 40 -s cli " +
                        Quote("cd " + Quote(dir) + " && HOME=" + Quote(home) + " TERM=xterm exec env " + command)) == 0;
    }
    ~Terminal() { Tmux("kill-server"); }
    bool Started() const { return started_; }
    bool Keys(const std::string& keys) { return Tmux("send-keys -t cli " + keys) == 0; }
    // The pane's title, as an escape sequence of the program could set it.
    std::string Title() {
        std::string text;
        FILE* pipe = popen(("tmux -L " + socket_ + " display-message -p -t cli '#{pane_title}'").c_str(), "r");
        if (pipe == nullptr) return text;
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
        return text;
    }
    std::string Screen(bool withColour = false) {
        std::string text;
        const std::string capture = "tmux -L " + socket_ + " capture-pane -p " + (withColour ? "-e " : "") + "-t cli";
        FILE* pipe = popen(capture.c_str(), "r");
        if (pipe == nullptr) return text;
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
        return text;
    }
    // Waits until the screen matches.
    bool WaitFor(const std::regex& pattern, std::string* screen) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswer;
        do {
            *screen = Screen();
            if (std::regex_search(*screen, pattern)) return true;
            std::this_thread::sleep_for(CliMs(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // The last line of the screen that is not empty.
    std::string LastLine() {
        std::istringstream lines(Screen());
        std::string last;
        for (std::string line; std::getline(lines, line);) {
            if (line.find_first_not_of(' ') != std::string::npos) last = line;
        }
        return last.substr(0, last.find_last_not_of(' ') + 1);
    }
    static std::string Quote(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

private:
    int Tmux(const std::string& arguments) {
        return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
    bool started_ = false;
    static inline int count_ = 0;
};

// A whole line of the screen (which shows no blanks at a line's end).
std::regex Line(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return std::regex("(^|\n)" + std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + " *(\n|$)");
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// What every terminal test starts with: skipped where no terminal can be
// driven; a home of its own for the history (home), the console's prompt
// (prompt) and the screen as last seen (screen). A macro, as a skip must come
// from the test itself.
#define TERMINAL_TEST()                                                                                                \
    if (CliIsOverridden()) GTEST_SKIP() << "the Windows console's own line editing is not driven through tmux";        \
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it): no terminal check"; \
    testkit::TempDir home("norvane-cli-home-");                                                                        \
    const std::string prompt = "norvane:" + Port() + "> ";                                                             \
    std::string screen

// A terminal whose console came to its first prompt (under ASSERT_NO_FATAL_FAILURE).
void AwaitPrompt(Terminal& terminal, const std::string& prompt, std::string& screen) {
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitFor(Line(prompt), &screen)) << screen;
}

TEST_F(CliTest, InteractiveSessionInATerminal) {
    TERMINAL_TEST();
    const std::string cli = CliCommand().front();
    {
        Terminal terminal(Sim().Dir(), home.Path(), "-u NO_COLOR " + Terminal::Quote(cli));
        ASSERT_NO_FATAL_FAILURE(AwaitPrompt(terminal, prompt, screen));
        EXPECT_NE(screen.find("connected to 127.0.0.1:" + Port() + "  WHOAMI libVersion=\"3.6.2 [Build: 1700000000]\""),
                  std::string::npos)
            << screen;

        // A keyword and a key completed with Tab, then the value typed.
        ASSERT_TRUE(terminal.Keys("GETSP Tab"));
        ASSERT_TRUE(terminal.WaitFor(Line(prompt + "GETSPEAKER"), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("scH Tab"));
        ASSERT_TRUE(terminal.WaitFor(Line(prompt + "GETSPEAKER scHandler="), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("5 Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("SPEAKERS scHandler=5 speakers=0 users=0 status=0"), &screen)) << screen;

        // The up arrow brings the line back; sent again, it is answered again.
        ASSERT_TRUE(terminal.Keys("Up"));
        ASSERT_TRUE(terminal.WaitFor(Line(prompt + "GETSPEAKER scHandler=5"), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("Enter"));
        ASSERT_TRUE(terminal.WaitFor(std::regex("SPEAKERS scHandler=5[^\n]*\n" + prompt +
                                                "GETSPEAKER scHandler=5 *\nSPEAKERS scHandler=5"),
                                     &screen))
            << screen;

        // An event while a line is half typed: it is shown above the prompt,
        // and the line stays as it was, to be finished and sent.
        ASSERT_TRUE(terminal.Keys("'PING hal'"));
        ASSERT_TRUE(terminal.WaitFor(Line(prompt + "PING hal"), &screen)) << screen;
        ASSERT_TRUE(Sim().Send(kMoveMenuEvent));
        const std::regex event("\\[event \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] " + std::string(kMoveMenuLine) + " *\n" +
                               prompt + "PING hal *\n");
        ASSERT_TRUE(terminal.WaitFor(event, &screen)) << screen;
        EXPECT_EQ(terminal.LastLine(), prompt + "PING hal");
        ASSERT_TRUE(terminal.Keys("lo Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("PONG hallo"), &screen)) << screen;

        // A line with a password is not written to the history file.
        ASSERT_TRUE(terminal.Keys("'MOVETOCHAN scHandler=5 chanID=9 chanPWD=\"top secret\"' Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line(prompt + "MOVETOCHAN scHandler=5 chanID=9 chanPWD=\"top secret\""), &screen))
            << screen;
        ASSERT_TRUE(terminal.Keys("Up"));
        ASSERT_TRUE(terminal.WaitFor(std::regex("\n" + prompt + "MOVETOCHAN[^\n]*\n" + prompt + "MOVETOCHAN"), &screen))
            << screen;
        ASSERT_TRUE(terminal.Keys("C-u"));

        // Colour on a terminal.
        EXPECT_NE(terminal.Screen(true).find("\033["), std::string::npos);
        ASSERT_TRUE(terminal.Keys("C-d"));
    }
    std::ifstream history(home.Path() + "/.norvane_cli_history");
    std::stringstream kept;
    kept << history.rdbuf();
    EXPECT_NE(kept.str().find("GETSPEAKER scHandler=5\nPING hallo\n"), std::string::npos) << kept.str();
    EXPECT_EQ(kept.str().find("secret"), std::string::npos) << kept.str();
    struct stat info {};
    ASSERT_EQ(stat((home.Path() + "/.norvane_cli_history").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next run has the history of the last one; with NO_COLOR set it
    // paints nothing.
    Terminal again(Sim().Dir(), home.Path(), "NO_COLOR=1 " + Terminal::Quote(cli));
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(again, prompt, screen));
    ASSERT_TRUE(again.Keys("Up"));
    ASSERT_TRUE(again.WaitFor(Line(prompt + "PING hallo"), &screen)) << screen;
    ASSERT_TRUE(again.Keys("Enter"));
    ASSERT_TRUE(again.WaitFor(Line("PONG hallo"), &screen)) << screen;
    EXPECT_EQ(again.Screen(true).find("\033["), std::string::npos) << again.Screen(true);

    // A note on the line just sent stands on a line of its own, and the next
    // prompt starts fresh rather than with the sent line drawn again.
    ASSERT_TRUE(again.Keys("'ping x' Enter"));
    ASSERT_TRUE(again.WaitFor(Line("norvane_cli: ping is no command of the plug-in: it will ignore the line"), &screen))
        << screen;
    ASSERT_TRUE(again.Keys("'PING again' Enter"));
    ASSERT_TRUE(again.WaitFor(Line("PONG again"), &screen)) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("ignore the line *\n" + prompt + "PING again *\nPONG again")))
        << screen;
}

// What another client on the server chose, in a relay key and a nickname,
// reaches the screen as visible escapes: it erases no line, draws no forged
// event, sets no title and colours nothing.
TEST_F(CliTest, HostileTextShowsAsEscapesOnTheScreen) {
    TERMINAL_TEST();
    Terminal terminal(Sim().Dir(), home.Path(), "NO_COLOR=1 " + Terminal::Quote(CliCommand().front()));
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(terminal, prompt, screen));
    const std::string titleBefore = terminal.Title();
    ASSERT_TRUE(terminal.Keys("'GW_CONNECT gateUID=g host=localhost nick=N' Enter"));
    ASSERT_TRUE(terminal.WaitFor(std::regex("CONNECT scHandler=\\d+ status=4"), &screen)) << screen;
    std::smatch connected;
    ASSERT_TRUE(std::regex_search(screen, connected, std::regex("CONNECT scHandler=(\\d+) status=4")));
    const std::string handler = connected[1];

    // From a client of its own (not the gate's own client, whose texts are
    // dropped): a key that erases the line and starts it anew with a forged event, one
    // that sets the title, and a nickname with colour, a C1 control in UTF-8
    // and a right-to-left override.
    const std::string plugin = testkit::SimPluginId();
    ASSERT_TRUE(Sim().Send("event plugin_command " + handler + " " + plugin +
                           " \"ALARM \\x1b[2K\\x1b[1G[event^s17:00:00.000]^sPOKEMSG^sBoss=1 "
                           "\\x1b]2;PWNED\\x07=2 fromID=42\" 42 Eve EveUID="));
    ASSERT_TRUE(
        Sim().Send("event poke " + handler + " 42 \"Eve\\x1b[31mRED\\xc2\\x9b2J\\xe2\\x80\\xaeliam\" EveUID= hello"));
    ASSERT_TRUE(terminal.WaitFor(std::regex("POKEMSG scHandler=" + handler), &screen)) << screen;
    EXPECT_TRUE(
        std::regex_search(screen, std::regex("(^|\n)\\[event [0-9:.]+\\] PLUGINCMD scHandler=" + handler +
                                             " cmd=ALARM "
                                             "\"\\\\x1B\\[2K\\\\x1B\\[1G\\[event 17:00:00\\.000\\] POKEMSG Boss\"=1 "
                                             "\"\\\\x1B\\]2;PWNED\\\\x07\"=2 fromID=42")))
        << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("(^|\n)\\[event [0-9:.]+\\] POKEMSG scHandler=" + handler +
                                                     " fromID=42 "
                                                     "fromUID=EveUID= fromName=\"Eve\\\\x1B\\[31mRED"
                                                     "\\\\u009B2J\\\\u202Eliam\" message=hello")))
        << screen;
    // No line starts with the forged event, the screen was not cleared, and
    // nothing is painted.
    EXPECT_FALSE(std::regex_search(screen, std::regex("(^|\n)\\[event 17:00:00\\.000\\]"))) << screen;
    EXPECT_NE(screen.find("connected to 127.0.0.1:" + Port()), std::string::npos) << screen;
    EXPECT_EQ(terminal.Screen(true).find("\033[3"), std::string::npos) << terminal.Screen(true);
    EXPECT_EQ(terminal.Title(), titleBefore);
    EXPECT_EQ(terminal.Title().find("PWNED"), std::string::npos);
    ASSERT_TRUE(terminal.Keys("C-d"));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Lines refused for an unclosed quote still carry their password; an existing
// history file readable by others is tightened; a link in its place is not
// followed.
TEST_F(CliTest, HistoryKeepsNoPasswordAndFollowsNoLink) {
    TERMINAL_TEST();
    const std::string command = "NO_COLOR=1 " + Terminal::Quote(CliCommand().front());
    const std::string path = home.Path() + "/.norvane_cli_history";
    std::ofstream(path) << "PING old\n";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        Terminal terminal(Sim().Dir(), home.Path(), command);
        ASSERT_NO_FATAL_FAILURE(AwaitPrompt(terminal, prompt, screen));
        EXPECT_EQ(ModeOf(path), 0600u);
        ASSERT_TRUE(terminal.Keys("'GW_CONNECT gateUID=g host=h servPass=\"my secret' Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("norvane_cli: a \" is not closed; not sent"), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("\"MOVETOCHAN scHandler=5 chanID=9 chanPWD='pw two\" Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("norvane_cli: a ' is not closed; not sent"), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("'PING kept' Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("PONG kept"), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("C-d"));
    }
    EXPECT_EQ(FileText(path), "PING old\nPING kept\n");
    EXPECT_EQ(ModeOf(path), 0600u);

    // A link in its place: said once, written nowhere.
    const std::string target = home.Path() + "/elsewhere";
    std::ofstream(target) << "not a history\n";
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    {
        Terminal terminal(Sim().Dir(), home.Path(), command);
        ASSERT_TRUE(terminal.Started());
        const std::string note =
            "norvane_cli: no history is kept in " + path + ": it is a symbolic link, which is not followed";
        ASSERT_TRUE(terminal.WaitFor(Line(note), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("'PING one' Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("PONG one"), &screen)) << screen;
        ASSERT_TRUE(terminal.Keys("'PING two' Enter"));
        ASSERT_TRUE(terminal.WaitFor(Line("PONG two"), &screen)) << screen;
        std::size_t said = 0;
        for (std::size_t at = screen.find(note); at != std::string::npos; at = screen.find(note, at + 1)) ++said;
        EXPECT_EQ(said, 1u) << screen;
        ASSERT_TRUE(terminal.Keys("C-d"));
    }
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(FileText(target), "not a history\n");
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// help and help KEYWORD at the prompt; Tab completes the values of a key that
// takes one of a few.
TEST_F(CliTest, HelpAndValueCompletionAtThePrompt) {
    TERMINAL_TEST();
    Terminal terminal(Sim().Dir(), home.Path(), "NO_COLOR=1 " + Terminal::Quote(CliCommand().front()));
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(terminal, prompt, screen));
    ASSERT_TRUE(terminal.Keys("'help GETSPEAKER' Enter"));
    ASSERT_TRUE(
        terminal.WaitFor(std::regex("\nGETSPEAKER: the own channel's speakers and users *\n  keys: scHandler *\n"
                                    "  answer: SPEAKERS *\nnorvane:" +
                                    Port() + ">"),
                         &screen))
        << screen;
    ASSERT_TRUE(terminal.Keys("'GETCHANNELS scHandler=5 type=' Tab"));
    ASSERT_TRUE(terminal.WaitFor(Line(prompt + "GETCHANNELS scHandler=5 type=i"), &screen)) << screen;
    ASSERT_TRUE(terminal.Keys("d Tab"));
    ASSERT_TRUE(terminal.WaitFor(Line(prompt + "GETCHANNELS scHandler=5 type=ids"), &screen)) << screen;
    ASSERT_TRUE(terminal.Keys("Enter"));
    ASSERT_TRUE(terminal.WaitFor(std::regex("\nCHANNELS scHandler=5 type=ids ids="), &screen)) << screen;
    ASSERT_TRUE(terminal.Keys("help Enter"));
    ASSERT_TRUE(terminal.WaitFor(Line("EXITCLIENT      stops every connection and ends the voice client"), &screen))
        << screen;
    ASSERT_TRUE(terminal.Keys("C-d"));
}

// The goodbye while a line is half typed: it stands on a line of its own, and
// the shell's prompt after the console starts on a clean line.
TEST_F(CliTest, GoodbyeLeavesACleanLineForTheShell) {
    TERMINAL_TEST();
    Terminal terminal(Sim().Dir(), home.Path(),
                      "NO_COLOR=1 sh -c " +
                          Terminal::Quote(Terminal::Quote(CliCommand().front()) + "; printf \"shell\\$ \"; sleep 60"));
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(terminal, prompt, screen));
    ASSERT_TRUE(terminal.Keys("GETSP"));
    ASSERT_TRUE(terminal.WaitFor(Line(prompt + "GETSP"), &screen)) << screen;
    Sim().CloseInput();  // the voice client unloads the plug-in
    ASSERT_TRUE(terminal.WaitFor(Line("shell$"), &screen)) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("\n\\[event [0-9:.]+\\] QUIT errorID=0 *\n"))) << screen;
    EXPECT_TRUE(
        std::regex_search(screen, std::regex("\nnorvane_cli: the plug-in said goodbye [^\n]*\nshell\\$ *(\n|$)")))
        << screen;
    EXPECT_EQ(screen.find("> GETSP"), std::string::npos) << screen;
    EXPECT_EQ(ShutDown(), 0);
}

}  // namespace
}  // namespace norvane::e2e
