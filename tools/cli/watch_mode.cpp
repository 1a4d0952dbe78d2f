// Every event line as it arrives, until interrupted; when the link ends, it
// is connected again as soon as the plug-in listens.
#include <algorithm>
#include <chrono>
#include <thread>

#include "cli/exchange.h"
#include "cli/interrupt.h"
#include "cli/modes.h"

namespace norvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Between tries while the link is down: a restarted voice client is seen
// within this, and a plug-in that refuses (another Commander came meanwhile)
// is asked, and writes its log line, only every few seconds.
constexpr auto kListenRetry = std::chrono::seconds(1);
constexpr auto kRefusedRetry = std::chrono::seconds(5);
constexpr auto kStep = std::chrono::milliseconds(100);

bool Shown(const Options& options, const std::string& line) {
    const std::vector<std::string>& only = options.watchKeywords;
    return only.empty() || std::find(only.begin(), only.end(), LineKeyword(line)) != only.end();
}

}  // namespace

int RunWatch(std::unique_ptr<LinkSession>& link, Screen& screen, const Options& options, const Trace& trace) {
    const auto start = Clock::now();
    const auto limit = std::chrono::duration<double>(options.durationSeconds);
    const auto over = [&] { return Interrupted() || (options.durationSeconds > 0 && Clock::now() - start >= limit); };
    CatchInterrupt();
    if (!screen.style().raw) screen.Note("connected: " + ShowReceived(link->Identity(), LineKind::Answer, "", Style{}));
    std::string watched = "watching events on port " + options.port.value_or("");
    for (std::size_t i = 0; i < options.watchKeywords.size(); ++i) {
        watched += (i == 0 ? " (only " : ", ") + options.watchKeywords[i];
    }
    screen.Note(watched + (options.watchKeywords.empty() ? "" : ")") + "; Ctrl-C ends");
    bool up = true;
    auto nextTry = Clock::now();
    while (!over()) {
        if (up) {
            // Short waits: an interrupt is seen between them.
            if (const std::optional<std::string> line = link->NextLine(100)) {
                if (Shown(options, *line)) screen.Received(*line, LineKind::Event);
            } else if (link->Ended()) {
                screen.Note(LinkEndText(*link) + "; waiting for the link to come back");
                up = false;
                nextTry = Clock::now() + kListenRetry;
            }
            continue;
        }
        if (Clock::now() < nextTry) {
            std::this_thread::sleep_for(kStep);
            continue;
        }
        // One try a time: a refusal is not repeated at once here.
        link = std::make_unique<LinkSession>();
        const ConnectOutcome outcome = link->Connect(*options.port, kConnectTimeoutMs, trace);
        if (outcome == ConnectOutcome::Connected) {
            screen.Note("connected again: " + ShowReceived(link->Identity(), LineKind::Answer, "", Style{}));
            up = true;
        } else {
            nextTry = Clock::now() + (outcome == ConnectOutcome::Refused ? kRefusedRetry : kListenRetry);
        }
    }
    return up ? kAnswered : kNoLink;
}

}  // namespace norvane::cli
