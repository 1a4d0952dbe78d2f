#include "burst.h"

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
    unsigned slow = 0;  // callbacks over kSlowCallback
};

void fire_talk_events(uint64 sch, unsigned k, unsigned count, anyID first, ThreadResult* result) {
    const auto callback = gate().on_talk_status;
    set_thread_quiet(true);
    for (unsigned i = 0; i < count; ++i) {
        const anyID clid = static_cast<anyID>(first + 2 * k + i % 2);
        const int status = i % 4 < 2 ? 1 : 0;
        {
            std::lock_guard<std::mutex> lock(world().mutex);
            if (Client* cl = world().client(clid)) cl->numbers[CLIENT_FLAG_TALKING] = status;
        }
        const auto start = Clock::now();
        callback(sch, status, 0, clid);
        const auto took = Clock::now() - start;
        result->longest = std::max(result->longest, took);
        if (took > kSlowCallback) ++result->slow;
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
    }
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    sim_line("talk_burst " + std::to_string(threads) + "x" + std::to_string(count) + " events in " +
             std::to_string(duration_cast<microseconds>(elapsed).count()) + " us; longest callback " +
             std::to_string(duration_cast<microseconds>(all.longest).count()) + " us; over 10 ms: " +
             std::to_string(all.slow));
    return "";
}

}  // namespace sim
