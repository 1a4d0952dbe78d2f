// "/Norvane Commander <sub-command> ...": ten sub-commands for the user of the
// voice client, answered in the chat tab, the host's log and standard output.
#include "ui/slash_command.h"

#include <boost/algorithm/string/predicate.hpp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "state/ids.h"
#include "state/number_text.h"
#include "state/utf8.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
constexpr const char* kLogChannelPlugin = "Plugin";
// The getAvatar result that Avatar reports as a client without an avatar; other non-zero results
// are printed as errors.
constexpr unsigned int kNoAvatar = 0x0501;

// Host texts come in buffers of these sizes; the messages built from them fit whole.
constexpr std::size_t kHostNameSize = 256;
constexpr std::size_t kChannelPathSize = 512;
constexpr std::size_t kAvatarPathSize = 512;
// Prefix 21, host at most 255, colon 1, port at most 5 digits (65535) and the NUL: 283 bytes. A
// change to the format string in ServerInfo has to be matched here, or snprintf cuts the message.
constexpr std::size_t kServerInfoSize = sizeof "Server Connect Info: " - 1 + (kHostNameSize - 1) + 1 + 5 + 1;
constexpr std::size_t kChannelInfoSize = sizeof "Channel Connect Info: " - 1 + (kChannelPathSize - 1) + 1;

// Only the space character separates, so a tab stays inside its word. Empty words are never
// stored, and trailing spaces end the loop through the npos test.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

// Diagnostic lines on the process's standard output, each written whole and at once.
void StdoutLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The slash commands' failures go to a channel of their own, under the
// connection's handler id as the log id.
void PluginLog(const char* message, LogLevel level, uint64 handler) {
    LogLine(message, handler, level, kLogChannelPlugin);
}

uint64 ChannelIdOf(const std::string& word) { return WidenChannelId(ParseNumber(word)); }

// The move request names the client by ID, so the own ID is fetched first and a failure there ends
// the command. ERROR_ok from the request means only that it was sent; the server's verdict comes
// later under the return code.
void Join(uint64 h, const SlashWords& w) {
    if (w.first.empty()) return ChatLine("Missing channel ID parameter.");
    anyID self = 0;
    if (ts3Functions.getClientID(h, &self) != ERROR_ok) {
        return PluginLog("Error querying client ID", LogLevel_ERROR, h);
    }
    const std::string returnCode = MakeReturnCode();
    if (ts3Functions.requestClientMove(h, self, ChannelIdOf(w.first), w.second.c_str(), returnCode.c_str()) !=
        ERROR_ok) {
        PluginLog("Error requesting client move", LogLevel_INFO, h);
    }
}

void Command(uint64 h, const SlashWords& w) {
    if (w.first.empty()) return ChatLine("Missing command parameter.");
    if (pluginID == nullptr) {
        return StdoutLine("PLUGIN: Failed to send plugin command, was not registered.\n");
    }
    StdoutLine("PLUGIN: Sending plugin command to current channel: " + w.first + "\n");
    ts3Functions.sendPluginCommand(h, pluginID, w.first.c_str(), PluginCommandTarget_CURRENT_CHANNEL, nullptr, nullptr);
}

void ServerInfo(uint64 h, const SlashWords&) {
    char host[kHostNameSize] = {};
    unsigned short port = 0;
    if (ts3Functions.getServerConnectInfo(h, host, &port, nullptr, sizeof host) != ERROR_ok) {
        return ChatLine("No server connect info available.");
    }
    // Forces an end within the buffer, which keeps the host text to the 255 characters that
    // kServerInfoSize counts on.
    host[sizeof host - 1] = '\0';
    char message[kServerInfoSize];
    std::snprintf(message, sizeof message, "Server Connect Info: %s:%d", host, static_cast<int>(port));
    ChatLine(message);
}

// Each query feeds the next: own client ID, then its channel, then that channel's path. The first
// failure ends the command; the two ID failures go to the log, a missing path to the chat tab.
void ChannelInfo(uint64 h, const SlashWords&) {
    anyID self = 0;
    if (ts3Functions.getClientID(h, &self) != ERROR_ok) {
        return PluginLog("Error querying client ID", LogLevel_ERROR, h);
    }
    uint64 channel = 0;
    if (ts3Functions.getChannelOfClient(h, self, &channel) != ERROR_ok) {
        return PluginLog("Error querying channel ID", LogLevel_ERROR, h);
    }
    char path[kChannelPathSize] = {};
    if (ts3Functions.getChannelConnectInfo(h, channel, path, nullptr, sizeof path) != ERROR_ok) {
        return ChatLine("No channel connect info available.");
    }
    path[sizeof path - 1] = '\0';
    char message[kChannelInfoSize];
    std::snprintf(message, sizeof message, "Channel Connect Info: %s", path);
    ChatLine(message);
}

void Avatar(uint64 h, const SlashWords& w) {
    if (w.first.empty()) return ChatLine("Missing client ID parameter.");
    char path[kAvatarPathSize] = {};
    const unsigned int result = ts3Functions.getAvatar(h, static_cast<anyID>(ParseNumber(w.first)), path, sizeof path);
    path[sizeof path - 1] = '\0';
    if (result == ERROR_ok) {
        StdoutLine(path[0] != '\0' ? "Avatar path: " + std::string(path) + "\n"
                                   : "Avatar not yet downloaded, waiting for onAvatarUpdated...\n");
    } else if (result == kNoAvatar) {
        StdoutLine("Client has no avatar\n");
    } else {
        StdoutLine("Error getting avatar: " + std::to_string(result) + "\n");
    }
}

// The connection handler goes unused because setPluginMenuEnabled takes the plug-in's ID and not a
// connection.
void EnableMenu(uint64, const SlashWords& w) {
    if (w.first.empty()) return ChatLine("Usage is: /test enablemenu <menuID> <0|1>");
    ts3Functions.setPluginMenuEnabled(PluginIdText(), ParseNumber(w.first), ParseNumber(w.second));
}

using ChannelListRequest = unsigned int (*)(uint64, const uint64*, const char*);
using AllChannelsRequest = unsigned int (*)(uint64, const char*);

void ChannelList(uint64 h, const SlashWords& w, ChannelListRequest request, const char* failure) {
    if (w.first.empty()) return;
    // The client library reads the channel list up to a 0 entry, so the single ID needs that
    // terminator after it. Without a parameter the function has already returned silently.
    const uint64 channels[] = {ChannelIdOf(w.first), 0};
    const std::string returnCode = MakeReturnCode();
    if (request(h, channels, returnCode.c_str()) != ERROR_ok) PluginLog(failure, LogLevel_INFO, h);
}

void AllChannels(uint64 h, AllChannelsRequest request) {
    const std::string returnCode = MakeReturnCode();
    if (request(h, returnCode.c_str()) != ERROR_ok) PluginLog("Error subscribing channel", LogLevel_INFO, h);
}

struct SubCommand {
    const char* name;
    void (*run)(uint64, const SlashWords&);
};

const SubCommand kSubCommands[] = {
    {"join", Join},
    {"command", Command},
    {"serverinfo", ServerInfo},
    {"channelinfo", ChannelInfo},
    {"avatar", Avatar},
    {"enablemenu", EnableMenu},
    {"subscribe",
     [](uint64 h, const SlashWords& w) {
         // The function pointer is read when the command runs. This table is built while the
         // library loads, before the host hands over its functions, so a pointer stored here
         // directly would be null.
         ChannelList(h, w, ts3Functions.requestChannelSubscribe, "Error subscribing channel");
     }},
    {"unsubscribe",
     [](uint64 h, const SlashWords& w) {
         ChannelList(h, w, ts3Functions.requestChannelUnsubscribe, "Error unsubscribing channel");
     }},
    {"subscribeall", [](uint64 h, const SlashWords&) { AllChannels(h, ts3Functions.requestChannelSubscribeAll); }},
    {"unsubscribeall", [](uint64 h, const SlashWords&) { AllChannels(h, ts3Functions.requestChannelUnsubscribeAll); }},
};

// Returns 0 once a sub-command was found, even if it then failed and reported that itself, and 1
// for an unknown name. A null or blank command gives an empty name, which matches no entry. The
// echo is printed first, so unknown commands show up there too.
int ProcessSlashCommand(uint64 h, const char* command) {
    StdoutLine("PLUGIN: process command: '" + SlashEchoText(command) + "'\n");
    const SlashWords words = SplitSlashWords(SlashWorkingCopy(command));
    for (const SubCommand& sub : kSubCommands) {
        if (words.name == sub.name) {
            sub.run(h, words);
            return 0;
        }
    }
    return 1;
}
}  // namespace

std::string SlashWorkingCopy(const char* text) {
    if (text == nullptr) return "";
    const void* end = std::memchr(text, '\0', kSlashCopySize);
    std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : kSlashCopySize;
    if (length < kSlashCopySize) return std::string(text, length);
    // Too long: cut to the room of the copy, before the character that would be split.
    return std::string(text, WholeCharacterLength(std::string_view(text, kSlashCopySize), kSlashCopySize - 1));
}

// "join 5 a b" gives name "join", first "5" and second "b"; the "a" is dropped.
SlashWords SplitSlashWords(const std::string& copy) {
    SlashWords result;
    const std::vector<std::string> words = Words(copy);
    if (!words.empty()) result.name = words[0];
    if (words.size() > 1) result.first = words[1];
    if (words.size() > 2) result.second = words.back();
    return result;
}

std::string SlashEchoText(const char* text) {
    if (text == nullptr) return "";
    const std::vector<std::string> words = Words(text);
    // Case is ignored here although the dispatch is exact, so "Join 5 pw" is refused as a command
    // yet still echoed as "Join 5 ****". One mask covers all words after the second.
    if (words.size() > 2 && boost::algorithm::iequals(words[0], "join")) return words[0] + " " + words[1] + " ****";
    return text;
}

}  // namespace norvane

const char* ts3plugin_commandKeyword() { return "Norvane Commander"; }

int ts3plugin_processCommand(uint64 serverConnectionHandlerID, const char* command) {
    // A C++ exception must not cross the host's C interface, so the work runs inside Guarded. The
    // 1 passed to it equals the result for an unknown sub-command.
    return norvane::Guarded([&] { return norvane::ProcessSlashCommand(serverConnectionHandlerID, command); }, 1);
}
