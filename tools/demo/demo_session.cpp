/*
 * Plays a tour of the controller link against a simulator process with two voice clients, A and B,
 * each with its own Commander connection, and prints both sides as a transcript. Start must
 * succeed first, since the other steps use the simulator and both connections. Steps then send
 * bytes, expect lines and settle, and EndVoiceClients closes everything down. A failed check is
 * printed and clears ok_, after which Expect returns at once. Host lines are shown from a running
 * position, so each is handled once.
 */
#include "demo/demo_session.h"

#include <iostream>

#include "testkit/printable.h"

namespace norvane::demo {

namespace {

using testkit::CommanderClient;
using testkit::Ms;
using testkit::Printable;

constexpr Ms kAnswer{5000};
constexpr Ms kSettle{150};  // how long "nothing more arrives" is watched after a step's lines
constexpr Ms kShutdownWait{25000};
// The length is given because the greeting ends in a zero byte, which would otherwise end the
// literal: seven characters, the carriage return and the zero make 9.
const std::string kGreeting("<HELLO>\r\0", 9);
const std::string kQuit = "QUIT errorID=0 \r";

// rfind with position 0 can match only at the start, so the rest of the text is not searched.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Host lines that only answer the plug-in's reads: left out unless verbose.
bool IsRead(const std::string& line) {
    // The first prefix covers every call whose name begins with get.
    for (const char* prefix : {"CALL: get", "CALL: createReturnCode(", "CALL: isWhispering("}) {
        if (StartsWith(line, prefix)) return true;
    }
    return false;
}

}  // namespace

void DemoSession::Print(const std::string& text) {
    // quiet_ silences the transcript only; Fail writes to the stream directly and is still seen.
    if (!quiet_) std::cout << text << std::flush;
}

bool DemoSession::Start(const std::vector<std::string>& world) {
    testkit::SimOptions options;
    options.gates = 2;
    options.world = world;
    sim_ = std::make_unique<testkit::SimProcess>(options);
    if (!sim_->Start()) return Fail("the simulator did not start: " + sim_->Error());
    if (!verbose_) {
        // How each voice client loads the plug-in is the simulator's business.
        Print("Each voice client has loaded the plug-in, which listens on a port of its own.\n");
        // Moves the position past the lines printed while loading, so ShowHost starts after them.
        shown_ = sim_->LineCount();
    }
    ShowHost();
    // Gate A is the simulator's port 1 and gate B its port 2. A must have its greeting before B
    // connects.
    for (char gate : {'A', 'B'}) {
        auto commander = CommanderClient::Connect(sim_->Port(gate == 'A' ? 1 : 2), kAnswer);
        if (!commander) return Fail(std::string("Commander ") + gate + " found no link");
        Print(std::string(1, gate) +
              " commander connects to 127.0.0.1:" + std::to_string(sim_->Port(gate == 'A' ? 1 : 2)) + "\n");
        const auto greeting = commander->ReadExactly(kGreeting.size(), kAnswer);
        // When the greeting does not come whole, the bytes that did arrive are shown. An empty
        // optional also compares unequal to kGreeting, so a timeout fails in the check below.
        ShowLink(std::string(1, gate) + " plugin    -> ", greeting.value_or(commander->Buffered()));
        if (greeting != kGreeting) return Fail("the greeting is not <HELLO>\\r\\0");
        (gate == 'A' ? first_ : second_) = std::move(commander);
    }
    ShowHost();
    return true;
}

void DemoSession::Send(char gate, const std::string& bytes) {
    ShowLink(std::string(1, gate) + " commander -> ", bytes);
    // A failed send is recorded but does not stop the caller; the next Expect returns at once.
    if (!Commander(gate).Send(bytes)) Fail("sending failed");
}

std::string DemoSession::Expect(char gate, const std::string& expected, Ms timeout) {
    if (!ok_) return "";
    // An expected text ending in a carriage return must match the whole line; without one it is a
    // prefix. So "KEY a" accepts "KEY a=1\r", while "KEY a\r" does not. Callers can read the rest
    // from the returned line.
    const bool exact = !expected.empty() && expected.back() == '\r';
    // Timer lines may arrive between any two others and are normally shown and passed over. When
    // the step waits for one of them, that skipping has to be off, or the expected line would be
    // swallowed.
    const bool timed = StartsWith(expected, "STATUS  ") || StartsWith(expected, "PING_ERROR  ");
    for (;;) {
        // The timeout applies to each read, so a skipped timer line starts the wait afresh.
        const auto line = Commander(gate).ReadUntil("\r", timeout);
        if (!line) {
            Fail(std::string("Commander ") + gate + " expected \"" + Printable(expected) + "\"; it got \"" +
                 Printable(Commander(gate).Buffered()) + "\"");
            return "";
        }
        if (!timed && ShowIfTimed(gate, *line)) continue;
        ShowLink(std::string(1, gate) + " plugin    -> ", *line);
        if (exact ? *line != expected : !StartsWith(*line, expected)) {
            Fail(std::string("Commander ") + gate + " expected \"" + Printable(expected) + "\"");
            return "";
        }
        return *line;
    }
}

void DemoSession::Control(const std::string& line, const std::string& meaning) {
    Print("  simulator <- " + line + "   (" + meaning + ")\n");
    if (!sim_->Send(line)) Fail("the simulator took no control line");
}

void DemoSession::Settle() {
    // The simulator's events are finished first, so that lines they cause have been set off before
    // the quiet period is watched.
    if (sim_->Running() && !sim_->Sync(kAnswer)) Fail("the simulator did not finish its events");
    ShowHost();
    for (char gate : {'A', 'B'}) {
        std::string more = Commander(gate).ExpectNothing(kSettle);
        while (!more.empty()) {
            const std::size_t end = more.find('\r');
            // Takes one line with its carriage return, or the unterminated rest. For "A\rB" the
            // first pass takes "A\r" and the second "B", so the loop always shortens the text and
            // ends.
            const std::string line = more.substr(0, end == std::string::npos ? more.size() : end + 1);
            more.erase(0, line.size());
            if (ShowIfTimed(gate, line)) continue;
            ShowLink(std::string(1, gate) + " plugin    -> ", line);
            Fail(std::string("Commander ") + gate + " heard a line the tour did not expect");
        }
    }
}

void DemoSession::EndVoiceClients(const std::vector<std::string>& firstAtB) {
    // Closing the simulator's input starts the shutdown, so it has to come before the lines
    // expected at B and the goodbyes.
    sim_->CloseInput();
    for (const std::string& line : firstAtB) Expect('B', line, kShutdownWait);
    for (char gate : {'A', 'B'}) {
        std::string heard;
        // Passes over timer lines; the first other line has to be the goodbye. If none comes,
        // heard stays empty and the leftover bytes are shown instead.
        for (;;) {
            const auto line = Commander(gate).ReadUntil("\r", kShutdownWait);
            if (!line) break;
            if (ShowIfTimed(gate, *line)) continue;
            heard = *line;
            break;
        }
        ShowLink(std::string(1, gate) + " plugin    -> ", heard.empty() ? Commander(gate).Buffered() : heard);
        if (heard != kQuit) Fail(std::string("Commander ") + gate + " heard no QUIT line");
        if (!Commander(gate).IsClosedByPeer(kShutdownWait)) Fail("the plug-in did not close the link");
    }
    // Host lines are shown after the wait, so those written during shutdown are included. A
    // simulator still running after the wait is killed.
    const auto status = sim_->WaitExit(kShutdownWait);
    ShowHost();
    if (!status) {
        Fail("the simulator did not exit");
        sim_->Kill();
    } else if (*status != 0) {
        Fail("the simulator's exit status is " + std::to_string(*status));
    }
}

// Returns false so that a caller can fail and leave in one statement.
bool DemoSession::Fail(const std::string& why) {
    std::cout << "!! " << why << "\n" << std::flush;
    ok_ = false;
    return false;
}

void DemoSession::ShowLink(const std::string& who, const std::string& bytes) { Print(who + Printable(bytes) + "\n"); }

void DemoSession::ShowHost() {
    // Once the simulator has exited there is nothing to synchronise with, but its remaining lines
    // are still shown.
    if (sim_->Running() && !sim_->Sync(kAnswer)) Fail("the simulator did not finish its events");
    for (const std::string& line : sim_->LinesFrom(shown_)) {
        // Counted before the filters, so a hidden line is not looked at again on the next call.
        ++shown_;
        if (StartsWith(line, "SIM: sync")) continue;
        // The simulator tags gate 2's lines after their prefix.
        std::string text = line;
        char gate = 'A';
        const std::size_t tag = text.find(" [gate 2] ");
        // The tag counts only at the first blank of the line; the same text later on belongs to
        // the message. Erasing 9 of its 10 characters leaves one blank, so "CALL: [gate 2] x"
        // becomes "CALL: x", which IsRead can then match.
        if (tag != std::string::npos && tag == text.find(' ')) {
            text.erase(tag, 9);
            gate = 'B';
        }
        if (!verbose_ && IsRead(text)) continue;
        Print(std::string("  host ") + gate + "    | " + text + "\n");
    }
}

bool DemoSession::ShowIfTimed(char gate, const std::string& line) {
    // Returning true tells the caller the line is dealt with. The two blanks are part of the
    // match, so a STATUS line with a single blank is treated as an ordinary one.
    if (!StartsWith(line, "STATUS  ") && !StartsWith(line, "PING_ERROR  ")) return false;
    ShowLink(std::string(1, gate) + " plugin    -> ", line);
    Print("                 (the supervision timer's own line, every 10 s)\n");
    return true;
}

}  // namespace norvane::demo
