#include "commands/channel_commands.h"

#include "link/controller_socket.h"
#include "state/host_globals.h"

namespace norvane {
namespace {
constexpr int kAlreadyThere = 101;
constexpr int kNothingToGoBackTo = 102;

void SendMoveError(std::int64_t handler, int code) {
    SendToSocket(AnswerLine("GW_ERROR")
                     .Number(" scHandler=", HandlerField(handler))
                     .Number(" errorCode=", code)
                     .Finish(kTerminator));
}

void RequestMove(uint64 h, const TS3StatusData& slot, std::int32_t channel, const std::string& password) {
    ts3Functions.requestClientMove(h, static_cast<anyID>(slot.ownClientId.load()), WidenChannelId(channel),
                                   password.c_str(), MakeReturnCode().c_str());
}

// The message of a poke or text message when it is long enough to be sent.
bool LongEnough(const std::string& message) { return message.size() > kShortMessageLimit; }
}  // namespace

void MoveToChannelCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    TS3StatusData* slot = ctx.slot;
    const std::int32_t target = ctx.params.Number("chanID");
    const std::int32_t current = slot->ownChannelId.load();
    if (current == target) {
        SendMoveError(handler, kAlreadyThere);
        return;
    }
    // Set before the request, and kept if the host refuses the move.
    slot->MarkReturn(current);
    RequestMove(HostHandler(handler), *slot, target, ctx.params.Raw("chanPWD"));
}

void BackToChannelCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    const TS3StatusData* slot = ctx.slot;
    const std::int32_t back = slot->returnChannelId.load();
    if (back <= 0 || back == slot->ownChannelId.load()) {
        SendMoveError(handler, kNothingToGoBackTo);
        return;
    }
    RequestMove(HostHandler(handler), *slot, back, ctx.params.Raw("chanPWD"));
}

void PokeCommand(const CommandContext& ctx) {
    const std::string message = ctx.params.Text("message");
    if (!LongEnough(message)) return;
    ts3Functions.requestClientPoke(HostHandler(ctx.handler), ClientParam(ctx), message.c_str(),
                                   MakeReturnCode().c_str());
}

void MessageToClientCommand(const CommandContext& ctx) {
    const std::string message = ctx.params.Text("message");
    if (!LongEnough(message)) return;
    ts3Functions.requestSendPrivateTextMsg(HostHandler(ctx.handler), message.c_str(), ClientParam(ctx),
                                           MakeReturnCode().c_str());
}

void MessageToChannelCommand(const CommandContext& ctx) {
    const std::string message = ctx.params.Text("message");
    if (!LongEnough(message)) return;
    // Always the channel the own client is in.
    ts3Functions.requestSendChannelTextMsg(HostHandler(ctx.handler), message.c_str(),
                                           WidenChannelId(ctx.slot->ownChannelId.load()), MakeReturnCode().c_str());
}

}  // namespace norvane
