/*
 * Fires plug-in callbacks from several host threads at once and measures how long each call holds
 * its caller. Both entry points look up the exported callback, then give a prepare step and a fire
 * step to one shared runner, which times only the fire step. Each thread writes to its own result
 * slot and the slots are merged after the joins, so the measurements need no lock.
 */
#include "burst.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "event_thread.h"
#include "output.h"
#include "plugin.h"
#include "world.h"

namespace sim {

namespace {
using Clock = std::chrono::steady_clock;

constexpr unsigned kMaxThreads = 64;
constexpr unsigned kMaxEvents = 10000000;
constexpr auto kSlowCallback = std::chrono::milliseconds(10);

struct ThreadResult {
    Clock::duration longest{};
    unsigned slow = 0;    // callbacks over kSlowCallback
    unsigned asleep = 0;  // of them, those that slept (not only waited for a core)
};

// Times the thread went to sleep of its own accord so far (a wait on a lock,
// a socket or a condition); being preempted does not count.
long SleepsSoFar() {
#if defined(__linux__)
    // The count covers the calling thread alone, so it has to be read on the thread being timed.
    rusage usage{};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
#else
    // Both readings around a callback are then equal, so asleep stays 0 here.
    return 0;
#endif
}

// Runs prepare(k, i) and then the timed fire(k, i) count times on each of
// `threads` host threads of their own, all at once, and waits for them; false
// when the threads could not be started.
template <class Prepare, class Fire>
bool run_on_host_threads(unsigned threads, unsigned count, bool quiet, Prepare prepare, Fire fire, ThreadResult* all,
                         Clock::duration* elapsed) {
    // Sized before the first thread starts and not resized, so the references the threads hold
    // into it stay valid.
    std::vector<ThreadResult> results(threads);
    auto run = [&](unsigned k) {
        set_thread_quiet(quiet);
        ThreadResult& result = results[k];
        for (unsigned i = 0; i < count; ++i) {
            prepare(k, i);
            const long sleeps = SleepsSoFar();
            const auto start = Clock::now();
            fire(k, i);
            const auto took = Clock::now() - start;
            const long sleepsNow = SleepsSoFar();
            result.longest = std::max(result.longest, took);
            if (took > kSlowCallback) {
                ++result.slow;
                // A 12 ms callback that moves the count from 5 to 6 slept; one that leaves it at 5
                // only waited for a core or kept computing.
                if (sleepsNow != sleeps) ++result.asleep;
            }
        }
    };
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    bool started = true;
    try {
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(run, k);
    } catch (const std::system_error&) {
        started = false;
    }
    // Threads that did start are joined even after a failed start: they use locals of this
    // function, and destroying a joinable std::thread ends the process.
    for (std::thread& t : pool) t.join();
    *elapsed = Clock::now() - start;
    for (const ThreadResult& r : results) {
        all->longest = std::max(all->longest, r.longest);
        all->slow += r.slow;
        all->asleep += r.asleep;
    }
    return started;
}

long long Microseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }
}  // namespace

std::string run_talk_burst(uint64 sch, unsigned threads, unsigned count, anyID first) {
    if (threads == 0 || threads > kMaxThreads) return "threads must be 1 to " + std::to_string(kMaxThreads);
    if (count > kMaxEvents) return "count must be at most " + std::to_string(kMaxEvents);
    // With 64 threads the highest first that passes is 65407 (65407 + 128 = 65535), and the last
    // id used is then 65407 + 126 + 1 = 65534.
    if (static_cast<unsigned>(first) + 2 * threads > 65535) return "client ids past 65535";
    const auto callback = gate().on_talk_status;
    if (!callback) return "ts3plugin_onTalkStatusChangeEvent not exported by the plug-in";
    events().wait_idle();

    // Each thread has two ids to itself, so no two threads touch the same client: with first 10,
    // thread 1 alternates between 12 and 13.
    auto client = [first](unsigned k, unsigned i) { return static_cast<anyID>(first + 2 * k + i % 2); };
    // Runs 1, 1, 0, 0 while the client alternates, so events 0 and 1 start the thread's two
    // clients talking and events 2 and 3 stop them.
    auto status = [](unsigned i) { return i % 4 < 2 ? 1 : 0; };
    ThreadResult all;
    Clock::duration elapsed{};
    const bool started = run_on_host_threads(
        threads, count, true, [&](unsigned k, unsigned i) { set_talking(client(k, i), status(i)); },
        [&](unsigned k, unsigned i) { callback(sch, status(i), 0, client(k, i)); }, &all, &elapsed);
    if (!started) return "could not start the host threads";
    sim_line("talk_burst " + std::to_string(threads) + "x" + std::to_string(count) + " events in " +
             std::to_string(Microseconds(elapsed)) + " us; longest callback " +
             std::to_string(Microseconds(all.longest)) + " us; over 10 ms: " + std::to_string(all.slow) +
             " (asleep: " + std::to_string(all.asleep) + ")");
    return "";
}

void run_connect_status_burst(uint64 sch, unsigned threads, unsigned count, int status, unsigned int error) {
    threads = std::min(threads, kMaxThreads);
    {
        // The lock ends with this block, before any callback runs, so a callback that needs the
        // world's mutex is not held up by this thread.
        World& w = world();
        WorldLock lock(w.mutex);
        Handler& h = w.handlers[sch];
        h.id = sch;
        w.set_status(h, status);
    }
    const auto callback = gate().on_connect_status;
    if (!callback) {
        sim_line("event onConnectStatusChangeEvent not exported by the plug-in");
        return;
    }
    ThreadResult all;
    Clock::duration elapsed{};
    run_on_host_threads(
        threads, count, false, [](unsigned, unsigned) {}, [&](unsigned, unsigned) { callback(sch, status, error); },
        &all, &elapsed);
    sim_line("burst " + std::to_string(threads) + "x" + std::to_string(count) + " longest " +
             std::to_string(Microseconds(all.longest)) + " us");
}

}  // namespace sim
