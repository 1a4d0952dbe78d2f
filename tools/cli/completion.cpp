/*
 * Answers questions about the plug-in's commands for the console: what may complete a half-typed
 * word, which keywords answer a command, and what its help says. Everything is read from one
 * syntax table, so a command added there shows up in completion and help alike. Keywords are
 * matched exactly, upper and lower case apart.
 */
#include "cli/completion.h"

#include <algorithm>

#include "cli/typed_line.h"
#include "commands/dispatch.h"

namespace norvane::cli {
namespace {

const std::vector<CommandSyntax>& Table() {
    // Built on the first call and kept until the program ends, which keeps the pointers that Find
    // returns valid.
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
    // The word runs from wordStart to the end of the line. The clamp matters because substr throws
    // when the start lies past the end.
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
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos) {  // a value, where the key takes one of a few
        // values runs parallel to keys, index by index. A key with an empty list there yields no
        // candidates.
        for (std::size_t k = 0; k < command->keys.size(); ++k) {
            if (command->keys[k] != word.substr(0, equals)) continue;
            for (const std::string& value : command->values[k]) {
                const std::string given = command->keys[k] + "=" + value;
                if (StartsWith(given, word)) candidates.push_back(given);
            }
        }
        return candidates;
    }
    for (const std::string& key : command->keys) {
        const std::string given = key + "=";
        // The search skips the keyword at the front; before is not empty here. Comparing with the
        // "=" included keeps a key from counting as used when a longer key merely begins with the
        // same letters.
        const bool used =
            std::any_of(before.begin() + 1, before.end(), [&](const std::string& w) { return StartsWith(w, given); });
        if (!used && StartsWith(given, word)) candidates.push_back(given);
    }
    return candidates;
}

// An empty result means either an unknown keyword or a command without an answer; IsKnownKeyword
// tells the two apart.
std::vector<std::string> AnswerKeywords(const std::string& keyword) {
    const CommandSyntax* command = Find(keyword);
    return command != nullptr ? command->answers : std::vector<std::string>();
}

std::string HelpText(const std::string& keyword) {
    std::string text;
    if (keyword.empty()) {
        for (const CommandSyntax& command : Table()) {
            // Pads to column 16, so PING gets 12 blanks; a keyword of 16 or more letters still
            // gets one.
            text += command.keyword + std::string(command.keyword.size() < 16 ? 16 - command.keyword.size() : 1, ' ') +
                    command.does + "\n";
        }
        return text + "help KEYWORD: its keys and answer. Lines other than answers are events.";
    }
    const CommandSyntax* command = Find(keyword);
    if (command == nullptr) return keyword + " is no command of the plug-in (keywords are upper case); help lists them";
    text = command->keyword + ": " + command->does + "\n  keys:";
    if (command->keys.empty()) text += " none";
    for (std::size_t k = 0; k < command->keys.size(); ++k) {
        text += " " + command->keys[k];
        for (std::size_t v = 0; v < command->values[k].size(); ++v) {
            // Values follow their key as key=a|b; a key without listed values stands bare.
            text += (v == 0 ? "=" : "|") + command->values[k][v];
        }
    }
    text += "\n  answer: ";
    if (command->answers.empty()) text += "none";
    for (std::size_t a = 0; a < command->answers.size(); ++a) text += (a == 0 ? "" : " or ") + command->answers[a];
    return text;
}

bool IsKnownKeyword(const std::string& keyword) { return Find(keyword) != nullptr; }

}  // namespace norvane::cli
