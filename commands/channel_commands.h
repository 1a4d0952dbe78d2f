// Moving the own client to a channel and back, pokes and text messages.
#pragma once

#include <cstddef>

#include "commands/command_context.h"

namespace norvane {
void MoveToChannelCommand(const CommandContext& ctx);
void BackToChannelCommand(const CommandContext& ctx);
void PokeCommand(const CommandContext& ctx);
void MessageToClientCommand(const CommandContext& ctx);
void MessageToChannelCommand(const CommandContext& ctx);

// Messages and pokes of this many bytes or fewer are dropped: the link protocol's rule, not a bug.
constexpr std::size_t kShortMessageLimit = 10;
}  // namespace norvane
