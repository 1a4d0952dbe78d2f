// Round-trip figures of a run of PINGs.
#pragma once

#include <string>
#include <vector>

namespace norvane::cli {

struct LatencyFigures {
    std::size_t count = 0;
    double minMs = 0, medianMs = 0, p99Ms = 0, maxMs = 0;
};

// Percentiles by nearest rank: the smallest sample with at least that share
// of the samples at or below it.
LatencyFigures Summarise(std::vector<double> samplesMs);
// "pings 1834  min 0.081 ms  median 0.102 ms  p99 0.233 ms  max 0.410 ms"
std::string FormatFigures(const LatencyFigures& figures);

}  // namespace norvane::cli
