// A private message that begins with "#" is a chat command: a command word and
// up to four parameters, split at single blanks.
#pragma once

#include <array>
#include <string>

namespace norvane {

// Shorter "#" messages stay ordinary messages: the link protocol's rule, keep 5.
constexpr std::size_t kMinChatCommandLength = 5;
constexpr std::size_t kChatCommandParams = 4;

struct ChatCommand {
    std::string word;
    // Empty where the message has none; the last one keeps the rest, blanks included.
    std::array<std::string, kChatCommandParams> params;
};

// "#" at the first byte and at least 5 bytes.
bool IsChatCommand(const std::string& message);

// Splits a chat command (the leading "#" is left out). Each blank separates
// one piece from the next, so two blanks in a row give an empty parameter.
ChatCommand SplitChatCommand(const std::string& message);

}  // namespace norvane
