// Connection status changes, and the hand-over with "GW_CONNECT" that makes a
// connection established at once be reported all the same.
#pragma once

#include "ts3_host_api.h"

namespace norvane {
// "GW_CONNECT" calls this before it marks the new handler's slot as
// controlled: a status 4 that comes meanwhile is left to EndConnectSetup.
void BeginConnectSetup(uint64 h);
// And this after it has answered: reports the connection as established now
// when the host has already reported it (before or during the set-up) and
// nobody has reported it yet. A connection is reported once either way.
void EndConnectSetup(uint64 h);
}  // namespace norvane
