// norvane_demo: the road of one request, shown to a person. Starts the host
// simulator with the plug-in and a small world, connects as a scripted
// Commander and prints both directions of the controller link together with
// what the simulated voice client reports (chat tab, log, host calls).
// Exits 0 when every expected line came, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testkit/commander_client.h"
#include "testkit/printable.h"
#include "testkit/sim_process.h"

namespace {

using norvane::testkit::CommanderClient;
using norvane::testkit::Ms;
using norvane::testkit::Printable;
using norvane::testkit::SimOptions;
using norvane::testkit::SimProcess;

constexpr Ms kAnswer{5000};
// The supervision timer passes every 10 s; the next one may be that far off.
constexpr Ms kStatusWait{15000};
constexpr Ms kShutdownWait{25000};

class Demo {
public:
    explicit Demo(SimProcess& sim) : sim_(sim) {}

    bool Connect() {
        commander_ = CommanderClient::Connect(sim_.Port(), kAnswer);
        if (!commander_) return Fail("no connection to 127.0.0.1:" + std::to_string(sim_.Port()));
        std::cout << "commander connects to 127.0.0.1:" << sim_.Port() << "\n";
        const auto greeting = commander_->ReadExactly(9, kAnswer);
        if (!greeting) return Fail("no greeting");
        Show("plugin   -> ", *greeting);
        ShowHost();
        return *greeting == std::string("<HELLO>\r\0", 9) || Fail("the greeting is not <HELLO>\\r\\0");
    }

    void Send(const std::string& bytes) {
        Show("commander-> ", bytes);
        if (!commander_->Send(bytes)) Fail("sending failed");
    }

    // Reads lines until one begins with prefix, showing each; the matching line.
    std::string Expect(const std::string& prefix, Ms timeout = kAnswer) {
        for (;;) {
            const auto line = commander_->ReadUntil("\r", timeout);
            if (!line) {
                Fail("no line beginning with \"" + prefix + "\" came");
                return "";
            }
            Show("plugin   -> ", *line);
            if (line->rfind(prefix, 0) == 0) {
                ShowHost();
                return *line;
            }
        }
    }

    // The host's lines printed since the last look (after the events queued so
    // far, while the simulator runs).
    void ShowHost() {
        if (sim_.Running()) sim_.Sync(kAnswer);
        for (const std::string& line : sim_.LinesFrom(shown_)) {
            ++shown_;
            if (line.rfind("SIM: sync", 0) == 0) continue;
            std::cout << "  host   | " << line << "\n";
        }
    }

    bool Fail(const std::string& why) {
        std::cout << "!! " << why << "\n";
        ok_ = false;
        return false;
    }

    bool Ok() const { return ok_; }
    CommanderClient& Commander() { return *commander_; }

    static void Show(const char* direction, const std::string& bytes) {
        std::cout << direction << Printable(bytes) << "\n";
    }

private:
    SimProcess& sim_;
    std::unique_ptr<CommanderClient> commander_;
    std::size_t shown_ = 0;
    bool ok_ = true;
};

int Run() {
    SimOptions options;
    options.world = {
        "world server_name \"Alpha Base\"",
        "world channel 12 0 Lobby",
        "world default_channel 12",
        "world next_handler 2",
        "world next_client 7",
        "world client 8 BobUID= Bob 12 0",
    };
    SimProcess sim(options);
    std::cout << "Norvane LINK demo: the host simulator loads the plug-in; a scripted Commander drives it.\n"
              << "CR is shown as \\r and NUL as \\0; lines marked \"host |\" are what the voice client reports.\n\n";
    if (!sim.Start()) {
        std::cout << "!! the simulator did not start: " << sim.Error() << "\n";
        return 1;
    }
    Demo demo(sim);
    demo.ShowHost();
    std::cout << "\n";
    if (!demo.Connect()) return 1;

    std::cout << "\n# introduce ourselves\n";
    demo.Send(">HELLO<\r");
    demo.Expect("WHOAMI libVersion=");

    std::cout << "\n# open a voice connection by address\n";
    demo.Send("GW_CONNECT gateUID=demo-gate host=alpha.example nick=Gate^s1 channel=Lobby\r");
    const std::string prefix = "GW_CONNECT gateUID=demo-gate scHandler=";
    const std::string answer = demo.Expect(prefix);
    if (answer.empty()) return 1;
    const std::string handler = answer.substr(prefix.size(), answer.size() - prefix.size() - 1);
    demo.Expect("CONNECT scHandler=" + handler + " status=4");
    demo.Expect("SERVERINFO scHandler=" + handler);

    std::cout << "\n# gate ping, then wait for the supervision timer's next pass (every 10 s)\n";
    demo.Send("GW_PQNG scHandler=" + handler + "\r");
    demo.Expect("STATUS  scHandler=" + handler + " ", kStatusWait);

    std::cout << "\n# close the connection\n";
    demo.Send("GW_STOP scHandler=" + handler + " gateUID=demo-gate\r");
    demo.Expect("GW_STOP gateUID=demo-gate scHandler=-1");

    std::cout << "\n# the voice client ends: the plug-in shuts down\n";
    sim.CloseInput();
    const auto quit = demo.Commander().ReadExactly(16, kShutdownWait);
    if (quit) Demo::Show("plugin   -> ", *quit);
    if (quit != std::string("QUIT errorID=0 \r")) demo.Fail("no QUIT line");
    const auto status = sim.WaitExit(kShutdownWait);
    demo.ShowHost();
    if (!status) {
        demo.Fail("the simulator did not exit");
    } else {
        std::cout << "simulator exit status " << *status << "\n";
        if (*status != 0) demo.Fail("the simulator's exit status is not 0");
    }
    std::cout << (demo.Ok() ? "\ndemo finished: every expected line came\n" : "\ndemo FAILED\n");
    return demo.Ok() ? 0 : 1;
}

}  // namespace

int main() { return Run(); }
