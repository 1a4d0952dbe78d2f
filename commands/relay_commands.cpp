#include "commands/relay_commands.h"

#include "link/relay_text.h"
#include "plugin/host_globals.h"

namespace norvane {

void MessageToGatesCommand(const CommandContext& ctx) {
    const std::int64_t handler = HandlerParam(ctx);
    const TS3StatusData* slot = PassHandlerTest(handler);
    if (slot == nullptr) return;
    if (ctx.params.Raw("cmd").size() < kMinRelayKeywordLength) return;
    const std::string text = BuildRelayText(ctx.params, slot->ownClientId.load());
    const std::string returnCode = MakeReturnCode();
    ts3Functions.sendPluginCommand(static_cast<uint64>(handler), PluginIdText(), text.c_str(),
                                   PluginCommandTarget_SERVER, nullptr, returnCode.c_str());
}

}  // namespace norvane
