// The link's seam for steady time, so tests can move deadlines without
// waiting. The wall clock and sleeping are the shared state's
// (state/wall_clock.h).
#pragma once

#include <chrono>

namespace norvane {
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
