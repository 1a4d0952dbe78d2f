// PINGs one after the other; once a second the round trips of that second.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exchange.h"
#include "cli/interrupt.h"
#include "cli/latency_figures.h"
#include "cli/modes.h"

namespace norvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Keeps one PING under way at a time. Samples go into a window that is emptied each time it is
// printed and into a list for the total, which is printed after Ctrl-C or the duration but not
// after a lost link or a missing PONG.
int RunLatency(LinkSession& link, Screen& screen, const Options& options) {
    CatchInterrupt();
    if (!screen.style().raw) screen.Note("connected: " + ShowReceived(link.Identity(), LineKind::Answer, "", Style{}));
    screen.Note("timing PING round trips on port " + options.port.value_or("") + "; Ctrl-C ends");
    const Clock::time_point start = Clock::now();
    const auto limit = std::chrono::duration<double>(options.durationSeconds);
    Clock::time_point windowStart = start;
    std::vector<double> window, all;
    int second = 0;
    for (unsigned long sequence = 1; !Interrupted(); ++sequence) {
        const Clock::time_point now = Clock::now();
        // Checked between PINGs, so the run can outlast the duration by the wait for one answer.
        if (options.durationSeconds > 0 && now - start >= limit) break;
        if (now - windowStart >= std::chrono::seconds(1)) {
            char label[16];
            std::snprintf(label, sizeof label, "%4d s  ", ++second);
            screen.Print(label + FormatFigures(Summarise(window)));
            window.clear();
            // Steps by a full second instead of restarting at now, so lateness does not add up: a
            // check at 1.003 s starts the next window at 1.000 s.
            windowStart += std::chrono::seconds(1);
        }
        const std::string token = "t" + std::to_string(sequence);
        const Clock::time_point sent = Clock::now();
        if (!link.Send("PING " + token + "\r")) {
            screen.Note(LinkEndText(link));
            return kNoLink;
        }
        // The echo is "PONG <token>\r" and one more carriage return.
        const std::string expected = "PONG " + token + "\r";
        const Clock::time_point deadline = sent + std::chrono::milliseconds(options.waitMs);
        bool answered = false;
        while (!answered && !Interrupted()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            // Waits in slices of at most 100 ms so that Ctrl-C is noticed during a long wait.
            const std::optional<std::string> line = link.NextLine(static_cast<int>(std::min<long long>(left, 100)));
            // The whole line has to match, token included, so events, the extra carriage return
            // and a late PONG for an earlier token are passed over without ending the wait.
            if (line && *line == expected) {
                answered = true;
            } else if (!line && link.Ended()) {
                screen.Note(LinkEndText(link));
                return kNoLink;
            }
        }
        if (Interrupted()) break;
        if (!answered) {
            screen.Note("no PONG within " + std::to_string(options.waitMs) + " ms");
            return kNotAnswered;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        window.push_back(ms);
        all.push_back(ms);
    }
    screen.Print("total   " + FormatFigures(Summarise(all)));
    // Interrupting before the first PONG has been counted gives kNotAnswered.
    return all.empty() ? kNotAnswered : kAnswered;
}

}  // namespace norvane::cli
