// A Commander that stops reading while 8 host threads fire talk events in a
// 20-client own channel: how long calls into the plug-in take, whether the
// link closes the stalled connection for not reading, and how soon the
// next Commander is served.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "bench.h"

namespace norvane::bench {

std::vector<Figure> MeasureStalledCommander(int threads, int eventsPerThread) {
    testkit::SimOptions options;
    options.world = BenchWorld(19);
    testkit::SimProcess sim(options);
    if (!sim.Start()) throw std::runtime_error("simulator: " + sim.Error());
    const int stalled = ConnectCommander(sim.Port());
    if (stalled < 0 || OpenControlledConnection(sim, stalled) != 2)
        throw std::runtime_error("no controlled connection");

    const std::size_t from = sim.LineCount();
    sim.Send("event talk_burst 2 " + std::to_string(threads) + " " + std::to_string(eventsPerThread) + " 101");
    const auto burst = sim.WaitForLine("SIM: talk_burst", Ms(300000), from);
    if (!burst) throw std::runtime_error("the burst did not end");
    // The link closes a Commander that takes nothing for 5 s, or at once past its cap: wait out the former.
    const bool closedAtLimit =
        sim.WaitForLine(testkit::Contains("Controller link closed: the Commander left"), Ms(10000), from).has_value();
    ::close(stalled);

    const auto start = Clock::now();
    const int next = ConnectCommander(sim.Port());
    const std::string ping = "PING next\r";
    char reply[11];
    const bool served =
        next >= 0 && SendFully(next, ping.data(), ping.size()) && ReadWithin(next, reply, sizeof reply, Ms(10000));
    const double servedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (next >= 0) ::close(next);
    sim.CloseInput();
    sim.WaitExit(Ms(30000));

    auto number = [&](const std::string& after) {
        const std::size_t at = burst->find(after);
        return at == std::string::npos ? -1L : std::atol(burst->c_str() + at + after.size());
    };
    const long longestUs = number("longest callback ");
    const long over = number("over 10 ms: ");
    const long asleep = number("(asleep: ");
    const std::string shape = std::to_string(threads) + " threads x " + std::to_string(eventsPerThread);
    const std::string how = "one round: a Commander that reads nothing while " + shape +
                            " talk events (20-client own channel) run; times as the simulator took them";
    return {
        {"Stalled Commander, " + shape + ": longest call (us)", std::to_string(longestUs), "", "", "<= 10000",
         longestUs >= 0 && longestUs <= 10000, how},
        {"Stalled Commander: calls over 10 ms (of them asleep)",
         std::to_string(over) + " (" + std::to_string(asleep) + ")", "", "", "0", over == 0,
         "asleep: the call slept (on a lock, a socket) rather than only waiting for a core"},
        {"Stalled Commander: closed for not reading", closedAtLimit ? "yes" : "no", "", "", "yes", closedAtLimit,
         "the link's log line that it closed the Commander: nothing taken for 5 s, or past the 16 MiB cap"},
        {"Stalled Commander: next Commander answered (ms)", served ? Fixed(servedMs, 1) : "no", "", "", "served",
         served, "from connecting to the PONG of its first PING"},
    };
}

}  // namespace norvane::bench
