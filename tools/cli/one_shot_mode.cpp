// One command from the command line, or one per line of standard input.
#include <iostream>
#include <string>

#include "cli/completion.h"
#include "cli/exchange.h"
#include "cli/modes.h"
#include "cli/typed_line.h"

namespace norvane::cli {
namespace {

// Says why a command got no answer.
void NoteOutcome(Screen& screen, const std::string& keyword, const ExchangeResult& result, int waitMs) {
    // The order of the tests matters: an unknown keyword is ruled out first, so that an empty
    // AnswerKeywords list can be read as a known command without an answer. What remains is a
    // command that should have answered within the wait.
    if (result.answered) return;
    if (!IsKnownKeyword(keyword)) {
        screen.Note(keyword + " is no command of the plug-in: it ignores the line (keywords are upper case)");
    } else if (AnswerKeywords(keyword).empty()) {
        screen.Note("no answer: " + keyword + " answers nothing");
    } else {
        screen.Note("no answer from " + keyword + " within " + std::to_string(waitMs) + " ms");
    }
}

}  // namespace

// Several arguments are taken as the shell split them; a single argument holding a blank is split
// here by the prompt's quoting rules. So 'KEY a=1' as one argument and KEY a=1 as two give the
// same words.
int RunOneShot(LinkSession& link, Screen& screen, const Options& options) {
    std::vector<std::string> words = options.command;
    // The whole command in one argument, as typed at the prompt.
    if (words.size() == 1 && words[0].find(' ') != std::string::npos) {
        const TypedLine typed = SplitTyped(words[0]);
        if (!typed.error.empty()) {
            screen.Note(typed.error);
            return kBadUsage;
        }
        words = typed.words;
    }
    const ExchangeResult result = Exchange(link, screen, words, options.waitMs);
    // An answer that arrived counts even if the link ended right after it. Only a failed send, or
    // silence on an ended link, becomes kNoLink.
    if (!result.sent || (!result.answered && link.Ended())) {
        screen.Note(LinkEndText(link));
        return kNoLink;
    }
    NoteOutcome(screen, words.front(), result, options.waitMs);
    return result.answered ? kAnswered : kNotAnswered;
}

// The status is sticky: one refused or unanswered line makes the whole run return kNotAnswered,
// and later answers do not reset it. A lost link stops the run at once with kNoLink.
int RunPipe(LinkSession& link, Screen& screen, const Options& options) {
    int status = kAnswered;
    int number = 0;
    for (std::string line; std::getline(std::cin, line);) {
        // Counts blank and comment lines too, so the number in a note matches the line in the
        // input.
        ++number;
        // getline removes only the line feed; input with CR LF endings would otherwise carry the
        // carriage return into the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const TypedLine typed = SplitTyped(line);
        if (!typed.error.empty()) {
            screen.Note("line " + std::to_string(number) + ": " + typed.error + "; not sent");
            status = kNotAnswered;
            continue;
        }
        if (typed.words.empty() || typed.words.front()[0] == '#') continue;
        // Answered from the local table, so it neither uses the link nor changes the status.
        if (typed.words.front() == "help") {
            screen.Print(HelpText(typed.words.size() > 1 ? typed.words[1] : std::string()));
            continue;
        }
        const ExchangeResult result = Exchange(link, screen, typed.words, options.waitMs);
        if (!result.sent || (!result.answered && link.Ended())) {
            screen.Note(LinkEndText(link));
            return kNoLink;
        }
        NoteOutcome(screen, typed.words.front(), result, options.waitMs);
        if (!result.answered) status = kNotAnswered;
    }
    return status;
}

}  // namespace norvane::cli
