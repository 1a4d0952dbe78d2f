#include "commands/relay_commands.h"

#include "link/syntax/relay_text.h"
#include "state/host_globals.h"

namespace norvane {

void MessageToGatesCommand(const CommandContext& ctx) {
    if (ctx.params.Raw("cmd").size() < kMinRelayKeywordLength) return;
    const std::string text = BuildRelayText(ctx.params, ctx.slot->ownClientId.load());
    const std::string returnCode = MakeReturnCode();
    ts3Functions.sendPluginCommand(HostHandler(ctx.handler), PluginIdText(), text.c_str(), PluginCommandTarget_SERVER,
                                   nullptr, returnCode.c_str());
}

}  // namespace norvane
