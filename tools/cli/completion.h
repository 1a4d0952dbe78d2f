// What Tab offers: the plug-in's keywords for the first word, the keyword's
// keys (as "key=") for the others and, after a key that takes one of a few
// values, those values (as "key=value"), from the plug-in's dispatch table;
// and the help from the same table.
#pragma once

#include <string>
#include <vector>

namespace norvane::cli {

// Candidates for the word that begins at wordStart in line (the text before
// the cursor); keys the line already has are not offered again.
std::vector<std::string> CompletionCandidates(const std::string& line, std::size_t wordStart);

// The keywords a line may be answered with; none when the plug-in's table
// knows no such command or the command never answers.
std::vector<std::string> AnswerKeywords(const std::string& keyword);
bool IsKnownKeyword(const std::string& keyword);

// Without a keyword: every command and one line of what it does. With one:
// what it does, its keys (with the values of those that take a few) and its
// answer keywords.
std::string HelpText(const std::string& keyword);

}  // namespace norvane::cli
