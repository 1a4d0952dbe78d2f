// The relay text that gates exchange through the host's plug-in command
// channel, and the PLUGINCMD line a received one becomes for the Commander.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/syntax/param_map.h"

namespace norvane {

// The sending end: the "cmd" value, " fromID=" with the own client id, then
// every other parameter but "cmd" and "scHandler" in ascending byte order of
// the keys, values as received.
std::string BuildRelayText(const ParamMap& params, std::int32_t ownClientId);

struct ReceivedRelay {
    // Up to the first blank, CR, LF, TAB, VT, FF or NUL: no byte that could
    // end a line or start a field.
    std::string keyword;
    // The tokens after the first blank, up to the first CR (or NUL).
    ParamMap params;
};

ReceivedRelay ParseRelayText(const std::string& pluginCommand);

// The PLUGINCMD line for a received text on a handler: keyword, then as many
// whole echo tokens as the 499-byte echo and the 255-byte line take, leaving
// out tokens keyed "scHandler" or "cmd". Nothing when the keyword alone does
// not fit.
std::optional<std::string> PluginCmdLine(std::int32_t handler, const ReceivedRelay& relay);

constexpr std::size_t kRelayEchoCapacity = 500;

}  // namespace norvane
