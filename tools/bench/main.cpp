// norvane_bench: the plug-in's figures against their limits, one table.
//   norvane_bench [--quick] [--only STEP]
//   --quick: fewer rounds, for a look, not for figures; --only: one step by its
//   name ("round trip", "event fan-out", ...), for working on one figure.
// The steps run one after the other and nothing in one overlaps another
// measurement, so no figure is taken while the bench itself loads the machine.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>

#include "bench.h"

using namespace norvane::bench;

namespace {
// Each row, and under it what the limit is and how the figure was measured.
// Values are "median (lowest..highest)" over the rounds where there are rounds.
void Print(const std::vector<Figure>& figures) {
    std::printf("%-58s %24s %24s %22s %16s %s\n", "Figure", "Plug-in", "Limit", "Ratio", "Goal", "");
    for (const Figure& f : figures) {
        std::printf("%-58s %24s %24s %22s %16s %s\n", f.name.c_str(), f.plugin.c_str(), f.limit.c_str(),
                    f.ratio.c_str(), f.goal.c_str(), f.goal.empty() ? "" : (f.met ? "met" : "MISSED"));
        if (!f.how.empty()) std::printf("    %s\n", f.how.c_str());
    }
}
}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: norvane_bench [--quick] [--only STEP]\n");
            return 2;
        }
    }
    std::vector<Figure> all;
    const std::pair<const char*, std::function<std::vector<Figure>()>> steps[] = {
        {"round trip", [&] { return MeasureRoundTrip(quick ? 2 : 5, quick ? 2 : 5, quick ? 2000 : 5000); }},
        {"event fan-out", [&] { return MeasureFanOut(quick ? 2 : 20, quick); }},
        {"stalled Commander", [&] { return MeasureStalledCommander(8, 20000); }},
        {"instructions", [] { return MeasureInstructions(); }},
        {"idle and lifecycle", [&] { return MeasureIdleAndLifecycle(quick ? 1 : 3); }},
        {"connect to greeting", [&] { return MeasureAcceptToGreeting(quick ? 200 : 2000); }},
    };
    if (only != nullptr && std::none_of(std::begin(steps), std::end(steps),
                                        [&](const auto& s) { return std::strcmp(only, s.first) == 0; })) {
        std::fprintf(stderr, "no step \"%s\"; the steps:", only);
        for (const auto& step : steps) std::fprintf(stderr, " \"%s\"", step.first);
        std::fprintf(stderr, "\n");
        return 2;
    }
    bool failed = false;
    for (const auto& [name, step] : steps) {
        if (only != nullptr && std::strcmp(only, name) != 0) continue;
        std::fprintf(stderr, "bench: %s ...\n", name);
        try {
            const std::vector<Figure> figures = step();
            all.insert(all.end(), figures.begin(), figures.end());
        } catch (const std::exception& e) {
            all.push_back({std::string(name) + ": not measured (" + e.what() + ")", "", "", "", "failed", false, ""});
            failed = true;
        }
    }
    Print(all);
    return failed ? 1 : 0;
}
