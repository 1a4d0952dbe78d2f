// The sending end of the relay between gates.
#pragma once

#include "commands/command_context.h"

namespace norvane {
void MessageToGatesCommand(const CommandContext& ctx);

// A "cmd" shorter than this is not relayed; the Commander's relay rule, not a guess.
constexpr std::size_t kMinRelayKeywordLength = 4;
}  // namespace norvane
