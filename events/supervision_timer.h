// Status lines every ten seconds and the gate ping watch.
#pragma once

#include <chrono>
#include <cstdint>

int TimerThread();

namespace norvane {
constexpr unsigned kPassPeriodMs = 10000;
constexpr std::uint64_t kPingAgeLimitSeconds = 40;
constexpr std::int32_t kPingErrorLimit = 5;

// One pass over the host's connections at the time now.
void RunSupervisionPass(std::uint64_t now);

bool StartSupervisionTimer();
void RequestSupervisionStop();
// False when the thread did not end within bound.
bool JoinSupervisionTimer(std::chrono::milliseconds bound);
}  // namespace norvane
