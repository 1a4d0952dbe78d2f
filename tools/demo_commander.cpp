// norvane_demo: a short tour of the controller link, shown to a person. The
// host simulator runs two gates (voice clients with the plug-in) on one
// server; a scripted Commander drives each, labelled A and B. Each step says
// first what a Commander author should notice, then shows both directions of
// the link beside what the voice clients report. Every expected line is
// checked; exits 0 when all came and no other did, 1 otherwise, and 77 (a
// skip) under a simulator that cannot run two gates.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "demo/demo_session.h"
#include "testkit/sim_process.h"

namespace {

using norvane::demo::DemoSession;
using norvane::testkit::Ms;

// The supervision timer passes every 10 s; the next one may be that far off.
constexpr Ms kStatusWait{15000};
// Differs from 0 and 1, the tour's own results, and from the 2 that main returns for bad
// arguments, so a caller can tell a skip from each of them.
constexpr int kSkipped = 77;

// Several gates need a working directory per thread, which the simulator has
// on POSIX systems only (a Windows one runs under wine when the suite proves
// the Windows library).
bool SimulatorRunsOneGateOnly() {
    // Every word is looked at, not just the first, because a Windows simulator may be started
    // through a launcher: in "wine sim.exe" only the second word gives it away.
    for (const std::string& word : norvane::testkit::SimCommand()) {
        // The length test comes first because size() - 4 would wrap around for a shorter word and
        // compare would then throw. The four-letter "wine" is compared from position 0 and does
        // not match.
        if (word.size() >= 4 && word.compare(word.size() - 4, 4, ".exe") == 0) return true;
    }
    return false;
}

// Server "Alpha Base" with Lobby (12), where both gates land, and the Briefing
// Room (9), where Bob (client 8) is. Gate A's connection is handler 1 with own
// client 5, gate B's handler 2 with own client 6.
const std::vector<std::string> kWorld = {
    "world server_name \"Alpha Base\"", "world channel 12 0 Lobby",     "world channel 9 0 \"Briefing Room\"",
    "world default_channel 12",         "world client 8 BobUID= Bob 9", "world next_client 5",
    "gate 2 world next_handler 2",
};

// Takes each gate through its whole greeting in turn. Every other step needs this one first, and
// Run therefore also runs it, quietly, when another step was asked for alone.
void Hello(DemoSession& d) {
    for (char gate : {'A', 'B'}) {
        d.Send(gate, ">HELLO<\r");
        // The text stops at PORT= without "\r", so Expect takes it as a beginning and accepts
        // whatever port and path follow. The version and build before it must match to the letter.
        d.Expect(gate, "WHOAMI libVersion=3.6.2^s[Build:^s1700000000] ClientType=TS3 API=" +
                           std::to_string(norvane::testkit::SimPluginApi()) + " gateAPI=1 PORT=");
    }
    // Settling has to wait until both answers were taken: it fails on any line still waiting at a
    // Commander, and B's identity line would be one.
    d.Settle();
}

void Connect(DemoSession& d) {
    d.Send('A', "GW_CONNECT gateUID=gate-a host=alpha.example nick=Gate^sA channel=Lobby\r");
    d.Expect('A', "GW_CONNECT gateUID=gate-a scHandler=1\r");
    d.Expect('A',
             "CONNECT scHandler=1 status=4 error=0 serverName=Alpha^sBase myClID=5 myChID=12 channelName=Lobby "
             "myNickname=Gate^sA \r");
    d.Expect('A',
             "SERVERINFO scHandler=1 connected=4 serverName=Alpha^sBase myClID=5 myChID=12 channelName=Lobby "
             "myNickname=Gate^sA \r");
    d.Expect('A', "SELFVAR scHandler=1 flag=10 oldValue=0 newValue=1 \r");
    d.Settle();
    d.Send('B', "GW_CONNECT gateUID=gate-b host=alpha.example nick=Gate^sB channel=Lobby\r");
    d.Expect('B', "GW_CONNECT gateUID=gate-b scHandler=2\r");
    d.Expect('B',
             "CONNECT scHandler=2 status=4 error=0 serverName=Alpha^sBase myClID=6 myChID=12 channelName=Lobby "
             "myNickname=Gate^sB \r");
    d.Expect('B',
             "SERVERINFO scHandler=2 connected=4 serverName=Alpha^sBase myClID=6 myChID=12 channelName=Lobby "
             "myNickname=Gate^sB \r");
    d.Expect('B', "SELFVAR scHandler=2 flag=10 oldValue=0 newValue=1 \r");
    d.Settle();
}

// The proof that A's ping worked is found at B. Settle then checks the other half, that A's own
// Commander got no answer.
void Ping(DemoSession& d) {
    d.Send('A', "GW_PQNG scHandler=1\r");
    // Left open after timestamp= because the time differs from run to run.
    d.Expect('B', "PLUGINCMD scHandler=2 cmd=GATE_PING fromID=5 timestamp=");
    d.Settle();
}

void Relay(DemoSession& d) {
    d.Send('A', "MSGTOGATES scHandler=1 cmd=ALARM zone=2 level=3\r");
    // Sent as zone then level, heard as level then zone: the keys are put in byte order, and "l"
    // sorts before "z". A changed key name can therefore change the expected order too.
    d.Expect('B', "PLUGINCMD scHandler=2 cmd=ALARM fromID=5 level=3 zone=2 \r");
    d.Settle();
}

void OwnChannel(DemoSession& d) {
    d.Control("event client_move 1 8 9 12 0", "Bob comes from the Briefing Room into Lobby");
    d.Expect('A',
             "USERIN scHandler=1 userID=8 fromCH=9 toCH=12 visible=0 inputOFF=0 outputOFF=0 users=2 "
             "nickname=Bob moveMSG= \r");
    d.Settle();
    d.Control("event talk_status 1 1 0 8", "Bob starts talking");
    d.Expect('A', "RXVOICE scHandler=1 speakers=1 users=2 status=1 whisper=0 clientID=8 clientUID=BobUID^g \r");
    d.Control("event talk_status 1 0 0 8", "Bob stops");
    d.Expect('A', "RXVOICE scHandler=1 speakers=0 users=2 status=0 whisper=0 clientID=8 clientUID=BobUID^g \r");
    d.Settle();
    d.Control("event client_move 1 8 12 9 0 \"back to work\"", "Bob goes back to the Briefing Room");
    d.Expect('A',
             "USEROUT scHandler=1 userID=8 fromCH=12 toCH=9 visible=0 users=1 nickname=Bob "
             "moveMSG=back^sto^swork \r");
    d.Settle();
}

// Both texts go from B to A, with userID=5 naming A's own client. They are longer than the 10
// bytes below which nothing is sent ("Wake up, gate A" has 15); a shorter text would leave Expect
// waiting until its timeout.
void Messages(DemoSession& d) {
    d.Send('B', "MSGTOUSER scHandler=2 userID=5 message=Ready^swhen^syou^sare\r");
    // Here the sender's unique id keeps its bare equals sign, unlike clientUID in RXVOICE, so the
    // expected texts cannot be built by one escaping rule.
    d.Expect('A', "PRIVMSG scHandler=1 fromID=6 fromUID=SimClient6= fromName=Gate^sB message=Ready^swhen^syou^sare \r");
    d.Settle();
    d.Send('B', "POKEUSER scHandler=2 userID=5 message=Wake^sup,^sgate^sA\r");
    d.Expect('A', "POKEMSG scHandler=1 fromID=6 fromUID=SimClient6= fromName=Gate^sB message=Wake^sup,^sgate^sA \r");
    d.Settle();
}

void Query(DemoSession& d) {
    d.Send('A', "GETCHANNELS scHandler=1 type=ids\r");
    // Matched exactly, so the order of the ids counts as well. Channel 1 is listed although kWorld
    // adds only 12 and 9.
    d.Expect('A', "CHANNELS scHandler=1 type=ids ids=1|12|9\r");
    d.Send('A', "GETSPEAKER scHandler=1\r");
    // Holds in the full tour, where Bob has come and gone, and also when the step runs alone and
    // he never came: gate B is the one other client, and it is silent.
    d.Expect('A', "SPEAKERS scHandler=1 speakers=0 users=1 status=0 \r");
    d.Settle();
}

// The 9 at the end of the control line is the channel clicked on and returns as fromCHAN=9. The
// line also carries A's nickname as "Gate A", so this step has to come before Nickname changes it.
void Menu(DemoSession& d) {
    d.Control("menu 1 2 9", "the person at voice client A right-clicks the Briefing Room, chooses \"MOVE in Channel\"");
    d.Expect('A', "REMOTE scHandler=1 fromID=5 fromUID=SimClient5^g fromNick=Gate^sA fromCHAN=9 cmd=move\r");
    d.Settle();
}

// Typed at A, heard at B. The word reaches gates in the same channel, so both must still be in
// Lobby: the step comes before Move, and Move brings A back.
void Slash(DemoSession& d) {
    d.Control("slash 1 command REGROUP", "the person at voice client A types \"/Norvane Commander command REGROUP\"");
    d.Expect('B', "PLUGINCMD scHandler=2 cmd=REGROUP \r");
    d.Settle();
}

// The new nickname stays for the rest of the run. No later step expects A's nickname in a line, so
// nothing has to set it back.
void Nickname(DemoSession& d) {
    d.Send('A', "SETNICK scHandler=1 nickname=Gate^sA^s(lead)\r");
    d.Expect('A', "SELFVAR scHandler=1 flag=1 oldValue=Gate^sA newValue=Gate^sA^s(lead) \r");
    d.Settle();
}

void Move(DemoSession& d) {
    d.Send('A', "MOVETOCHAN scHandler=1 chanID=9\r");
    d.Expect('A',
             "MOVED scHandler=1 fromCH=12 toCH=9 visible=1 users=1 moverID=0 moverUID=0 moverName=0 moveMSG= "
             "channelName=Briefing^sRoom \r");
    d.Settle();
    d.Send('A', "BACKTOCHAN scHandler=1\r");
    d.Expect('A',
             "MOVED scHandler=1 fromCH=9 toCH=12 visible=1 users=1 moverID=0 moverUID=0 moverName=0 moveMSG= "
             "channelName=Lobby \r");
    d.Settle();
}

void Status(DemoSession& d) {
    // Sends nothing and just waits. Expect's usual 5 s could end before a pass that is up to 10 s
    // away, hence the longer wait. The counts after users= are left open.
    d.Expect('A', "STATUS  scHandler=1 connected=1 users=", kStatusWait);
    d.Settle();
}

// Shows two ways for a connection to end: A's by command, B's by the shutdown of its voice client.
// B's must still be open when EndVoiceClients is called, or its CONNECT line would not come.
void Goodbye(DemoSession& d) {
    d.Send('A', "GW_STOP scHandler=1 gateUID=gate-a\r");
    d.Expect('A', "GW_STOP gateUID=gate-a scHandler=-1\r");
    d.Settle();
    // Switched only after A's connection is stopped and settled, so the change bears on B's stop
    // alone.
    d.Control("world stop_event inside", "from now on the voice clients report a stopped connection's end at once");
    d.Print("  (the voice clients end: the simulator's input closes)\n");
    // B's line is handed over rather than expected afterwards, because it comes before B's QUIT
    // and EndVoiceClients takes the lines in that order.
    d.EndVoiceClients({"CONNECT scHandler=2 status=0 error=0 \r"});
}

// One entry of the tour. The name is what --step is compared with, and run relies on the state
// that earlier entries left behind.
struct Step {
    const char* name;
    const char* title;
    const char* caption;  // what a Commander author should notice
    void (*run)(DemoSession&);
};

// The order is the order of running and matters: hello, then connect, come before everything else,
// and goodbye last because it ends both voice clients. Run finds these three by name, so renaming
// one means changing it there too.
const Step kSteps[] = {
    {"hello", "greeting and identity",
     "The plug-in greeted each Commander with <HELLO>\\r and a NUL byte as it connected (above).\n"
     "The Commander answers >HELLO< and gets the identity line: the voice client's version, the\n"
     "link's API level and port, the client's path. Values are escaped: ^s is a blank, ^c a slash.",
     Hello},
    {"connect", "a voice connection on each gate",
     "GW_CONNECT opens a voice connection; its answer names the handler (scHandler) that every\n"
     "later command for it carries. Once the server has taken the client, CONNECT and SERVERINFO\n"
     "give the server, the own client id (myClID), channel and nickname. The plug-in readies the\n"
     "connection for unattended use (the host calls: audio preprocessing off, voice input off, no\n"
     "channel subscriptions, the channel unmuted while nobody talks). The SELFVAR line with flag=10\n"
     "is the voice client confirming that the voice input (property 10) went from 0 to 1,\n"
     "deactivated; SETVOX or SETPTT turns it on. Each gate counts its handlers itself.",
     Connect},
    {"ping", "the gate ping",
     "GW_PQNG must come regularly for each connection held (else PING_ERROR lines, and after four\n"
     "stale passes the plug-in ends the connection). An established connection answers nothing;\n"
     "the ping also reaches the other gates, so B hears A's GATE_PING as a PLUGINCMD line with\n"
     "A's own client id and the time in seconds.",
     Ping},
    {"relay", "a text for the other gates",
     "MSGTOGATES hands a text to every other gate on the server: cmd becomes the keyword, fromID\n"
     "the sending gate's own client, the other keys follow in byte order. B's Commander hears it\n"
     "as PLUGINCMD on its own handler; A hears nothing back.",
     Relay},
    {"channel", "clients and talk in the own channel",
     "The own channel is watched: a client coming in is USERIN (with its microphone and sound mute\n"
     "and users=, the other clients now there: Bob and gate B), one leaving is USEROUT. RXVOICE\n"
     "says who starts or stops talking, with speakers= and users= of the own channel. An arrival\n"
     "while nobody talks has the channel unmuted (requestUnmuteClients). (The simulator raises\n"
     "these on gate A only.)",
     OwnChannel},
    {"messages", "a private message and a poke",
     "A private message or a poke for the gate's own client goes to its Commander: PRIVMSG and\n"
     "POKEMSG with the sender's id, unique id and name. Here B's Commander writes to and pokes A's\n"
     "own client (id 5) through its voice client. Messages of 10 bytes or fewer are not sent.\n"
     "\"returned 1\" tells voice client A the message (or poke) is handled and not to be shown;\n"
     "voice client B also reports B's own message back, which its plug-in passes over.",
     Messages},
    {"query", "a channel list and the speakers",
     "Queries answer with one line: GETCHANNELS type=ids the server's channel ids joined by |,\n"
     "GETSPEAKER how many others are in the own channel (users) and how many talk (speakers).",
     Query},
    {"menu", "\"MOVE in Channel\" in the voice client",
     "The person at the voice client points the Commander at a channel: right-click, \"MOVE in\n"
     "Channel\". The Commander hears a REMOTE line with cmd=move naming the own client and that\n"
     "channel (fromCHAN); the voice client itself does nothing. Acting on it is up to the Commander.",
     Menu},
    {"slash", "the slash command",
     "The person can type /Norvane Commander <sub-command> in the chat input. \"command WORD\"\n"
     "sends one word to the other gates in the channel: B's Commander hears PLUGINCMD with that\n"
     "keyword and no fromID. The voice client's own output echoes what was typed (PLUGIN:).",
     Slash},
    {"nickname", "a new nickname",
     "SETNICK has no answer line. The host's calls show the nickname set and flushed, and the\n"
     "voice client's SELFVAR line confirms it: property 1, the nickname, old and new value.",
     Nickname},
    {"move", "to another channel and back",
     "MOVETOCHAN asks the server to move the own client; the MOVED line comes once it has, with\n"
     "fromCH, toCH, users= in the new channel and its name (and the channel is unmuted while\n"
     "nobody there talks). The plug-in remembers the channel left, so BACKTOCHAN returns there\n"
     "without naming it.",
     Move},
    {"status", "the supervision timer",
     "Every 10 s the plug-in sends a STATUS line for each connection the Commander holds (two\n"
     "blanks after the keyword, no blank before \\r): connected=1 while it is established, users\n"
     "and speakers as last counted. The tour waits for A's next one.",
     Status},
    {"goodbye", "stop and shut down",
     "GW_STOP closes a connection and frees its handler; the answer echoes the gate UID, and the\n"
     "end of a stopped connection is not reported. When the voice client ends, the plug-in stops\n"
     "every connection still open (B's here) and then says goodbye with QUIT errorID=0 before it\n"
     "closes the link. Voice client B reports the stopped connection's end inside the stop, while\n"
     "the connection is still the Commander's, so B hears its CONNECT status=0 line before QUIT\n"
     "(a voice client may report it at once or later; the simulator does either).",
     Goodbye},
};

void Usage(std::ostream& out) {
    out << "usage: norvane_demo [--step NAME] [--verbose] [--help]\n"
           "\n"
           "A tour of the controller link: the host simulator runs two gates with the plug-in on one\n"
           "server, a scripted Commander drives each (A and B), and every expected line is checked.\n"
           "\n"
           "  --step NAME  run one step alone (the gates are greeted and connected first, quietly,\n"
           "               and shut down at the end)\n"
           "  --verbose    show every host line, also the answers to the plug-in's reads\n"
           "  --help       this text\n"
           "\nSteps, in the order of the tour:\n";
    for (const Step& step : kSteps)
        out << "  " << step.name << std::string(10 - std::strlen(step.name), ' ') << step.title << "\n";
}

// Prints through the session, so it shows nothing while that is quiet; Run sets the quiet state
// first.
void ShowStep(DemoSession& d, const Step& step) {
    d.Print(std::string("\n== ") + step.name + ": " + step.title + " ==\n");
    std::string caption = step.caption;
    for (std::size_t at = 0; at < caption.size();) {
        // Each caption line is indented by itself. For "ab\ncd" the first pass finds the break at
        // 2, prints "ab" and goes on at 3; the second finds none, prints the rest and moves to the
        // end, which stops the loop.
        const std::size_t end = caption.find('\n', at);
        d.Print("   " + caption.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n");
        at = end == std::string::npos ? caption.size() : end + 1;
    }
    d.Print("\n");
}

// With only null the whole tour runs; otherwise that step is shown and the ones it depends on run
// unseen. All checks count either way, so a failure in a quiet step also gives 1.
int Run(const Step* only, bool verbose) {
    // Asked before the session exists, so that a skip starts no simulator.
    if (SimulatorRunsOneGateOnly()) {
        std::cout << "norvane_demo: the tour runs two gates, which only the simulator's POSIX side can; skipped\n";
        return kSkipped;
    }
    DemoSession d(verbose);
    std::cout << "Norvane LINK tour: two gates (voice clients with the plug-in) on one server, a scripted\n"
                 "Commander on each. \"A commander ->\" is what Commander A sends, \"A plugin    ->\" what it\n"
                 "hears; CR shows as \\r and NUL as \\0. \"host A |\" lines are what voice client A reports\n"
                 "(CALL: a host call, CHAT: its chat tab, LOG: its log, SIM: an event it raises), and\n"
                 "\"simulator <-\" is what happens in the voice client or on the server.\n\n";
    // Has to come before Start, which already greets the Commanders and would print that.
    if (only != nullptr) d.SetQuiet(true);
    if (!d.Start(kWorld)) return 1;
    for (const Step& step : kSteps) {
        // Compares addresses, which works because main points only into kSteps and this loop goes
        // over the same array by reference.
        const bool shown = only == nullptr || only == &step;
        // Alone, a step still needs the greeting and connections before it and the end after it.
        const bool needed = shown || std::strcmp(step.name, "hello") == 0 || std::strcmp(step.name, "connect") == 0 ||
                            std::strcmp(step.name, "goodbye") == 0;
        // For --step ping this lets through hello, connect, ping and goodbye, of which only ping
        // is shown.
        if (!needed) continue;
        if (only != nullptr && shown && std::strcmp(step.name, "hello") != 0 && std::strcmp(step.name, "connect") != 0)
            std::cout << "(both gates greeted and connected quietly; run without --step to see it)\n";
        d.SetQuiet(!shown);
        if (shown) ShowStep(d, step);
        step.run(d);
        // Later steps build on the state this one should have left, so their failures would say
        // nothing new. The goodbye is left out as well.
        if (!d.Ok()) break;
    }
    std::cout << (d.Ok() ? "\ntour finished: every expected line came\n" : "\ntour FAILED\n");
    return d.Ok() ? 0 : 1;
}

}  // namespace

// Reads the arguments from left to right and acts on --help or a wrong one at once, before
// anything is started. Wrong usage returns 2.
int main(int argc, char** argv) {
    const Step* only = nullptr;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            Usage(std::cout);
            return 0;
        }
        if (arg == "--verbose") {
            // The test for a following argument makes a --step at the very end fall through to the
            // unknown-argument branch instead of reading past argv's last word.
            verbose = true;
        } else if (arg == "--step" && i + 1 < argc) {
            // Moves i on, so the name is not read as an option in the next round.
            const std::string name = argv[++i];
            for (const Step& step : kSteps) {
                // Keeps the address of the array's own element, which Run needs for its
                // comparison.
                if (name == step.name) only = &step;
            }
            if (only == nullptr) {
                std::cerr << "norvane_demo: no step \"" << name << "\"\n";
                Usage(std::cerr);
                return 2;
            }
        } else {
            std::cerr << "norvane_demo: unknown argument \"" << arg << "\"\n";
            Usage(std::cerr);
            return 2;
        }
    }
    return Run(only, verbose);
}
