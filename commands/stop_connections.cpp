#include "commands/stop_connections.h"

#include "state/host_results.h"
#include "state/host_globals.h"
#include "state/status_table.h"

namespace norvane {

void StopAllConnections(const char* quitMessage) {
    if (!HostAvailable()) return;
    ForEachHandler([quitMessage](uint64 h) {
        int status = 0;
        if (ts3Functions.getConnectionStatus(h, &status) == ERROR_ok && status > STATUS_DISCONNECTED) {
            ts3Functions.stopConnection(h, quitMessage);
            if (TS3StatusData* slot = SlotOf(h)) slot->Release();
        }
        return true;
    });
}

}  // namespace norvane
