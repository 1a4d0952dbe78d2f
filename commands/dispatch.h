// Interprets one command line from the Commander.
#pragma once

#include <string>
#include <string_view>
#include <vector>

void ProcessRecvCommand(std::string_view keyword, std::string_view parameters);

namespace norvane {
// Whether keyword names a command of the dispatch table.
bool IsCommandKeyword(const std::string& keyword);
// Every keyword of the dispatch table, in its order.
std::vector<std::string> CommandKeywords();

struct CommandSyntax {
    std::string keyword;
    std::vector<std::string> keys;  // the keys its handler reads
    // For each key the values it takes where they are few, else none.
    std::vector<std::vector<std::string>> values;
    std::vector<std::string> answers;  // keywords of the lines it may answer with; none for most
    std::string does;                  // one line of what it does
};
// Every command of the dispatch table, in its order.
std::vector<CommandSyntax> CommandSyntaxTable();
}  // namespace norvane
