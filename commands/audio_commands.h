// How this client hears the other clients: mute, unmute, volume.
#pragma once

#include "commands/command_context.h"

namespace norvane {
void MuteClientCommand(const CommandContext& ctx);
void UnmuteClientCommand(const CommandContext& ctx);
void SetClientVolumeCommand(const CommandContext& ctx);
void SetVoiceVolumeCommand(const CommandContext& ctx);
void UnmuteAllCommand(const CommandContext& ctx);
}  // namespace norvane
