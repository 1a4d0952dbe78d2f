// The interactive prompt on Windows: the console's own line editing and
// history; event lines are printed as they come by a thread of their own.
#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/completion.h"
#include "cli/exchange.h"
#include "cli/modes.h"
#include "cli/typed_line.h"

namespace norvane::cli {

// The calling thread blocks in getline and sends what was typed, while the reader thread takes
// lines from the link and shows them. Returns kNoLink when the reader saw the link end, otherwise
// kAnswered, which includes quit and the end of input.
int RunInteractive(LinkSession& link, Screen& screen, const Options& options) {
    std::mutex mutex;  // the screen and the answers expected
    std::vector<std::string> expected;
    std::atomic<bool> stop{false}, ended{false};
    screen.SetWriter(
        [](const std::string& text, bool toError) { (toError ? std::cerr : std::cout) << text << std::endl; });
    const std::string prompt = "norvane:" + options.port.value_or("") + "> ";
    if (!screen.style().raw) {
        screen.Print("connected to 127.0.0.1:" + options.port.value_or("") + "  " +
                     ShowReceived(link.Identity(), LineKind::Answer, "", screen.style()));
    }
    screen.Print("help lists the commands; Ctrl-Z and Enter ends.");

    std::thread reader([&] {
        while (!stop) {
            // Waits without holding the lock, so typed lines are not held up meanwhile. The 100 ms
            // bound how long a set stop can go unnoticed here.
            const std::optional<std::string> line = link.NextLine(100);
            std::lock_guard<std::mutex> lock(mutex);
            if (line) {
                bool answer = false;
                // expected stays until the next command replaces it, so several lines answering
                // one command all count as answers. Before the first command it is empty and every
                // line is an event.
                for (const std::string& keyword : expected) answer = answer || LineKeyword(*line) == keyword;
                screen.Received(*line, answer ? LineKind::Answer : LineKind::Event);
            } else if (link.Ended()) {
                screen.Note(LinkEndText(link));
                ended = true;
                return;
            }
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::cout << prompt << std::flush;
    }
    for (std::string text; !ended && std::getline(std::cin, text);) {
        const TypedLine line = SplitTyped(text);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!line.error.empty()) {
                screen.Note(line.error + "; not sent");
            } else if (!line.words.empty()) {
                // Leaving the loop also releases the lock, which the reader may need before it can
                // be joined.
                if (line.words.size() == 1 && (line.words[0] == "quit" || line.words[0] == "exit")) break;
                if (line.words.front() == "help") {
                    screen.Print(HelpText(line.words.size() > 1 ? line.words[1] : std::string()));
                    std::cout << prompt << std::flush;
                    continue;
                }
                // Set before the send and under the same lock, so that a quick answer is not
                // judged by the previous command's keywords.
                expected = AnswerKeywords(line.words.front());
                link.Send(WireLine(line.words));
            }
        }
        std::cout << prompt << std::flush;
    }
    // The reader uses this function's locals and the screen's writer, so it must have finished
    // before either goes.
    stop = true;
    reader.join();
    screen.SetWriter(nullptr);
    return ended ? kNoLink : kAnswered;
}

}  // namespace norvane::cli
