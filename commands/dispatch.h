// Interprets one command line from the Commander.
#pragma once

#include <string>

void ProcessRecvCommand(const std::string& _CMD, const std::string& _PAR);

namespace norvane {
// Whether keyword names a command of the dispatch table.
bool IsCommandKeyword(const std::string& keyword);
}  // namespace norvane
