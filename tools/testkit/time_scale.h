// How much longer than on an idle machine a wait of the kit may take here: the
// test kit's waits for what must come (a line, an answer, a start, an exit) are
// stretched by it, so a busy machine makes a test slower, not red.
#pragma once

#include <chrono>

namespace norvane::testkit {

// At least 1: the runnable load per core this process may use, measured once,
// at most 8; NORVANE_TIME_SCALE (a number from 1 to 100) sets it instead.
double TimeScale();

// timeout times TimeScale().
std::chrono::milliseconds Scaled(std::chrono::milliseconds timeout);

}  // namespace norvane::testkit
