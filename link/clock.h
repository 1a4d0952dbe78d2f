// The one seam for time and sleeping, so tests can run passes and waits
// without waiting.
#pragma once

#include <chrono>
#include <cstdint>

// Whole seconds since 1970-01-01 00:00 UTC.
std::uint64_t GetTimestamp();

namespace norvane {
void SleepMilliseconds(unsigned milliseconds);

struct ClockHooks {
    std::uint64_t (*now)();
    void (*sleep)(unsigned milliseconds);
};
// Replaces the clock; the previous hooks are returned so they can be restored.
ClockHooks SetClockHooks(ClockHooks hooks);

// Steady time, for every deadline: the newcomer's trial, lingering refused
// connections, the output stall, the waits of shutdown. A system wait bounded
// by a deadline lasts the milliseconds the steady clock says are left, so a
// replaced clock moves deadlines, not the waits already begun.
using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyClockFunction = SteadyTime (*)();
SteadyTime SteadyNow();
// Replaces the steady clock (the system's by default); the previous one is
// returned so it can be restored.
SteadyClockFunction SetSteadyClock(SteadyClockFunction now);
// Milliseconds left until deadline, rounded up so that a wait for them ends
// after it; 0 once it has passed.
int MsUntil(SteadyTime deadline);
}  // namespace norvane
