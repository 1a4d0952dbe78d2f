#include "events/chat_command.h"

namespace norvane {

bool IsChatCommand(const std::string& message) { return message.size() >= kMinChatCommandLength && message[0] == '#'; }

ChatCommand SplitChatCommand(const std::string& message) {
    ChatCommand command;
    // substr(1) would throw on an empty string.
    const std::string text = message.empty() ? message : message.substr(1);
    std::size_t blank = text.find(' ');
    command.word = text.substr(0, blank);
    if (blank == std::string::npos) return command;
    std::string rest = text.substr(blank + 1);
    // Fills all but the last parameter: "#move a b c d e" gives "move", then "a", "b", "c" and "d
    // e".
    for (std::size_t i = 0; i + 1 < kChatCommandParams; ++i) {
        blank = rest.find(' ');
        command.params[i] = rest.substr(0, blank);
        if (blank == std::string::npos) return command;
        rest.erase(0, blank + 1);
    }
    command.params[kChatCommandParams - 1] = rest;
    return command;
}

}  // namespace norvane
