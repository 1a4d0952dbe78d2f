// The host's server connection handlers, walked the one way every user needs.
#pragma once

#include "plugin/host_globals.h"

namespace norvane {
// Calls visit(handler) for each handler in the host's order up to the list's
// terminating 0, then releases the list; visit returns false to stop early.
// False when the host could not give the list.
template <typename Visit>
bool ForEachHandler(Visit visit) {
    uint64* handlers = nullptr;
    if (ts3Functions.getServerConnectionHandlerList(&handlers) != ERROR_ok || handlers == nullptr) return false;
    for (const uint64* h = handlers; *h != 0; ++h) {
        if (!visit(*h)) break;
    }
    ts3Functions.freeMemory(handlers);
    return true;
}
}  // namespace norvane
