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
    rusage usage{};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
#else
    return 0;
#endif
}

void fire_talk_events(uint64 sch, unsigned k, unsigned count, anyID first, ThreadResult* result) {
    const auto callback = gate().on_talk_status;
    set_thread_quiet(true);
    for (unsigned i = 0; i < count; ++i) {
        const anyID clid = static_cast<anyID>(first + 2 * k + i % 2);
        const int status = i % 4 < 2 ? 1 : 0;
        set_talking(clid, status);
        const long sleeps = SleepsSoFar();
        const auto start = Clock::now();
        callback(sch, status, 0, clid);
        const auto took = Clock::now() - start;
        const long sleepsNow = SleepsSoFar();
        result->longest = std::max(result->longest, took);
        if (took > kSlowCallback) {
            ++result->slow;
            if (sleepsNow != sleeps) ++result->asleep;
        }
    }
    set_thread_quiet(false);
}
}  // namespace

std::string run_talk_burst(uint64 sch, unsigned threads, unsigned count, anyID first) {
    if (threads == 0 || threads > kMaxThreads) return "threads must be 1 to " + std::to_string(kMaxThreads);
    if (count > kMaxEvents) return "count must be at most " + std::to_string(kMaxEvents);
    if (static_cast<unsigned>(first) + 2 * threads > 65535) return "client ids past 65535";
    if (!gate().on_talk_status) return "ts3plugin_onTalkStatusChangeEvent not exported by the plug-in";
    events().wait_idle();

    std::vector<ThreadResult> results(threads);
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    try {
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(fire_talk_events, sch, k, count, first, &results[k]);
    } catch (const std::system_error&) {
        for (std::thread& t : pool) t.join();
        return "could not start the host threads";
    }
    for (std::thread& t : pool) t.join();
    const auto elapsed = Clock::now() - start;

    ThreadResult all;
    for (const ThreadResult& r : results) {
        all.longest = std::max(all.longest, r.longest);
        all.slow += r.slow;
        all.asleep += r.asleep;
    }
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    sim_line("talk_burst " + std::to_string(threads) + "x" + std::to_string(count) + " events in " +
             std::to_string(duration_cast<microseconds>(elapsed).count()) + " us; longest callback " +
             std::to_string(duration_cast<microseconds>(all.longest).count()) + " us; over 10 ms: " +
             std::to_string(all.slow) + " (asleep: " + std::to_string(all.asleep) + ")");
    return "";
}

}  // namespace sim
