/*
 * Works out completions and expected answers from one shared copy of the command table. The text
 * before the word being completed decides what is offered: with nothing there keywords are
 * matched, otherwise the first word selects the command whose keys are matched. An unknown command
 * gives empty lists, not an error.
 */
#include "cli/completion.h"

#include <algorithm>

#include "cli/typed_line.h"
#include "commands/dispatch.h"

namespace norvane::cli {
namespace {

const std::vector<CommandSyntax>& Table() {
    // Built on first use and not changed afterwards, which keeps the pointers returned by Find
    // valid.
    static const std::vector<CommandSyntax> table = CommandSyntaxTable();
    return table;
}

const CommandSyntax* Find(const std::string& keyword) {
    for (const CommandSyntax& command : Table()) {
        if (command.keyword == keyword) return &command;
    }
    return nullptr;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> CompletionCandidates(const std::string& line, std::size_t wordStart) {
    const std::string word = line.substr(std::min(wordStart, line.size()));
    std::vector<std::string> candidates;
    const std::vector<std::string> before = SplitTyped(line.substr(0, std::min(wordStart, line.size()))).words;
    if (before.empty()) {
        for (const CommandSyntax& command : Table()) {
            if (StartsWith(command.keyword, word)) candidates.push_back(command.keyword);
        }
        return candidates;
    }
    const CommandSyntax* command = Find(before.front());
    if (command == nullptr) return candidates;
    for (const std::string& key : command->keys) {
        const std::string given = key + "=";
        // The search starts after the keyword and leaves out the word being typed. With
        // "nickname=" already given earlier in the line, typing "ni" does not offer it again.
        const bool used = std::any_of(before.begin() + 1, before.end(),
                                      [&](const std::string& w) { return StartsWith(w, given); });
        if (!used && StartsWith(given, word)) candidates.push_back(given);
    }
    return candidates;
}

std::vector<std::string> AnswerKeywords(const std::string& keyword) {
    const CommandSyntax* command = Find(keyword);
    return command != nullptr ? command->answers : std::vector<std::string>();
}

bool IsKnownKeyword(const std::string& keyword) { return Find(keyword) != nullptr; }

}  // namespace norvane::cli
