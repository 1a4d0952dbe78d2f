#include "testkit/time_scale.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace norvane::testkit {
namespace {

double Measured() {
    // /proc/loadavg: "1.05 0.70 0.50 3/812 12345": the one-minute average and
    // the tasks runnable now, which sees a load that has only just begun.
    std::ifstream in("/proc/loadavg");
    double minute = 0, five = 0, fifteen = 0;
    std::string tasks;
    if (!(in >> minute >> five >> fifteen >> tasks)) return 1;
    const double runnable = std::atof(tasks.c_str()) - 1;  // this process is one of them
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::max(minute, runnable) / std::max(cores, 1);
}

}  // namespace

double TimeScale() {
    static const double scale = [] {
        if (const char* given = std::getenv("NORVANE_TIME_SCALE")) {
            char* end = nullptr;
            const double value = std::strtod(given, &end);
            if (end != given && *end == '\0' && value >= 1 && value <= 100) return value;
        }
        return std::clamp(Measured(), 1.0, 8.0);
    }();
    return scale;
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds timeout) {
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(timeout.count()) * TimeScale()));
}

}  // namespace norvane::testkit
