#include "link/rate_limited_log.h"

namespace norvane {

std::string RateLimitedLog::Summary(Kind& kind, SteadyTime now) {
    std::string line = kind.latest;
    if (kind.held > 1) line += " (and " + std::to_string(kind.held - 1) + " more like it since the last such line)";
    kind.held = 0;
    kind.latest.clear();
    kind.written = true;
    kind.last = now;
    return line;
}

std::string RateLimitedLog::Note(std::size_t kind, const std::string& line, SteadyTime now) {
    if (kind >= kKinds) kind = kKinds - 1;
    Kind& k = kinds_[kind];
    ++k.held;
    k.latest = line;
    if (!k.written || now - k.last >= interval_) return Summary(k, now);
    return {};
}

std::vector<std::string> RateLimitedLog::Due(SteadyTime now, bool flushAll) {
    std::vector<std::string> lines;
    for (Kind& k : kinds_) {
        if (k.held > 0 && (flushAll || now - k.last >= interval_)) lines.push_back(Summary(k, now));
    }
    return lines;
}

std::optional<SteadyTime> RateLimitedLog::NextDue() const {
    std::optional<SteadyTime> next;
    for (const Kind& k : kinds_) {
        if (k.held > 0 && (!next || k.last + interval_ < *next)) next = k.last + interval_;
    }
    return next;
}

}  // namespace norvane
