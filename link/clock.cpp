#include "link/clock.h"

#include <atomic>
#include <limits>

namespace norvane {
namespace {
SteadyTime SystemSteadyNow() { return std::chrono::steady_clock::now(); }

std::atomic<SteadyClockFunction> steadyHook{&SystemSteadyNow};
}  // namespace

SteadyTime SteadyNow() { return steadyHook.load(std::memory_order_acquire)(); }

SteadyClockFunction SetSteadyClock(SteadyClockFunction now) { return steadyHook.exchange(now); }

int MsUntil(SteadyTime deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyNow()).count();
    if (left <= 0) return 0;
    return left < std::numeric_limits<int>::max() ? static_cast<int>(left) : std::numeric_limits<int>::max();
}

}  // namespace norvane
