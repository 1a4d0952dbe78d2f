// What a command handler gets, and the rules that all commands share.
#pragma once

#include <cstdint>
#include <string>

#include "link/line_builder.h"
#include "link/param_map.h"
#include "plugin/status_table.h"

namespace norvane {

struct CommandContext {
    const std::string& parameterText;  // as delivered, still ending with its carriage return
    const ParamMap& params;
};

using CommandHandler = void (*)(const CommandContext&);

// "scHandler" read as a number and widened with its sign.
inline std::int64_t HandlerParam(const CommandContext& ctx) { return ctx.params.Number("scHandler"); }

// The slot of a connection that is under control and established, or null.
TS3StatusData* PassHandlerTest(std::int64_t handler);

// An answer line in the command processor's buffers.
inline LineBuilder AnswerLine(const std::string& keyword) { return LineBuilder(kCommandLine, keyword); }

}  // namespace norvane
