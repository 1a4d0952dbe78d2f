// The one seam for time and sleeping, so tests can run passes and waits
// without waiting.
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
