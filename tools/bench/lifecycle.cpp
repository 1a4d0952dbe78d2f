// Idle wake-ups of the simulator's threads (the plug-in's and its own), the
// time from ts3plugin_init to a listening port, and how much longer than its
// mandated 5000 ms wait ts3plugin_shutdown takes, with and without a
// Commander, and where that wait starts. Each is measured alone.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "bench.h"
#include "testkit/ports.h"

namespace norvane::bench {
namespace {

// Length of the window between WakeUps' two snapshots. The report's row names and its limit of one
// wake-up are written for 10 s, so they have to change together with this value.
constexpr auto kIdlePeriod = Ms(10000);

// Voluntary context switches of every thread of a process: each is one time a
// thread went to sleep, so their growth counts the wake-ups in between.
std::map<std::string, long> VoluntarySwitches(pid_t pid) {
    // Keyed by thread id as text, the directory name under task. The values are totals since each
    // thread began, so only the difference of two snapshots means anything.
    std::map<std::string, long> switches;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return switches;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // A thread that ends after readdir listed it leaves a stream that fails to open; the loop
        // below then reads nothing and the thread is left out.
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line, which contains
            // the same text. The label is 24 characters long, and stol skips the blank space
            // before the number.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches[entry->d_name] = std::stol(line.substr(24));
        }
    }
    ::closedir(dir);
    return switches;
}

long WakeUps(pid_t pid) {
    const auto before = VoluntarySwitches(pid);
    std::this_thread::sleep_for(kIdlePeriod);
    const auto after = VoluntarySwitches(pid);
    long total = 0;
    // A thread born within the window counts from zero, and one that ended within it drops out.
    // With before {101: 7, 102: 3} and after {101: 8, 103: 2}, the total is 1 + 2 = 3.
    for (const auto& [tid, count] : after) {
        const auto it = before.find(tid);
        total += count - (it == before.end() ? 0 : it->second);
    }
    return total;
}

long IdleWakeUps(bool withCommander) {
    testkit::SimProcess sim;
    if (!sim.Start()) throw std::runtime_error("simulator: " + sim.Error());
    const int fd = withCommander ? ConnectCommander(sim.Port()) : -1;
    if (withCommander && fd < 0) throw std::runtime_error("idle: no Commander");
    std::this_thread::sleep_for(Ms(500));  // let the greeting and start-up settle
    const long wakeUps = WakeUps(sim.Pid());
    // The count is already taken, so the wake-ups caused by this close and by the shutdown stay
    // out of it.
    if (fd >= 0) ::close(fd);
    sim.CloseInput();
    sim.WaitExit(Ms(30000));
    return wakeUps;
}

long long TimingValue(testkit::SimProcess& sim, const std::string& what) {
    const auto line = sim.WaitForLine("SIM: timing " + what + " ", Ms(30000));
    if (!line) return -1;
    // The number is whatever follows the last space: a line ending in "shutdown_took_us 5012300"
    // gives 5012300.
    return std::stoll(line->substr(line->rfind(' ') + 1));
}

// Brings a time point to the unit of the simulator's *_ns lines. Subtracting one from the other
// holds only while both processes read the same clock.
long long SteadyNs(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A field left at -1 was not measured, and MeasureIdleAndLifecycle leaves it out of its samples.
// goodbyeMs stays so in every run without a Commander.
struct Lifecycle {
    double listeningMs = -1;
    double shutdownMs = -1;  // ts3plugin_shutdown's whole time
    double goodbyeMs = -1;   // from its call to the Commander's receipt of the goodbye
};

// Connects in a loop from before the simulator starts, so the first accepted
// connection tells when the port began to listen (to a few tens of
// microseconds). With a Commander, that connection stays and reads until the
// goodbye, then closes as a Commander does; without, it closes at once.
Lifecycle MeasureLifecycle(bool withCommander) {
    testkit::SimOptions options;
    options.arguments = {"--timing"};
    options.fixedPort = testkit::FreeLoopbackPort();
    options.waitForListener = false;
    testkit::SimProcess sim(options);
    std::atomic<bool> giveUp{false};
    // Needs no atomic: the connecting thread writes it before it stores connected, and this
    // function reads it only after the join.
    Clock::time_point listenedAt{};
    std::atomic<int> connected{-1};
    std::thread connecting([&] {
        while (!giveUp.load()) {
            const int attempt = ConnectLoopback(options.fixedPort);
            if (attempt >= 0) {
                listenedAt = Clock::now();
                connected = attempt;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    const bool started = sim.Start();
    // Waits at most 1500 x 10 ms = 15 s for the first connection, and not at all when the start
    // failed.
    for (int i = 0; i < 1500 && started && connected.load() < 0; ++i) std::this_thread::sleep_for(Ms(10));
    giveUp = true;
    // Joined before connected is read, so a connection made just as the wait ran out is still seen
    // and closed. The throw below also needs the join, since destroying a joinable thread ends the
    // program.
    connecting.join();
    const int fd = connected.load();
    if (!started) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("simulator: " + sim.Error());
    }
    Lifecycle result;
    const long long initCalled = TimingValue(sim, "init_called_ns");
    if (fd >= 0 && initCalled > 0) result.listeningMs = static_cast<double>(SteadyNs(listenedAt) - initCalled) / 1e6;
    // The zero time point means that no goodbye was seen.
    Clock::time_point goodbyeAt{};
    std::thread commander;
    if (fd >= 0 && withCommander) {
        commander = std::thread([&] {
            const std::string goodbye = "QUIT errorID=0 \r";
            // Kept across reads because TCP may split the goodbye, say "QUIT err" and then "orID=0
            // \r".
            std::string seen;
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // The peer closed or the read failed before the goodbye; goodbyeAt stays zero and
                // goodbyeMs stays -1.
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
                if (seen.find(goodbye) != std::string::npos) {
                    goodbyeAt = Clock::now();
                    break;
                }
            }
            ::close(fd);
        });
    } else if (fd >= 0) {
        ::close(fd);
    }
    std::this_thread::sleep_for(Ms(300));
    sim.CloseInput();
    const long long called = TimingValue(sim, "shutdown_called_ns");
    const long long took = TimingValue(sim, "shutdown_took_us");
    if (took >= 0) result.shutdownMs = static_cast<double>(took) / 1000.0;
    sim.WaitExit(Ms(30000));
    // goodbyeAt may be read only after this join. The simulator's exit closes its end of the
    // connection, which ends a recv still waiting for a goodbye.
    if (commander.joinable()) commander.join();
    if (called > 0 && goodbyeAt != Clock::time_point{}) {
        result.goodbyeMs = static_cast<double>(SteadyNs(goodbyeAt) - called) / 1e6;
    }
    return result;
}
}  // namespace

std::vector<Figure> MeasureIdleAndLifecycle(int runs) {
    const long idleWakeUps = IdleWakeUps(false);
    const long commanderWakeUps = IdleWakeUps(true);
    std::vector<double> listening, beyondAlone, beyondCommander, goodbye;
    for (int i = 0; i < runs; ++i) {
        // Both kinds of run feed listening, so three runs give it up to six values but each
        // shutdown list at most three. That is why its row prints its own count.
        for (const bool withCommander : {false, true}) {
            const Lifecycle l = MeasureLifecycle(withCommander);
            if (l.listeningMs >= 0) listening.push_back(l.listeningMs);
            // A shutdown of 5012.3 ms is kept as 12.3.
            if (l.shutdownMs >= 0) (withCommander ? beyondCommander : beyondAlone).push_back(l.shutdownMs - 5000.0);
            if (l.goodbyeMs >= 0) goodbye.push_back(l.goodbyeMs);
        }
    }
    auto worstBelow = [](const std::vector<double>& values, double bound) {
        // Without samples the goal counts as missed, and the emptiness test comes first so that
        // Percentile never gets an empty list. The 100th percentile is the worst run.
        return !values.empty() && Percentile(values, 100) < bound;
    };
    const std::string each = std::to_string(runs) + (runs == 1 ? " run" : " runs");
    const std::string wait =
        "ts3plugin_shutdown's whole time less 5000 ms, " + each +
        "; its five-second wait starts at the goodbye, after the link has stopped taking commands and every "
        "connection has been stopped, and covers the joins of the threads";
    return {
        {"Idle wake-ups in 10 s, no Commander", std::to_string(idleWakeUps), "", "", "<= 1 (the pass)",
         idleWakeUps <= 1, "voluntary context switches of every simulator thread (plug-in's and own) over 10 s"},
        {"Idle wake-ups in 10 s, Commander connected", std::to_string(commanderWakeUps), "", "", "<= 1 (the pass)",
         commanderWakeUps <= 1, "as above, with a Commander connected and silent"},
        {"ts3plugin_init to listening (ms)", Spread(listening, 2), "", "", "", !listening.empty(),
         "from the simulator's clock right before ts3plugin_init to the first connection of a connect loop, " +
             std::to_string(listening.size()) + " runs"},
        {"Shutdown, no Commander: beyond the 5000 ms wait (ms)", Spread(beyondAlone, 1), "", "", "worst < 50",
         worstBelow(beyondAlone, 50), wait},
        {"Shutdown, Commander connected: beyond the 5000 ms wait (ms)", Spread(beyondCommander, 1), "", "",
         "worst < 50", worstBelow(beyondCommander, 50), wait + "; the Commander closes when the goodbye arrives"},
        {"Shutdown, Commander connected: call to goodbye (ms)", Spread(goodbye, 2), "", "", "", !goodbye.empty(),
         "from the call of ts3plugin_shutdown to the Commander's receipt of \"QUIT errorID=0 \\r\": where the "
         "five-second wait starts, so the shutdown takes this plus 5000 ms"},
    };
}

}  // namespace norvane::bench
