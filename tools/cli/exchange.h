// One command and its answer, as one-shot and pipe mode send them.
#pragma once

#include <string>
#include <vector>

#include "cli/link_session.h"
#include "cli/screen.h"

namespace norvane::cli {

// After the last answer line this long is waited for more of them (one
// command may answer with several lines).
constexpr int kFurtherAnswerMs = 150;
// A command that never answers: what arrives this long is still shown.
constexpr int kNoAnswerLingerMs = 300;

struct ExchangeResult {
    bool sent = false;
    bool answered = false;
};

// Sends the command typed as words and shows the lines that come: those
// with one of its answer keywords as the answer, others as events. Waits up
// to waitMs for the first answer.
ExchangeResult Exchange(LinkSession& link, Screen& screen, const std::vector<std::string>& words, int waitMs);

// Shows every line arriving within ms as an event.
void ShowEvents(LinkSession& link, Screen& screen, int ms);

// Why the link ended, for the note the console writes then.
std::string LinkEndText(const LinkSession& link);

}  // namespace norvane::cli
