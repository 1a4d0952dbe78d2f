// What a command handler gets, and the rules that all commands share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/syntax/line_builder.h"
#include "link/syntax/param_map.h"
#include "state/host_globals.h"
#include "state/status_table.h"

namespace norvane {

struct CommandContext {
    std::string_view parameterText;  // as delivered, still ending with its carriage return
    const ParamMap& params;
    std::int64_t handler;  // "scHandler" read as a number and widened with its sign
    // For a command whose table row asks for a controlled connection: the
    // slot of that connection, under control and established; never null
    // there, since the dispatch runs no such handler without it. Null for
    // every other command.
    TS3StatusData* slot;
};

using CommandHandler = void (*)(const CommandContext&);

// "userID" read as a number and cut to its low 16 bits.
inline anyID ClientParam(const CommandContext& ctx) { return ClientIdOf(ctx.params.Number("userID")); }
// A channel id parameter, widened with its sign to 64 bits.
inline uint64 ChannelParam(const CommandContext& ctx, const char* key) {
    return WidenChannelId(ctx.params.Number(key));
}

// An answer line in the command processor's buffers.
inline LineBuilder AnswerLine(std::string_view keyword) { return LineBuilder(kCommandLine, keyword); }

}  // namespace norvane
