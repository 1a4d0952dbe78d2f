// Identity, pings, start-up notice, application path and ending the client.
#pragma once

#include "commands/command_context.h"

namespace norvane {
void HelloCommand(const CommandContext& ctx);
void PingCommand(const CommandContext& ctx);
void LinkPingCommand(const CommandContext& ctx);
void GatePingCommand(const CommandContext& ctx);
void StartingCommand(const CommandContext& ctx);
void AppPathCommand(const CommandContext& ctx);
void ExitClientCommand(const CommandContext& ctx);
}  // namespace norvane
