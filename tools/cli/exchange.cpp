/*
 * Sends one command and sorts the lines that come back into answers and events, using the answer
 * keywords of the command table. Exchange lends its waiting to ShowEvents when the command has no
 * answers, and both measure against a fixed deadline so that a stream of events does not restart
 * the wait.
 */
#include "cli/exchange.h"

#include <algorithm>
#include <chrono>

#include "cli/completion.h"
#include "cli/typed_line.h"

namespace norvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ExchangeResult Exchange(LinkSession& link, Screen& screen, const std::vector<std::string>& words, int waitMs) {
    ExchangeResult result;
    if (words.empty()) return result;
    const std::vector<std::string> answers = AnswerKeywords(words.front());
    if (!link.Send(WireLine(words))) return result;
    result.sent = true;
    if (answers.empty()) {
        // A shorter wait asked for by the caller wins: 100 stays 100, while 2000 becomes 300.
        ShowEvents(link, screen, std::min(waitMs, kNoAnswerLingerMs));
        return result;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const std::optional<std::string> line = link.NextLine(MsUntil(deadline));
        if (!line) break;
        const bool isAnswer = std::find(answers.begin(), answers.end(), LineKeyword(*line)) != answers.end();
        // The carriage return that ends PONG's echoed parameter text.
        const bool answerTail = result.answered && *line == "\r";
        screen.Received(*line, isAnswer || answerTail ? LineKind::Answer : LineKind::Event);
        if (isAnswer) {
            result.answered = true;
            // Replaces what is left of the first wait instead of adding to it. With a wait of 2000
            // ms and an answer after 40, the loop ends near 190 unless another answer moves the
            // deadline again.
            deadline = Clock::now() + std::chrono::milliseconds(kFurtherAnswerMs);
        }
    }
    return result;
}

void ShowEvents(LinkSession& link, Screen& screen, int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (const std::optional<std::string> line = link.NextLine(MsUntil(deadline))) {
        screen.Received(*line, LineKind::Event);
    }
}

std::string LinkEndText(const LinkSession& link) {
    return link.SaidGoodbye()
               ? "the plug-in said goodbye (\"QUIT errorID=0\"): the voice client is unloading it or closing"
               : "the plug-in closed the link";
}

}  // namespace norvane::cli
