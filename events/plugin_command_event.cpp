// The receiving end of the relay: a text from another gate becomes a
// PLUGINCMD line for the Commander.
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "link/syntax/relay_text.h"
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

void ts3plugin_onPluginCommandEvent(uint64 serverConnectionHandlerID, const char*, const char* pluginCommand, anyID,
                                    const char*, const char*) {
    using namespace norvane;
    Guarded([&] {
        const TS3StatusData* slot = SlotOf(serverConnectionHandlerID);
        if (slot == nullptr || !slot->IsActive() || pluginCommand == nullptr) return;
        const ReceivedRelay relay = ParseRelayText(pluginCommand);
        // The gate's own texts come back from the server too.
        if (relay.params.Number("fromID") == slot->ownClientId.load()) return;
        const auto line = PluginCmdLine(LowBits(serverConnectionHandlerID), relay);
        if (!line) {
            LogLine("relay text dropped: its keyword does not fit a PLUGINCMD line", kLogIdCommands);
            return;
        }
        SendToSocket(*line);
    });
}
