// "GETPROFILES": the host's profiles of each kind, then its bookmarks.
#pragma once

#include "commands/command_context.h"

namespace norvane {
void ProfilesCommand(const CommandContext& ctx);
}  // namespace norvane
