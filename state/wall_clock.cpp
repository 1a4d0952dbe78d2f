/*
 * Reads the time and sleeps through two atomic function pointers, which start at the system's own
 * and can be swapped while other threads call.
 */
#include "state/wall_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace norvane {
namespace {
std::uint64_t SystemNow() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}
void SystemSleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::atomic<std::uint64_t (*)()> nowHook{&SystemNow};
std::atomic<void (*)(unsigned)> sleepHook{&SystemSleep};
}  // namespace

void SleepMilliseconds(unsigned milliseconds) { sleepHook.load()(milliseconds); }

ClockHooks SetClockHooks(ClockHooks hooks) {
    // Two separate exchanges: a caller in between can meet the new clock with the old sleep. Both
    // hooks are called unchecked, so neither may be null.
    ClockHooks previous{nowHook.exchange(hooks.now), sleepHook.exchange(hooks.sleep)};
    return previous;
}

}  // namespace norvane

std::uint64_t GetTimestamp() { return norvane::nowHook.load()(); }
