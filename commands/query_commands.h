// What the Commander asks about: channels, channel paths, speakers, and the
// permission requests answered by events (profiles: profile_commands.h).
#pragma once

#include "commands/command_context.h"

namespace norvane {
void ChannelPermCommand(const CommandContext& ctx);
void UserPermCommand(const CommandContext& ctx);
void ChannelsCommand(const CommandContext& ctx);
void ChannelPathCommand(const CommandContext& ctx);
void SpeakerCommand(const CommandContext& ctx);

// The Commander's channel-id line holds at most this many ids; more are cut.
constexpr int kMaxChannelIds = 151;
// The channel itself and up to 18 ancestors.
constexpr int kMaxPathAncestors = 18;
}  // namespace norvane
