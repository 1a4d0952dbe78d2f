// Every event line as it arrives, until interrupted.
#include <chrono>

#include "cli/exchange.h"
#include "cli/interrupt.h"
#include "cli/modes.h"

namespace norvane::cli {

int RunWatch(LinkSession& link, Screen& screen, const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(options.durationSeconds);
    CatchInterrupt();
    // In raw mode the trace has already shown the identity line while connecting. The default
    // Style keeps colour codes out of this note on standard error.
    if (!screen.style().raw) screen.Note("connected: " + ShowReceived(link.Identity(), LineKind::Answer, "", Style{}));
    screen.Note("watching events on port " + options.port.value_or("") + "; Ctrl-C ends");
    while (!Interrupted()) {
        // A duration of 0 or less means no limit. The test runs between waits, so the watch can
        // overrun by about one wait of 100 ms.
        if (options.durationSeconds > 0 && std::chrono::steady_clock::now() - start >= limit) break;
        // Short waits: an interrupt is seen between them.
        if (const std::optional<std::string> line = link.NextLine(100)) {
            // Lines already received are shown before the end of the link is considered.
            screen.Received(*line, LineKind::Event);
        } else if (link.Ended()) {
            screen.Note(LinkEndText(link));
            return kNoLink;
        }
    }
    return kAnswered;
}

}  // namespace norvane::cli
