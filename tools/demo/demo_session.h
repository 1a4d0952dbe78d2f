// The demo's view of one run: the host simulator with two gates on one server
// and a scripted Commander per gate, labelled A and B. Every byte each
// Commander sends and hears is printed with its label, beside what the
// simulated voice clients report, and every line the tour expects is checked:
// a line that does not come, or one that comes unasked, fails the run.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "testkit/commander_client.h"
#include "testkit/sim_process.h"

namespace norvane::demo {

class DemoSession {
public:
    // verbose: every host line; otherwise the host's answers to reads
    // (get... calls, return codes) are left out.
    explicit DemoSession(bool verbose) : verbose_(verbose) {}

    // Starts the simulator with the world and greets a Commander on each gate.
    bool Start(const std::vector<std::string>& world);

    // While quiet nothing is printed but failures; the checks still run.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    void Print(const std::string& text);

    // Bytes from gate's Commander ('A' or 'B') to its plug-in.
    void Send(char gate, const std::string& bytes);
    // The next line at gate's Commander must be expected: exactly, when it
    // ends with "\r", else beginning with it. The supervision timer's lines
    // may come between, at their own time. Returns the line ("" on failure).
    std::string Expect(char gate, const std::string& expected, testkit::Ms timeout = testkit::Ms(5000));
    // A control line for the simulator (what the voice client's user or the
    // server does), shown with what it stands for.
    void Control(const std::string& line, const std::string& meaning);
    // Waits for the simulator's events, shows the host's lines and checks that
    // no Commander heard anything more.
    void Settle();
    // The voice clients end: both plug-ins shut down, and each Commander hears
    // QUIT, B after the lines expected of it first.
    void EndVoiceClients(const std::vector<std::string>& firstAtB = {});

    bool Fail(const std::string& why);
    bool Ok() const { return ok_; }

private:
    testkit::CommanderClient& Commander(char gate) { return gate == 'B' ? *second_ : *first_; }
    void ShowLink(const std::string& who, const std::string& bytes);
    void ShowHost();
    // A line that came at its own time (STATUS, PING_ERROR): shown with a note.
    bool ShowIfTimed(char gate, const std::string& line);

    bool verbose_;
    bool quiet_ = false;
    bool ok_ = true;
    std::unique_ptr<testkit::SimProcess> sim_;
    std::unique_ptr<testkit::CommanderClient> first_;
    std::unique_ptr<testkit::CommanderClient> second_;
    std::size_t shown_ = 0;
};

}  // namespace norvane::demo
