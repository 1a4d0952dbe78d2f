// Idle wake-ups of the simulator's threads (the plug-in's and its own), the
// time from ts3plugin_init to a listening port, and how much longer than its
// mandated 5000 ms wait ts3plugin_shutdown takes.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "bench.h"
#include "testkit/ports.h"

namespace norvane::bench {
namespace {

constexpr auto kIdlePeriod = Ms(10000);
constexpr int kLifecycleRuns = 3;

// Voluntary context switches of every thread of a process: each is one time a
// thread went to sleep, so their growth counts the wake-ups in between.
std::map<std::string, long> VoluntarySwitches(pid_t pid) {
    std::map<std::string, long> switches;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return switches;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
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
    if (fd >= 0) ::close(fd);
    sim.CloseInput();
    sim.WaitExit(Ms(30000));
    return wakeUps;
}

long long TimingValue(testkit::SimProcess& sim, const std::string& what) {
    const auto line = sim.WaitForLine("SIM: timing " + what + " ", Ms(30000));
    if (!line) return -1;
    return std::stoll(line->substr(line->rfind(' ') + 1));
}

struct Lifecycle {
    double listeningMs = -1;
    double shutdownBeyondMs = -1;
};

// Connects in a tight loop from before the simulator starts, so the first
// accepted connection tells when the port began to listen.
Lifecycle MeasureLifecycle(bool keepCommander) {
    testkit::SimOptions options;
    options.arguments = {"--timing"};
    options.fixedPort = testkit::FreeLoopbackPort();
    options.waitForListener = false;
    testkit::SimProcess sim(options);
    std::atomic<bool> give_up{false};
    auto listening = std::async(std::launch::async, [&] {
        while (!give_up.load()) {
            const int fd = ConnectLoopback(options.fixedPort);
            if (fd >= 0) return std::make_pair(Clock::now(), fd);
        }
        return std::make_pair(Clock::time_point{}, -1);
    });
    if (!sim.Start()) {
        give_up = true;
        throw std::runtime_error("simulator: " + sim.Error());
    }
    if (listening.wait_for(std::chrono::seconds(15)) != std::future_status::ready) give_up = true;
    const auto [listenedAt, fd] = listening.get();
    Lifecycle result;
    const long long initCalled = TimingValue(sim, "init_called_ns");
    if (fd >= 0 && initCalled > 0) {
        const long long listened =
            std::chrono::duration_cast<std::chrono::nanoseconds>(listenedAt.time_since_epoch()).count();
        result.listeningMs = static_cast<double>(listened - initCalled) / 1e6;
    }
    if (fd >= 0 && !keepCommander) ::close(fd);
    std::this_thread::sleep_for(Ms(300));
    sim.CloseInput();
    const long long took = TimingValue(sim, "shutdown_took_us");
    if (took >= 0) result.shutdownBeyondMs = static_cast<double>(took) / 1000.0 - 5000.0;
    sim.WaitExit(Ms(30000));
    if (fd >= 0 && keepCommander) ::close(fd);
    return result;
}
}  // namespace

std::vector<Figure> MeasureIdleAndLifecycle() {
    auto idle = std::async(std::launch::async, IdleWakeUps, false);
    auto idleCommander = std::async(std::launch::async, IdleWakeUps, true);
    std::vector<std::future<Lifecycle>> runs;
    for (int i = 0; i < 2 * kLifecycleRuns; ++i) runs.push_back(std::async(std::launch::async, MeasureLifecycle, i % 2 == 0));
    std::vector<double> listening, beyond;
    for (auto& run : runs) {
        const Lifecycle l = run.get();
        if (l.listeningMs >= 0) listening.push_back(l.listeningMs);
        if (l.shutdownBeyondMs > -5000) beyond.push_back(l.shutdownBeyondMs);
    }
    const long idleWakeUps = idle.get(), commanderWakeUps = idleCommander.get();
    const double worstBeyond = beyond.empty() ? -1 : Percentile(beyond, 100);
    return {
        {"Idle wake-ups in 10 s, no Commander", std::to_string(idleWakeUps), "", "", "<= 1 (the pass)",
         idleWakeUps <= 1},
        {"Idle wake-ups in 10 s, Commander connected", std::to_string(commanderWakeUps), "", "", "<= 1 (the pass)",
         commanderWakeUps <= 1},
        {"ts3plugin_init to listening (ms), median of " + std::to_string(listening.size()),
         listening.empty() ? "not measured" : Fixed(Median(listening), 2), "", "", "", !listening.empty()},
        {"Shutdown beyond the 5000 ms wait (ms), worst of " + std::to_string(beyond.size()),
         beyond.empty() ? "not measured" : Fixed(worstBeyond, 1), "", "", "< 50",
         !beyond.empty() && worstBeyond < 50},
    };
}

}  // namespace norvane::bench
