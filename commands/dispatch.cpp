#include "commands/dispatch.h"

#include <optional>
#include <sstream>

#include "commands/audio_commands.h"
#include "commands/channel_commands.h"
#include "commands/command_context.h"
#include "commands/connection_commands.h"
#include "commands/general_commands.h"
#include "commands/own_client_commands.h"
#include "commands/profile_commands.h"
#include "commands/query_commands.h"
#include "commands/relay_commands.h"
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "state/hot_path.h"

namespace norvane {
namespace {
// What a command needs before its handler runs.
enum class Needs {
    // The handler gets a null slot even when "scHandler" names a controlled connection, so it has
    // to look the slot up itself, as GatePingCommand does.
    Nothing,
    // The "scHandler" connection under control and established; without it
    // the command does nothing.
    ControlledConnection,
};
constexpr Needs kAny = Needs::Nothing;
constexpr Needs kControlled = Needs::ControlledConnection;

struct CommandEntry {
    std::string_view keyword;
    CommandHandler handler;
    Needs needs;
    // The keys the handler reads, blank-separated; "key=a|b" where the key
    // takes one of a few values.
    const char* keys;
    const char* answers;  // keywords of the lines it may answer with, blank-separated
    const char* does;     // one line of what it does
};

// Keywords in the order they are tested. The keys, their values, the answers
// and what it does are what the console completes, waits for and says in its
// help, so a command added here is known there too.
constexpr CommandEntry kCommandTable[] = {
    {">HELLO<", &HelloCommand, kAny, "", "WHOAMI", "the answer to the greeting: the plug-in's identity line"},
    {"PING", &PingCommand, kAny, "", "PONG", "echoes its text"},
    {"GW_PING", &LinkPingCommand, kAny, "scHandler", "GW_PONG", "echoes its parameter text for a connection"},
    {"GW_PQNG", &GatePingCommand, kAny, "scHandler", "CONNECT",
     "the gate ping: renews the connection's supervision, pings the other gates; answers when not established"},
    {"WHOAMI", &HelloCommand, kAny, "", "WHOAMI", "the plug-in's identity line"},
    {"STARTING", &StartingCommand, kAny, "", "STARTING", "answers STARTING"},
    {"GW_START", &GateStartCommand, kAny, "gateUID", "GW_START", "echoes the gate's id with handler 0"},
    {"GW_CONNECT", &GateConnectCommand, kAny,
     "gateUID type=bookmark bookUID host servPass nick channel chanPass SndIn SndOut ident", "GW_CONNECT GW_ERROR",
     "opens a server connection (an address or a bookmark) and takes it under control"},
    {"GW_STOP", &GateStopCommand, kAny, "scHandler gateUID", "GW_STOP", "ends a controlled connection"},
    {"SETVOX", &VoiceActivationCommand, kControlled, "scHandler status=0|1 level", "",
     "voice activation on (with its level) or off"},
    {"SETPTT", &PushToTalkCommand, kControlled, "scHandler status=0|1", "", "push-to-talk: voice input on or off"},
    {"SETNICK", &NicknameCommand, kControlled, "scHandler nickname", "", "sets the own nickname"},
    {"SETCHCOM", &ChannelCommanderCommand, kControlled, "scHandler status=0|1", "",
     "sets the own channel commander flag"},
    {"SETAFK", &AwayCommand, kControlled, "scHandler status=0|1", "", "sets the own away flag"},
    {"SETRUHE", &MicrophoneMuteCommand, kControlled, "scHandler status=0|1", "", "mutes or unmutes the own microphone"},
    {"SETMUTE", &SoundMuteCommand, kControlled, "scHandler status=0|1", "", "mutes or unmutes the own sound output"},
    {"SETINFO", &DescriptionCommand, kAny, "scHandler text", "", "sets the own description"},
    {"MOVETOCHAN", &MoveToChannelCommand, kControlled, "scHandler chanID chanPWD", "GW_ERROR",
     "moves the own client to a channel"},
    {"BACKTOCHAN", &BackToChannelCommand, kControlled, "scHandler chanPWD", "GW_ERROR",
     "moves the own client back to the channel it came from"},
    {"POKEUSER", &PokeCommand, kControlled, "scHandler userID message", "", "pokes a client"},
    {"MSGTOUSER", &MessageToClientCommand, kControlled, "scHandler userID message", "",
     "sends a private message to a client"},
    {"MSGTOCHAN", &MessageToChannelCommand, kControlled, "scHandler message", "", "sends a message to the own channel"},
    {"MSGTOGATES", &MessageToGatesCommand, kControlled, "scHandler cmd", "", "sends a relay text to the other gates"},
    {"GETCHANPERM", &ChannelPermCommand, kControlled, "scHandler", "",
     "asks the server for the own channel's permissions"},
    {"GETUSERPERM", &UserPermCommand, kControlled, "scHandler userID", "",
     "asks the server for a client's permissions"},
    {"MUTECLIENT", &MuteClientCommand, kControlled, "scHandler userID", "", "mutes a client locally"},
    {"UNMUTECLIENT", &UnmuteClientCommand, kControlled, "scHandler userID", "", "unmutes a client locally"},
    {"SETCLIENTVOLUME", &SetClientVolumeCommand, kControlled, "scHandler userID level block=0|1", "",
     "sets a client's volume, or mutes it"},
    {"SETVOICEVOLUME", &SetVoiceVolumeCommand, kControlled, "scHandler userID level general block=0|1", "",
     "sets a client's volume and the general volume, or mutes it"},
    {"UNMUTEALL", &UnmuteAllCommand, kControlled, "scHandler", "", "unmutes every client of a connection"},
    {"GETPROFILES", &ProfilesCommand, kAny, "", "PROFILES", "lists the sound and identity profiles and the bookmarks"},
    {"GETCHANNELS", &ChannelsCommand, kAny, "scHandler chID type=info|ids", "CHANNELS",
     "a channel's name, or the ids of the server's channels"},
    {"GETCHANPATH", &ChannelPathCommand, kControlled, "scHandler channel save", "CHANNELPATH ERROR",
     "the path of a channel"},
    {"GETSPEAKER", &SpeakerCommand, kAny, "scHandler", "SPEAKERS", "the own channel's speakers and users"},
    {"SETWAVELEVEL", &WaveLevelCommand, kControlled, "scHandler level", "",
     "sets the volume of sound files on a connection"},
    {"PLAYWAVE", &PlayWaveCommand, kControlled, "scHandler level len file", "WAVEPLAYER", "plays a sound file"},
    {"AC_START", &TestConnectCommand, kAny, "", "", "starts the test connection"},
    {"AC_STOP", &TestStopCommand, kAny, "", "", "does nothing"},
    {"SENDTOTS", &CustomCaptureCommand, kAny, "scHandler", "", "opens a custom capture device on a connection"},
    {"GETAPPPATH", &AppPathCommand, kAny, "", "APPPATH", "the voice client's program folder"},
    {"EXITCLIENT", &ExitClientCommand, kAny, "", "QUIT", "stops every connection and ends the voice client"},
};

// The slot of a connection that is under control and established, or null.
TS3StatusData* ControlledSlot(std::int64_t handler) {
    TS3StatusData* slot = SlotOf(handler);
    // The null test has to come first, as the other two read the slot. These are the same
    // conditions as in PassHandlerTest.
    if (slot == nullptr || !slot->IsActive() || !slot->IsConnected()) return nullptr;
    return slot;
}

// Every command passes here: the bytes are compared only where length and
// first byte agree.
NORVANE_HOT const CommandEntry* FindCommand(std::string_view keyword) {
    if (keyword.empty()) return nullptr;
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.keyword.size() != keyword.size() || entry.keyword[0] != keyword[0]) continue;
        std::size_t i = 1;
        while (i < keyword.size() && entry.keyword[i] == keyword[i]) ++i;
        if (i == keyword.size()) return &entry;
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
        CommandSyntax command{std::string(entry.keyword), {}, {}, words(entry.answers), entry.does};
        for (const std::string& key : words(entry.keys)) {
            const std::size_t equals = key.find('=');
            command.keys.push_back(key.substr(0, equals));
            std::vector<std::string> values;
            if (equals != std::string::npos) {
                std::istringstream in(key.substr(equals + 1));
                for (std::string value; std::getline(in, value, '|');) values.push_back(value);
            }
            command.values.push_back(values);
        }
        table.push_back(command);
    }
    return table;
}

}  // namespace norvane

NORVANE_HOT void ProcessRecvCommand(std::string_view keyword, std::string_view parameters) {
    using namespace norvane;
    Guarded([&] {
        const CommandEntry* entry = FindCommand(keyword);
        if (entry == nullptr) return;
        // A command that reads no keys (PING and the like) is given none:
        // no map is built for it, and it has no "scHandler".
        static const ParamMap noParameters{std::string_view()};
        std::optional<ParamMap> parsed;
        const ParamMap& params = entry->keys[0] == '\0' ? noParameters : parsed.emplace(parameters);
        // Without parameters there is no "scHandler", which reads as 0.
        const std::int64_t handler = params.Size() > 0 ? params.Number("scHandler") : 0;
        TS3StatusData* slot = nullptr;
        if (entry->needs == Needs::ControlledConnection) {
            slot = ControlledSlot(handler);
            if (slot == nullptr) return;
        }
        entry->handler(CommandContext{parameters, params, handler, slot});
    });
}
