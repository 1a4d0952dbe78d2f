// The slash command the user types in the voice client: its words and what
// standard output shows of it.
#pragma once

#include <cstddef>
#include <string>

namespace norvane {

// The working copy of a typed text holds at most this many bytes and its NUL.
constexpr std::size_t kSlashCopySize = 128;

struct SlashWords {
    std::string name;    // the sub-command
    std::string first;   // first parameter, empty when absent
    std::string second;  // the last of the further words, empty when absent
};

// The typed text cut to fit the working copy (at a whole UTF-8 character).
std::string SlashWorkingCopy(const char* text);
// Splits at spaces; runs of spaces are one separator, leading ones skipped.
SlashWords SplitSlashWords(const std::string& copy);
// The typed text as standard output shows it: a join's password as "****".
std::string SlashEchoText(const char* text);

}  // namespace norvane
