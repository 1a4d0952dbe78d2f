#include "commands/dispatch.h"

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
};

// Keywords in the order they are tested.
constexpr CommandEntry kCommandTable[] = {
    {">HELLO<", &HelloCommand},
    {"PING", &PingCommand},
    {"GW_PING", &LinkPingCommand},
    {"GW_PQNG", &GatePingCommand},
    {"WHOAMI", &HelloCommand},
    {"STARTING", &StartingCommand},
    {"GW_START", &GateStartCommand},
    {"GW_CONNECT", &GateConnectCommand},
    {"GW_STOP", &GateStopCommand},
    {"SETVOX", &VoiceActivationCommand},
    {"SETPTT", &PushToTalkCommand},
    {"SETNICK", &NicknameCommand},
    {"SETCHCOM", &ChannelCommanderCommand},
    {"SETAFK", &AwayCommand},
    {"SETRUHE", &MicrophoneMuteCommand},
    {"SETMUTE", &SoundMuteCommand},
    {"SETINFO", &DescriptionCommand},
    {"MOVETOCHAN", &MoveToChannelCommand},
    {"BACKTOCHAN", &BackToChannelCommand},
    {"POKEUSER", &PokeCommand},
    {"MSGTOUSER", &MessageToClientCommand},
    {"MSGTOCHAN", &MessageToChannelCommand},
    {"MSGTOGATES", &MessageToGatesCommand},
    {"GETCHANPERM", &ChannelPermCommand},
    {"GETUSERPERM", &UserPermCommand},
    {"MUTECLIENT", &MuteClientCommand},
    {"UNMUTECLIENT", &UnmuteClientCommand},
    {"SETCLIENTVOLUME", &SetClientVolumeCommand},
    {"SETVOICEVOLUME", &SetVoiceVolumeCommand},
    {"UNMUTEALL", &UnmuteAllCommand},
    {"GETPROFILES", &ProfilesCommand},
    {"GETCHANNELS", &ChannelsCommand},
    {"GETCHANPATH", &ChannelPathCommand},
    {"GETSPEAKER", &SpeakerCommand},
    {"SETWAVELEVEL", &WaveLevelCommand},
    {"PLAYWAVE", &PlayWaveCommand},
    {"AC_START", &TestConnectCommand},
    {"AC_STOP", &TestStopCommand},
    {"SENDTOTS", &CustomCaptureCommand},
    {"GETAPPPATH", &AppPathCommand},
    {"EXITCLIENT", &ExitClientCommand},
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

}  // namespace norvane

void ProcessRecvCommand(const std::string& _CMD, const std::string& _PAR) {
    using namespace norvane;
    Guarded([&] {
        const ParamMap params(_PAR);
        const CommandEntry* entry = FindCommand(_CMD);
        if (entry == nullptr) return;
        entry->handler(CommandContext{_PAR, params});
    });
}
