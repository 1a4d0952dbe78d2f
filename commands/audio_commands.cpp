#include "commands/audio_commands.h"

#include "plugin/host_globals.h"
#include "plugin/host_results.h"

namespace norvane {
namespace {
constexpr const char* kVolumeSetting = "volume_modifier";
constexpr std::int32_t kBlockMeansMute = 1;

uint64 HostHandler(std::int64_t handler) { return static_cast<uint64>(handler); }

// "userID" read as a number and cut to its low 16 bits.
anyID ClientParam(const CommandContext& ctx) {
    return static_cast<anyID>(static_cast<std::uint32_t>(ctx.params.Number("userID")));
}

void Mute(std::int64_t handler, anyID client) {
    const anyID clients[] = {client, 0};
    ts3Functions.requestMuteClients(HostHandler(handler), clients, MakeReturnCode().c_str());
}

void Unmute(std::int64_t handler, anyID client) {
    const anyID clients[] = {client, 0};
    ts3Functions.requestUnmuteClients(HostHandler(handler), clients, MakeReturnCode().c_str());
}
}  // namespace

void MuteClientCommand(const CommandContext& ctx) {
    const std::int64_t handler = HandlerParam(ctx);
    const anyID client = ClientParam(ctx);
    if (PassHandlerTest(handler) == nullptr) return;
    Mute(handler, client);
}

void UnmuteClientCommand(const CommandContext& ctx) {
    const std::int64_t handler = HandlerParam(ctx);
    const anyID client = ClientParam(ctx);
    if (PassHandlerTest(handler) == nullptr) return;
    Unmute(handler, client);
}

// Mutes the client ("block=1") or sets its volume modifier; false when the
// handler fails its test or the client was muted instead.
bool MuteOrSetVolume(const CommandContext& ctx, std::int64_t handler) {
    const anyID client = ClientParam(ctx);
    const float level = ParseFraction(ctx.params.Raw("level"));
    const bool block = ctx.params.Number("block") == kBlockMeansMute;
    if (PassHandlerTest(handler) == nullptr) return false;
    if (block) {
        Mute(handler, client);
        return false;
    }
    ts3Functions.setClientVolumeModifier(HostHandler(handler), client, level);
    return true;
}

void SetClientVolumeCommand(const CommandContext& ctx) { MuteOrSetVolume(ctx, HandlerParam(ctx)); }

void SetVoiceVolumeCommand(const CommandContext& ctx) {
    const std::int64_t handler = HandlerParam(ctx);
    if (!MuteOrSetVolume(ctx, handler)) return;
    ts3Functions.setPlaybackConfigValue(HostHandler(handler), kVolumeSetting, ctx.params.Raw("general").c_str());
}

void UnmuteAllCommand(const CommandContext& ctx) {
    const std::int64_t handler = HandlerParam(ctx);
    const TS3StatusData* slot = PassHandlerTest(handler);
    if (slot == nullptr) return;
    HostResult<anyID> clients;
    const unsigned int error = ts3Functions.getChannelClientList(
        HostHandler(handler), WidenChannelId(slot->ownChannelId.load()), clients.Out());
    if (!clients.Accept(error)) return;
    ts3Functions.requestUnmuteClients(HostHandler(handler), clients.Get(), MakeReturnCode().c_str());
}

}  // namespace norvane
