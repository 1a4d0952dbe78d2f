#include "link/clock.h"

#include <atomic>
#include <limits>
#include <thread>

namespace norvane {
namespace {
std::uint64_t SystemNow() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}
void SystemSleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
SteadyTime SystemSteadyNow() { return std::chrono::steady_clock::now(); }

std::atomic<std::uint64_t (*)()> nowHook{&SystemNow};
std::atomic<void (*)(unsigned)> sleepHook{&SystemSleep};
std::atomic<SteadyClockFunction> steadyHook{&SystemSteadyNow};
}  // namespace

void SleepMilliseconds(unsigned milliseconds) { sleepHook.load()(milliseconds); }

ClockHooks SetClockHooks(ClockHooks hooks) {
    ClockHooks previous{nowHook.exchange(hooks.now), sleepHook.exchange(hooks.sleep)};
    return previous;
}

SteadyTime SteadyNow() { return steadyHook.load(std::memory_order_acquire)(); }

SteadyClockFunction SetSteadyClock(SteadyClockFunction now) { return steadyHook.exchange(now); }

int MsUntil(SteadyTime deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyNow()).count();
    if (left <= 0) return 0;
    return left < std::numeric_limits<int>::max() ? static_cast<int>(left) : std::numeric_limits<int>::max();
}

}  // namespace norvane

std::uint64_t GetTimestamp() { return norvane::nowHook.load()(); }
