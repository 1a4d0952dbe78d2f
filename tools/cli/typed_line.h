// A command as a person types it, turned into the line the link takes.
#pragma once

#include <string>
#include <vector>

namespace norvane::cli {

struct TypedLine {
    std::vector<std::string> words;  // the keyword first, quotes removed
    std::string error;               // empty when the line was understood
};

// Splits at blanks outside quotes. "..." may hold blanks and \" or \\;
// '...' holds anything but '; a backslash outside quotes takes the next
// character as it is.
TypedLine SplitTyped(const std::string& text);

// Whether a typed line, understood or not, may hold a password: it names a
// password key (servPass, chanPass, chanPWD) anywhere, quotes and backslashes
// left out, so that a line refused for an unclosed quote is judged whole.
bool CarriesPassword(const std::string& text);

// The keyword, then each further word with its key and value (all after the
// first "=") caret-escaped, or the whole word when it has no "=", blank-
// separated, ended by a carriage return.
std::string WireLine(const std::vector<std::string>& words);

}  // namespace norvane::cli
