/*
 * Walks the host's handler list, stops each connection that is not disconnected and clears the
 * active mark of its slot.
 */
#include "plugin/stop_connections.h"

#include "plugin/host_globals.h"
#include "plugin/status_table.h"

namespace norvane {

void StopAllConnections(const char* quitMessage) {
    if (!HostAvailable()) return;
    uint64* handlers = nullptr;
    if (ts3Functions.getServerConnectionHandlerList(&handlers) != ERROR_ok || handlers == nullptr) return;
    for (const uint64* h = handlers; *h != 0; ++h) {
        int status = 0;
        // A handler whose status cannot be read is skipped like a disconnected one, and its slot
        // stays untouched.
        if (ts3Functions.getConnectionStatus(*h, &status) != ERROR_ok || status <= STATUS_DISCONNECTED) continue;
        ts3Functions.stopConnection(*h, quitMessage);
        if (TS3StatusData* slot = HostSlot(*h)) slot->active.store(0);
    }
    ts3Functions.freeMemory(handlers);
}

}  // namespace norvane
