// What the load tests put around the plug-in: a machine whose every core is
// kept busy by other processes, and host threads that keep talk events
// flowing while a test does something else.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace norvane::e2e {

// One spinning process pinned to each core this test may use, for as long as
// the object lives and never longer than its bound (a spinner left behind by
// a crashed test ends by itself, and with its parent).
class Spinners {
public:
    explicit Spinners(std::chrono::seconds bound) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                const auto until = std::chrono::steady_clock::now() + bound;
                while (std::chrono::steady_clock::now() < until) {
                }
                ::_exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Spinners() {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    Spinners(const Spinners&) = delete;
    Spinners& operator=(const Spinners&) = delete;
    std::size_t Count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Talk events of handler sch fired by host threads, one burst after another,
// until Stop; each burst's summary line is kept.
class TalkEventFlow {
public:
    TalkEventFlow(SimProcess& sim, int sch, int threads, int perBurst, int firstClient)
        : thread_([this, &sim, sch, threads, perBurst, firstClient] {
              const std::string burst = "event talk_burst " + std::to_string(sch) + " " + std::to_string(threads) +
                                        " " + std::to_string(perBurst) + " " + std::to_string(firstClient);
              while (!stop_.load()) {
                  const std::size_t from = sim.LineCount();
                  if (!sim.Send(burst)) break;
                  const auto done = sim.WaitForLine(StartsWith("SIM: talk_burst "), Ms(120000), from);
                  if (!done) break;
                  summaries_.push_back(*done);
              }
          }) {}
    ~TalkEventFlow() { Stop(); }
    // Waits for the burst under way; returns the summaries of all bursts.
    const std::vector<std::string>& Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return summaries_;
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::string> summaries_;
    std::thread thread_;
};

// The number after "longest callback " in a burst's summary line, -1 if none.
inline long LongestCallbackUs(const std::string& summary) {
    const std::string key = "longest callback ";
    const std::size_t at = summary.find(key);
    return at == std::string::npos ? -1 : std::atol(summary.c_str() + at + key.size());
}

// The world of the talk bursts: AlphaWorld with clients 101 to 119 in Lobby.
inline std::vector<std::string> CrowdedLobbyWorld() {
    std::vector<std::string> world = AlphaWorld();
    for (int id = 101; id <= 119; ++id) {
        world.push_back("world client " + std::to_string(id) + " Uid" + std::to_string(id) + " Client" +
                        std::to_string(id) + " 12");
    }
    return world;
}

}  // namespace norvane::e2e
