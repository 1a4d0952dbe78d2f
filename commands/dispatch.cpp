/*
 * Finds the handler for a command line in one table and runs it with the parsed parameters. A row
 * also says whether the command needs a controlled connection; if so, the slot is looked up and
 * tested first, and the handler receives it in its context. An unknown keyword or a failed test
 * ends the command without an answer. The same rows supply the keyword list and the syntax table,
 * so those cannot drift from what is really dispatched.
 */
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
#include "plugin/state/exception_guard.h"
#include "plugin/state/host_globals.h"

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

// One row of the table. A handler that uses ctx.slot without a null test, such as
// MoveToChannelCommand, must stand in a row with kControlled. The two word lists do not affect
// dispatch: they are split for the syntax table and have to be kept in step with the handler by
// hand.
struct CommandEntry {
    const char* keyword;
    CommandHandler handler;
    Needs needs;
    const char* keys;     // the keys the handler reads, blank-separated
    const char* answers;  // keywords of the lines it may answer with, blank-separated
};

// Keywords in the order they are tested. The keys and answers are what the
// console completes and waits for, so a command added here is known there too.
constexpr CommandEntry kCommandTable[] = {
    {">HELLO<", &HelloCommand, kAny, "", "WHOAMI"},
    {"PING", &PingCommand, kAny, "", "PONG"},
    {"GW_PING", &LinkPingCommand, kAny, "scHandler", "GW_PONG"},
    {"GW_PQNG", &GatePingCommand, kAny, "scHandler", "CONNECT"},
    {"WHOAMI", &HelloCommand, kAny, "", "WHOAMI"},
    {"STARTING", &StartingCommand, kAny, "", "STARTING"},
    {"GW_START", &GateStartCommand, kAny, "gateUID", "GW_START"},
    {"GW_CONNECT", &GateConnectCommand, kAny, "gateUID type bookUID host servPass nick channel chanPass SndIn SndOut ident",
     "GW_CONNECT GW_ERROR"},
    {"GW_STOP", &GateStopCommand, kAny, "scHandler gateUID", "GW_STOP"},
    {"SETVOX", &VoiceActivationCommand, kControlled, "scHandler status level", ""},
    {"SETPTT", &PushToTalkCommand, kControlled, "scHandler status", ""},
    {"SETNICK", &NicknameCommand, kControlled, "scHandler nickname", ""},
    {"SETCHCOM", &ChannelCommanderCommand, kControlled, "scHandler status", ""},
    {"SETAFK", &AwayCommand, kControlled, "scHandler status", ""},
    {"SETRUHE", &MicrophoneMuteCommand, kControlled, "scHandler status", ""},
    {"SETMUTE", &SoundMuteCommand, kControlled, "scHandler status", ""},
    {"SETINFO", &DescriptionCommand, kAny, "scHandler text", ""},
    {"MOVETOCHAN", &MoveToChannelCommand, kControlled, "scHandler chanID chanPWD", "GW_ERROR"},
    {"BACKTOCHAN", &BackToChannelCommand, kControlled, "scHandler chanPWD", "GW_ERROR"},
    {"POKEUSER", &PokeCommand, kControlled, "scHandler userID message", ""},
    {"MSGTOUSER", &MessageToClientCommand, kControlled, "scHandler userID message", ""},
    {"MSGTOCHAN", &MessageToChannelCommand, kControlled, "scHandler message", ""},
    {"MSGTOGATES", &MessageToGatesCommand, kControlled, "scHandler cmd", ""},
    {"GETCHANPERM", &ChannelPermCommand, kControlled, "scHandler", ""},
    {"GETUSERPERM", &UserPermCommand, kControlled, "scHandler userID", ""},
    {"MUTECLIENT", &MuteClientCommand, kControlled, "scHandler userID", ""},
    {"UNMUTECLIENT", &UnmuteClientCommand, kControlled, "scHandler userID", ""},
    {"SETCLIENTVOLUME", &SetClientVolumeCommand, kControlled, "scHandler userID level block", ""},
    {"SETVOICEVOLUME", &SetVoiceVolumeCommand, kControlled, "scHandler userID level general block", ""},
    {"UNMUTEALL", &UnmuteAllCommand, kControlled, "scHandler", ""},
    {"GETPROFILES", &ProfilesCommand, kAny, "", "PROFILES"},
    {"GETCHANNELS", &ChannelsCommand, kAny, "scHandler chID type", "CHANNELS"},
    {"GETCHANPATH", &ChannelPathCommand, kControlled, "scHandler channel save", "CHANNELPATH ERROR"},
    {"GETSPEAKER", &SpeakerCommand, kAny, "scHandler", "SPEAKERS"},
    {"SETWAVELEVEL", &WaveLevelCommand, kControlled, "scHandler level", ""},
    {"PLAYWAVE", &PlayWaveCommand, kControlled, "scHandler level len file", "WAVEPLAYER"},
    {"AC_START", &TestConnectCommand, kAny, "", ""},
    {"AC_STOP", &TestStopCommand, kAny, "", ""},
    {"SENDTOTS", &CustomCaptureCommand, kAny, "scHandler", ""},
    {"GETAPPPATH", &AppPathCommand, kAny, "", "APPPATH"},
    {"EXITCLIENT", &ExitClientCommand, kAny, "", "QUIT"},
};

// The slot of a connection that is under control and established, or null.
TS3StatusData* ControlledSlot(std::int64_t handler) {
    TS3StatusData* slot = SlotOf(handler);
    // The null test has to come first, as the other two read the slot. These are the same
    // conditions as in PassHandlerTest.
    if (slot == nullptr || !slot->IsActive() || !slot->IsConnected()) return nullptr;
    return slot;
}

// Compares whole keywords, case included, so "PING" never matches "GW_PING". Should a keyword
// stand in two rows, the first one wins. The returned pointer stays valid because the table is
// constant and lives as long as the program.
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
        // Reading by words skips any run of blanks, so an empty text gives an empty list and
        // "GW_CONNECT GW_ERROR" gives two entries.
        std::istringstream in(text);
        for (std::string word; in >> word;) result.push_back(word);
        return result;
    };
    std::vector<CommandSyntax> table;
    for (const CommandEntry& entry : kCommandTable) {
        // The values are matched to the members of CommandSyntax by position; reordering its two
        // lists would swap keys and answers without a compile error.
        table.push_back({entry.keyword, words(entry.keys), words(entry.answers)});
    }
    return table;
}

}  // namespace norvane

void ProcessRecvCommand(const std::string& keyword, const std::string& parameters) {
    using namespace norvane;
    // Parsing runs inside the guard along with the handler, since both work with strings and may
    // throw.
    Guarded([&] {
        // The context holds only references to this map and to the parameter text, so both must
        // outlive the handler call.
        const ParamMap params(parameters);
        const CommandEntry* entry = FindCommand(keyword);
        if (entry == nullptr) return;
        // A negative id keeps its sign here; through HostHandler, -1 reaches the host as the
        // largest 64-bit value.
        const std::int64_t handler = params.Number("scHandler");
        TS3StatusData* slot = nullptr;
        if (entry->needs == Needs::ControlledConnection) {
            slot = ControlledSlot(handler);
            // This return is what allows controlled handlers to use the slot unchecked.
            if (slot == nullptr) return;
        }
        // The context is a temporary that ends with this call, so a handler must not keep a
        // reference to it.
        entry->handler(CommandContext{parameters, params, handler, slot});
    });
}
