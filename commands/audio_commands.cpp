#include "commands/audio_commands.h"

#include "state/host_globals.h"
#include "state/host_results.h"
#include "state/number_text.h"

namespace norvane {
namespace {
constexpr const char* kVolumeSetting = "volume_modifier";
constexpr std::int32_t kBlockMeansMute = 1;

void Mute(std::int64_t handler, anyID client) {
    // The host reads client ids up to a zero, so the single id needs the 0 behind it.
    const anyID clients[] = {client, 0};
    ts3Functions.requestMuteClients(HostHandler(handler), clients, MakeReturnCode().c_str());
}

void Unmute(std::int64_t handler, anyID client) {
    const anyID clients[] = {client, 0};
    ts3Functions.requestUnmuteClients(HostHandler(handler), clients, MakeReturnCode().c_str());
}
}  // namespace

void MuteClientCommand(const CommandContext& ctx) { Mute(ctx.handler, ClientParam(ctx)); }

void UnmuteClientCommand(const CommandContext& ctx) { Unmute(ctx.handler, ClientParam(ctx)); }

// Mutes the client ("block=1") or sets its volume modifier; false when the
// client was muted instead.
bool MuteOrSetVolume(const CommandContext& ctx) {
    const anyID client = ClientParam(ctx);
    if (ctx.params.Number("block") == kBlockMeansMute) {
        Mute(ctx.handler, client);
        return false;
    }
    ts3Functions.setClientVolumeModifier(HostHandler(ctx.handler), client, ParseFraction(ctx.params.Raw("level")));
    return true;
}

void SetClientVolumeCommand(const CommandContext& ctx) { MuteOrSetVolume(ctx); }

void SetVoiceVolumeCommand(const CommandContext& ctx) {
    // A client that was muted ends the command here, so "general" is not applied.
    if (!MuteOrSetVolume(ctx)) return;
    ts3Functions.setPlaybackConfigValue(HostHandler(ctx.handler), kVolumeSetting, ctx.params.Raw("general").c_str());
}

void UnmuteAllCommand(const CommandContext& ctx) {
    const ChannelClients clients(HostHandler(ctx.handler), WidenChannelId(ctx.slot->ownChannelId.load()));
    if (!clients.Known()) return;
    ts3Functions.requestUnmuteClients(HostHandler(ctx.handler), clients.List(), MakeReturnCode().c_str());
}

}  // namespace norvane
