/*
 * Sorts a private copy of the samples and reads the figures from it; without samples they stay
 * zero.
 */
#include "cli/latency_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace norvane::cli {
namespace {

// Needs a sorted, non-empty vector. With 5 samples and a share of 0.5, 2.5 rounds up to rank 3,
// which is index 2. The max keeps the index from wrapping below zero.
double NearestRank(const std::vector<double>& sorted, double share) {
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

LatencyFigures Summarise(std::vector<double> samplesMs) {
    LatencyFigures figures;
    figures.count = samplesMs.size();
    if (samplesMs.empty()) return figures;
    std::sort(samplesMs.begin(), samplesMs.end());
    figures.minMs = samplesMs.front();
    figures.medianMs = NearestRank(samplesMs, 0.5);
    figures.p99Ms = NearestRank(samplesMs, 0.99);
    figures.maxMs = samplesMs.back();
    return figures;
}

std::string FormatFigures(const LatencyFigures& f) {
    char text[160];
    std::snprintf(text, sizeof text, "pings %zu  min %.3f ms  median %.3f ms  p99 %.3f ms  max %.3f ms", f.count,
                  f.minMs, f.medianMs, f.p99Ms, f.maxMs);
    return text;
}

}  // namespace norvane::cli
