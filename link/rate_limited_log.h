// Log lines of one kind at a bounded rate: the first at once, then at most one
// each interval, carrying how many like it came since the last line. What a
// stranger can make happen by the thousand a second (connections refused)
// thus cannot flood the voice client's log.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "link/clock.h"

namespace norvane {

class RateLimitedLog {
public:
    static constexpr std::size_t kKinds = 4;

    explicit RateLimitedLog(std::chrono::milliseconds interval) : interval_(interval) {}

    // One event of a kind (below kKinds) with its line: the line to write now,
    // or empty when it is held back for the next line of its kind.
    std::string Note(std::size_t kind, const std::string& line, SteadyTime now);
    // The lines of held-back events whose interval has passed (all of them
    // with flushAll), each the latest line with the count it stands for.
    std::vector<std::string> Due(SteadyTime now, bool flushAll = false);
    // When the next held-back line is due; none with none held.
    std::optional<SteadyTime> NextDue() const;

private:
    struct Kind {
        bool written = false;  // a line of this kind was written at last
        SteadyTime last;
        std::size_t held = 0;
        std::string latest;
    };
    std::string Summary(Kind& kind, SteadyTime now);

    std::chrono::milliseconds interval_;
    std::array<Kind, kKinds> kinds_{};
};

}  // namespace norvane
