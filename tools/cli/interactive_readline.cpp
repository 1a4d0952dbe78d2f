// The interactive prompt on GNU readline: its callback interface lets event
// lines be printed above the line being typed, which is then redrawn as it was.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "cli/completion.h"
#include "cli/exchange.h"
#include "cli/interrupt.h"
#include "cli/modes.h"
#include "cli/typed_line.h"

namespace norvane::cli {
namespace {

constexpr int kHistoryLength = 1000;

// The callbacks readline calls know the session through these.
LinkSession* session = nullptr;
Screen* screenOf = nullptr;
std::vector<std::string> expectedAnswers;
bool done = false;
bool prompting = false;
std::string historyPath;
std::size_t completionStart = 0;

std::string HistoryPath() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.norvane_cli_history" : std::string();
}

// Keys whose values are passwords: a line with one is recalled in this run
// but never written to the history file.
bool CarriesPassword(const std::string& text) {
    for (const std::string& word : SplitTyped(text).words) {
        for (const char* key : {"servPass=", "chanPass=", "chanPWD="}) {
            if (word.rfind(key, 0) == 0) return true;
        }
    }
    return false;
}

void Remember(const char* line) {
    HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (last != nullptr && std::strcmp(last->line, line) == 0) return;
    add_history(line);
    if (historyPath.empty() || CarriesPassword(line)) return;
    // Readable by the user alone, as a shell keeps its history.
    const int fd = ::open(historyPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, S_IRUSR | S_IWUSR);
    if (fd < 0) return;
    ::close(fd);
    append_history(1, historyPath.c_str());
}

void OnLine(char* typed) {
    // Until this returns, readline's buffer still holds the accepted line, and
    // it draws the next prompt itself: a note written meanwhile must not redraw.
    prompting = false;
    struct Resume {
        ~Resume() { prompting = true; }
    } resume;
    if (typed == nullptr) {  // end of input (Ctrl-D)
        std::fputc('\n', stdout);
        done = true;
        return;
    }
    const std::string text = typed;
    if (text.find_first_not_of(" \t") != std::string::npos) Remember(typed);
    std::free(typed);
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
        candidates = CompletionCandidates(std::string(rl_line_buffer, static_cast<std::size_t>(rl_point)),
                                          completionStart);
        next = 0;
    }
    return next < candidates.size() ? strdup(candidates[next++].c_str()) : nullptr;
}

char** Complete(const char* text, int start, int) {
    rl_attempted_completion_over = 1;  // no file names
    completionStart = static_cast<std::size_t>(start);
    // A key is completed up to its "=", where the value follows at once.
    rl_completion_append_character = start == 0 ? ' ' : '\0';
    return rl_completion_matches(text, NextCandidate);
}

void WriteAbovePrompt(const std::string& text, bool toError) {
    if (prompting) rl_clear_visible_line();
    std::FILE* out = toError ? stderr : stdout;
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
    if (prompting) {
        rl_on_new_line();
        rl_redisplay();
    }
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
    historyPath = HistoryPath();
    screen.SetWriter(WriteAbovePrompt);
    if (!screen.style().raw) screen.Print("connected to 127.0.0.1:" + options.port.value_or("") + "  " +
                                          ShowReceived(link.Identity(), LineKind::Answer, "", screen.style()));
    screen.Print("Tab completes keywords and keys; Ctrl-D ends.");

    rl_readline_name = "norvane_cli";
    rl_catch_signals = 0;
    rl_completer_word_break_characters = const_cast<char*>(" \t");
    rl_attempted_completion_function = Complete;
    using_history();
    stifle_history(kHistoryLength);
    if (!historyPath.empty()) read_history(historyPath.c_str());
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
            rl_on_new_line();
            rl_redisplay();
        }
        if ((watched[0].revents & (POLLIN | POLLHUP)) != 0) rl_callback_read_char();
        while (const std::optional<std::string> line = link.NextLine(0)) screen.Received(*line, KindOf(*line));
        if (link.Ended()) {
            screen.Note(LinkEndText(link));
            status = kNoLink;
            break;
        }
    }
    prompting = false;
    rl_callback_handler_remove();
    if (!historyPath.empty()) history_truncate_file(historyPath.c_str(), kHistoryLength);
    screen.SetWriter(nullptr);
    return status;
}

}  // namespace norvane::cli
