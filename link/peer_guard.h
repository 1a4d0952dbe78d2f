// Only the voice client's own operating-system user may be the Commander: a
// connection whose other end belongs to another user, is gone, or whose owner
// the system cannot be asked for is refused like a second Commander, unless
// the settings file allows every user.
#pragma once

#include <optional>
#include <string>

#include "link/clock.h"
#include "link/peer_owner.h"
#include "link/rate_limited_log.h"

namespace norvane {

using PeerOwnerLookup = net::PeerOwner (*)(net::Socket accepted);

struct PeerAdmission {
    bool serve = true;
    // The host log line for this connection; empty for none.
    std::string logLine;
    // What was found, which names the line's kind for the rate of logging.
    net::PeerUser user = net::PeerUser::Same;
};

// The decision for one accepted connection. With allowOtherUsers the lookup is
// not made at all.
PeerAdmission AdmitPeer(net::Socket accepted, bool allowOtherUsers, PeerOwnerLookup lookup);

// The listener's check of each accepted connection, before it is held on
// trial or handed over. Used by the listener thread only.
class PeerGuard {
public:
    PeerGuard();

    // The setting as the listener starts: with true every user may connect.
    // Where the system never names a peer's owner (wine) every user is served
    // too, and the log says so here, once.
    void AllowOtherUsers(bool allow);
    // The setting given last, the system's lookup, and the log line at a
    // bounded rate.
    bool PeerMayConnect(net::Socket accepted);
    // Writes the refusal lines held back whose time has come (all of them
    // with flushAll, as the listener ends); returns when the next is due.
    std::optional<SteadyTime> WriteDueRefusalLines(bool flushAll = false);

private:
    bool allowOtherUsers_ = false;
    RateLimitedLog refusalLog_;
};

}  // namespace norvane
