// The interactive prompt on libedit's readline interface: its callback
// interface lets event lines be printed above the line being typed, which is
// then redrawn as it was.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <editline/readline.h>

#include "cli/completion.h"
#include "cli/exchange.h"
#include "cli/history_file.h"
#include "cli/interrupt.h"
#include "cli/modes.h"
#include "cli/typed_line.h"

namespace norvane::cli {
namespace {

constexpr std::size_t kHistoryLength = 1000;
// Back to the start of the prompt's line and clear it.
constexpr const char* kClearLine = "\r\033[K";

// The callbacks the line editor calls know the session through these.
LinkSession* session = nullptr;
Screen* screenOf = nullptr;
HistoryFile* historyOf = nullptr;
std::vector<std::string> expectedAnswers;
std::string lastRemembered;
bool done = false;
bool prompting = false;
bool accepted = false;  // a line was taken; the handler is installed anew
std::size_t completionStart = 0;

void Remember(const std::string& text) {
    if (text == lastRemembered) return;
    lastRemembered = text;
    add_history(text.c_str());  // recalled in this run in any case
    // The whole typed line decides, also one refused for an unclosed quote.
    if (!CarriesPassword(text)) historyOf->Append(text);
}

void OnLine(char* typed) {
    // The editor's buffer still holds the accepted line until the handler is
    // installed anew for the next one (which draws the next prompt): notes
    // written meanwhile must not redraw.
    prompting = false;
    accepted = true;
    if (typed == nullptr) {  // end of input (Ctrl-D)
        std::fputc('\n', stdout);
        done = true;
        return;
    }
    const std::string text = typed;
    std::free(typed);
    if (text.find_first_not_of(" \t") != std::string::npos) Remember(text);
    const TypedLine line = SplitTyped(text);
    if (!line.error.empty()) {
        screenOf->Note(line.error + "; not sent");
        return;
    }
    if (line.words.empty()) return;
    if (line.words.size() == 1 && (line.words[0] == "quit" || line.words[0] == "exit")) {
        done = true;
        return;
    }
    if (line.words.front() == "help") {
        screenOf->Print(HelpText(line.words.size() > 1 ? line.words[1] : std::string()));
        return;
    }
    if (!IsKnownKeyword(line.words.front())) {
        screenOf->Note(line.words.front() + " is no command of the plug-in: it will ignore the line");
    }
    expectedAnswers = AnswerKeywords(line.words.front());
    session->Send(WireLine(line.words));
}

char* NextCandidate(const char*, int state) {
    static std::vector<std::string> candidates;
    static std::size_t next = 0;
    if (state == 0) {
        candidates =
            CompletionCandidates(std::string(rl_line_buffer, static_cast<std::size_t>(rl_point)), completionStart);
        next = 0;
    }
    return next < candidates.size() ? strdup(candidates[next++].c_str()) : nullptr;
}

char** Complete(const char* text, int start, int) {
    rl_attempted_completion_over = 1;  // no file names
    completionStart = static_cast<std::size_t>(start);
    // A key is completed up to its "=", where the value follows at once.
    const std::string word = text;
    rl_completion_append_character = start == 0 || word.find('=') != std::string::npos ? ' ' : '\0';
    return rl_completion_matches(text, NextCandidate);
}

void Redraw() {
    rl_on_new_line();
    rl_forced_update_display();
}

void WriteAbovePrompt(const std::string& text, bool toError) {
    if (prompting) {
        std::fputs(kClearLine, stdout);
        std::fflush(stdout);
    }
    std::FILE* out = toError ? stderr : stdout;
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
    if (prompting) Redraw();
}

LineKind KindOf(const std::string& line) {
    for (const std::string& answer : expectedAnswers) {
        if (LineKeyword(line) == answer) return LineKind::Answer;
    }
    return LineKind::Event;
}

}  // namespace

int RunInteractive(LinkSession& link, Screen& screen, const Options& options) {
    session = &link;
    screenOf = &screen;
    HistoryFile history(DefaultHistoryPath(), [&screen](const std::string& text) { screen.Note(text); });
    historyOf = &history;
    screen.SetWriter(WriteAbovePrompt);
    if (!screen.style().raw)
        screen.Print("connected to 127.0.0.1:" + options.port.value_or("") + "  " +
                     ShowReceived(link.Identity(), LineKind::Answer, "", screen.style()));
    screen.Print("Tab completes keywords, keys and values; help lists the commands; Ctrl-D ends.");

    rl_readline_name = "norvane_cli";
    rl_catch_signals = 0;
    rl_basic_word_break_characters = " \t";
    rl_completer_word_break_characters = const_cast<char*>(" \t");
    rl_attempted_completion_function = Complete;
    using_history();
    stifle_history(static_cast<int>(kHistoryLength));
    for (const std::string& line : history.Load()) {
        add_history(line.c_str());
        lastRemembered = line;
    }
    CatchInterrupt();

    const std::string prompt = "norvane:" + options.port.value_or("") + "> ";
    rl_callback_handler_install(prompt.c_str(), OnLine);
    prompting = true;
    int status = kAnswered;
    while (!done) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {static_cast<int>(link.Socket()), POLLIN, 0}};
        ::poll(watched, 2, 100);
        if (Interrupted()) {  // Ctrl-C drops the line being typed
            ClearInterrupt();
            rl_replace_line("", 0);
            std::fputs("^C\n", stdout);
            Redraw();
        }
        if ((watched[0].revents & (POLLIN | POLLHUP)) != 0) rl_callback_read_char();
        if (accepted && !done) {
            // libedit leaves the terminal as it is for a whole line after it
            // took one: installed anew, it takes keys one by one again.
            accepted = false;
            rl_callback_handler_remove();
            rl_callback_handler_install(prompt.c_str(), OnLine);
            prompting = true;
        }
        while (const std::optional<std::string> line = link.NextLine(0)) screen.Received(*line, KindOf(*line));
        if (link.Ended()) {
            screen.Note(LinkEndText(link));
            status = kNoLink;
            break;
        }
    }
    // The prompt and a half-typed line go, so that the shell's prompt that
    // follows stands on a line of its own.
    if (prompting) std::fputs(kClearLine, stdout);
    std::fflush(stdout);
    prompting = false;
    rl_callback_handler_remove();
    history.Trim(kHistoryLength);
    screen.SetWriter(nullptr);
    return status;
}

}  // namespace norvane::cli
