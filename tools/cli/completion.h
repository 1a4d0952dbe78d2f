// What Tab offers: the plug-in's keywords for the first word, the keyword's
// keys (as "key=") for the others, from the plug-in's dispatch table.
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

}  // namespace norvane::cli
