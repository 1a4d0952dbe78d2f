#include "link/syntax/relay_text.h"

#include "link/syntax/line_builder.h"

namespace norvane {
namespace {
// The relay line's own bound, with a field buffer that fits " scHandler=" and
// any 32-bit value (the narrower one would drop negative and large ids).
constexpr LineLimits kPluginCmdLine{kRelayLine.line, 24};
// With NUL, which ends the host's text anyway.
constexpr char kKeywordEnds[] = " \r\n\t\v\f";
}  // namespace

std::string BuildRelayText(const ParamMap& params, std::int32_t ownClientId) {
    LineBuilder text(kCommandLine, params.Raw("cmd"));
    text.Number(" fromID=", ownClientId);
    for (const auto& [key, value] : params.Entries()) {
        if (key == "cmd" || key == "scHandler") continue;
        text.Verbatim(" " + key + "=", value);
    }
    return text.Body();
}

ReceivedRelay ParseRelayText(const std::string& pluginCommand) {
    // The host hands over a C text: nothing after a NUL is part of it.
    const std::string command = pluginCommand.substr(0, pluginCommand.find('\0'));
    const std::size_t keywordEnd = command.find_first_of(kKeywordEnds);
    const std::size_t blank = command.find(' ');
    std::string parameters;
    if (blank != std::string::npos) {
        parameters = command.substr(blank + 1);
        parameters = parameters.substr(0, parameters.find('\r'));
    }
    return ReceivedRelay{command.substr(0, keywordEnd), ParamMap(parameters)};
}

std::optional<std::string> PluginCmdLine(std::int32_t handler, const ReceivedRelay& relay) {
    const std::string terminator = kEventTerminator;
    const std::size_t lineRoom = kPluginCmdLine.line - 1;
    const std::string head = "PLUGINCMD scHandler=" + std::to_string(handler) + " cmd=" + relay.keyword;
    if (head.size() + terminator.size() > lineRoom) return std::nullopt;

    std::size_t echoSize = 0;
    std::size_t lineSize = head.size() + terminator.size();
    LineBuilder line(kPluginCmdLine, "PLUGINCMD");
    line.Number(" scHandler=", handler).Verbatim(" cmd=", relay.keyword);
    for (const auto& [key, value] : relay.params.Tokens()) {
        // The line sets these two itself; a text's own would override them for
        // a Commander whose parser lets a later key win.
        if (key == "scHandler" || key == "cmd") continue;
        const std::size_t tokenSize = 1 + key.size() + 1 + value.size();
        if (echoSize + tokenSize > kRelayEchoCapacity - 1 || lineSize + tokenSize > lineRoom) break;
        echoSize += tokenSize;
        lineSize += tokenSize;
        line.Verbatim(" " + key + "=", value);
    }
    return line.Finish(kEventTerminator);
}

}  // namespace norvane
