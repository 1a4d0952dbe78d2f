#include "commands/dispatch.h"

#include <sstream>

#include "commands/audio_commands.h"
#include "commands/channel_commands.h"
#include "commands/command_context.h"
#include "commands/connection_commands.h"
#include "commands/general_commands.h"
#include "commands/own_client_commands.h"
#include "commands/query_commands.h"
#include "commands/relay_commands.h"
#include "plugin/exception_guard.h"
#include "plugin/host_globals.h"

namespace norvane {
namespace {
struct CommandEntry {
    const char* keyword;
    CommandHandler handler;
    const char* keys;     // the keys the handler reads, blank-separated
    const char* answers;  // keywords of the lines it may answer with, blank-separated
};

// Keywords in the order they are tested. The keys and answers are what the
// console completes and waits for, so a command added here is known there too.
constexpr CommandEntry kCommandTable[] = {
    {">HELLO<", &HelloCommand, "", "WHOAMI"},
    {"PING", &PingCommand, "", "PONG"},
    {"GW_PING", &LinkPingCommand, "scHandler", "GW_PONG"},
    {"GW_PQNG", &GatePingCommand, "scHandler", "CONNECT"},
    {"WHOAMI", &HelloCommand, "", "WHOAMI"},
    {"STARTING", &StartingCommand, "", "STARTING"},
    {"GW_START", &GateStartCommand, "gateUID", "GW_START"},
    {"GW_CONNECT", &GateConnectCommand, "gateUID type bookUID host servPass nick channel chanPass SndIn SndOut ident",
     "GW_CONNECT GW_ERROR"},
    {"GW_STOP", &GateStopCommand, "scHandler gateUID", "GW_STOP"},
    {"SETVOX", &VoiceActivationCommand, "scHandler status level", ""},
    {"SETPTT", &PushToTalkCommand, "scHandler status", ""},
    {"SETNICK", &NicknameCommand, "scHandler nickname", ""},
    {"SETCHCOM", &ChannelCommanderCommand, "scHandler status", ""},
    {"SETAFK", &AwayCommand, "scHandler status", ""},
    {"SETRUHE", &MicrophoneMuteCommand, "scHandler status", ""},
    {"SETMUTE", &SoundMuteCommand, "scHandler status", ""},
    {"SETINFO", &DescriptionCommand, "scHandler text", ""},
    {"MOVETOCHAN", &MoveToChannelCommand, "scHandler chanID chanPWD", "GW_ERROR"},
    {"BACKTOCHAN", &BackToChannelCommand, "scHandler chanPWD", "GW_ERROR"},
    {"POKEUSER", &PokeCommand, "scHandler userID message", ""},
    {"MSGTOUSER", &MessageToClientCommand, "scHandler userID message", ""},
    {"MSGTOCHAN", &MessageToChannelCommand, "scHandler message", ""},
    {"MSGTOGATES", &MessageToGatesCommand, "scHandler cmd", ""},
    {"GETCHANPERM", &ChannelPermCommand, "scHandler", ""},
    {"GETUSERPERM", &UserPermCommand, "scHandler userID", ""},
    {"MUTECLIENT", &MuteClientCommand, "scHandler userID", ""},
    {"UNMUTECLIENT", &UnmuteClientCommand, "scHandler userID", ""},
    {"SETCLIENTVOLUME", &SetClientVolumeCommand, "scHandler userID level block", ""},
    {"SETVOICEVOLUME", &SetVoiceVolumeCommand, "scHandler userID level general block", ""},
    {"UNMUTEALL", &UnmuteAllCommand, "scHandler", ""},
    {"GETPROFILES", &ProfilesCommand, "", "PROFILES"},
    {"GETCHANNELS", &ChannelsCommand, "scHandler chID type", "CHANNELS"},
    {"GETCHANPATH", &ChannelPathCommand, "scHandler channel save", "CHANNELPATH ERROR"},
    {"GETSPEAKER", &SpeakerCommand, "scHandler", "SPEAKERS"},
    {"SETWAVELEVEL", &WaveLevelCommand, "scHandler level", ""},
    {"PLAYWAVE", &PlayWaveCommand, "scHandler level len file", "WAVEPLAYER"},
    {"AC_START", &TestConnectCommand, "", ""},
    {"AC_STOP", &TestStopCommand, "", ""},
    {"SENDTOTS", &CustomCaptureCommand, "scHandler", ""},
    {"GETAPPPATH", &AppPathCommand, "", "APPPATH"},
    {"EXITCLIENT", &ExitClientCommand, "", "QUIT"},
};

const CommandEntry* FindCommand(const std::string& keyword) {
    for (const CommandEntry& entry : kCommandTable) {
        if (keyword == entry.keyword) return &entry;
    }
    return nullptr;
}
}  // namespace

bool IsCommandKeyword(const std::string& keyword) { return FindCommand(keyword) != nullptr; }

std::vector<std::string> CommandKeywords() {
    std::vector<std::string> keywords;
    for (const CommandEntry& entry : kCommandTable) keywords.emplace_back(entry.keyword);
    return keywords;
}

std::vector<CommandSyntax> CommandSyntaxTable() {
    const auto words = [](const char* text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string word; in >> word;) result.push_back(word);
        return result;
    };
    std::vector<CommandSyntax> table;
    for (const CommandEntry& entry : kCommandTable) {
        table.push_back({entry.keyword, words(entry.keys), words(entry.answers)});
    }
    return table;
}

}  // namespace norvane

void ProcessRecvCommand(const std::string& keyword, const std::string& parameters) {
    using namespace norvane;
    Guarded([&] {
        const ParamMap params(parameters);
        const CommandEntry* entry = FindCommand(keyword);
        if (entry == nullptr) return;
        entry->handler(CommandContext{parameters, params});
    });
}
