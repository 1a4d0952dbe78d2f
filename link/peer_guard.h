// Only the voice client's own operating-system user may be the Commander: a
// connection whose other end belongs to another user is refused like a second
// Commander, unless the settings file allows every user.
#pragma once

#include <string>

#include "link/peer_owner.h"

namespace norvane {

using PeerOwnerLookup = net::PeerOwner (*)(net::Socket accepted);

struct PeerAdmission {
    bool serve = true;
    // The host log line for this connection; empty for none.
    std::string logLine;
};

// The decision for one accepted connection. With allowOtherUsers the lookup is
// not made at all.
PeerAdmission AdmitPeer(net::Socket accepted, bool allowOtherUsers, PeerOwnerLookup lookup);

// Whether a settings value switches the check off: "1", "true", "yes" or "on".
bool AllowsOtherUsers(const std::string& value);

// The setting as the listener starts: with true every user may connect.
void AllowOtherUsers(bool allow);
// The listener's check of an accepted connection, before it is handed over:
// the setting given last, the system's lookup, and the log line, once.
bool PeerMayConnect(net::Socket accepted);

}  // namespace norvane
