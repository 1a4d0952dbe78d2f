// The wall clock and sleeping, one seam for every layer, so tests can run a
// supervision pass or a wait without waiting. Deadlines use the link's steady
// clock (link/clock.h) instead.
#pragma once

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
}  // namespace norvane
