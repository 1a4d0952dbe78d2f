#include "commands/general_commands.h"

#include <cstdlib>

#include "state/wall_clock.h"
#include "link/controller_link.h"
#include "link/controller_socket.h"
#include "state/host_globals.h"
#include "state/host_results.h"
#include "state/hot_path.h"
#include "commands/stop_connections.h"

namespace norvane {
namespace {
constexpr int kApiVersion = TS3_PLUGIN_API_VERSION;
constexpr int kGateApiVersion = 1;
constexpr unsigned kExitWaitMs = 2000;

std::string_view WithoutTrailingCarriageReturns(std::string_view text) {
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

std::string ClientLibVersion() {
    std::string text;
    ReadHostText([](char** version) { return ts3Functions.getClientLibVersion(version); }, text);
    return text;
}

void SendConnectReset(std::int64_t handler, bool statusUnknown) {
    LineBuilder line = AnswerLine("CONNECT");
    line.Number(" scHandler=", HandlerField(handler)).Number(" status=", 0).Number(" error=", 0);
    if (statusUnknown) line.Piece(" cmd=RESET_CONNECTION");
    SendToSocket(line.Finish(kTerminator));
}
}  // namespace

void HelloCommand(const CommandContext&) {
    // Sent even when the host cannot tell its version, so the line keeps its keyword.
    LineBuilder line = AnswerLine("WHOAMI");
    line.Text(" libVersion=", ClientLibVersion())
        .Piece(" ClientType=TS3")
        .Number(" API=", kApiVersion)
        .Number(" gateAPI=", kGateApiVersion)
        .Verbatim(" PORT=", LINKPORTSC)
        .Text(" ClientPath=", appPath);
    SendToSocket(line.Finish(kTerminator));
}

NORVANE_HOT void PingCommand(const CommandContext& ctx) {
    SendToSocket(AnswerLine("PONG ").Verbatim("", ctx.parameterText).Line(kTerminator));
}

void LinkPingCommand(const CommandContext& ctx) {
    if (ctx.handler == 0) return;
    SendToSocket(
        AnswerLine("GW_PONG ").Verbatim("", WithoutTrailingCarriageReturns(ctx.parameterText)).Finish(kTerminator));
}

void GatePingCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    if (handler == 0) return;
    const std::uint64_t now = GetTimestamp();
    TS3StatusData* slot = SlotOf(handler);
    if (slot != nullptr) slot->PingSeen(static_cast<std::uint32_t>(now));

    const std::string text = LineBuilder(kCommandLine, "GATE_PING")
                                 .Number(" fromID=", SlotOrBlank(handler).ownClientId.load())
                                 .Number(" timestamp=", static_cast<std::int32_t>(static_cast<std::uint32_t>(now)))
                                 .Body();
    const std::string returnCode = MakeReturnCode();
    const uint64 hostHandler = HostHandler(handler);
    ts3Functions.sendPluginCommand(hostHandler, PluginIdText(), text.c_str(), PluginCommandTarget_SERVER, nullptr,
                                   returnCode.c_str());

    int status = 0;
    const bool statusKnown = ts3Functions.getConnectionStatus(hostHandler, &status) == ERROR_ok;
    if (statusKnown && status == STATUS_CONNECTION_ESTABLISHED) return;
    // The slot forgets the connection before the Commander hears of it: an
    // event that comes after the line must find no own channel.
    if (slot != nullptr) slot->ForgetPlace();
    SendConnectReset(handler, !statusKnown);
}

void StartingCommand(const CommandContext&) { SendToSocket(AnswerLine("STARTING ").Finish(kTerminator)); }

void AppPathCommand(const CommandContext&) {
    SendToSocket(AnswerLine("APPPATH ").Text(" path=", appPath).Finish(kTerminator));
}

void ExitClientCommand(const CommandContext&) {
    // The order matters: connections are stopped first and get two seconds to close, then QUIT is
    // sent and gets two more to leave before the process ends. The calling thread is blocked
    // throughout, and std::exit does not return.
    StopAllConnections("*** QRT ***");
    SleepMilliseconds(kExitWaitMs);
    SendToSocket("QUIT errorID=0 \r");
    SleepMilliseconds(kExitWaitMs);
    std::exit(0);
}

}  // namespace norvane
