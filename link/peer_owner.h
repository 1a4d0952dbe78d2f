// Which operating-system user owns the other end of an accepted loopback
// connection, beside the socket calls and in their style: one small platform
// call (peer_owner_linux.cpp, peer_owner_win.cpp) with this contract.
#pragma once

#include <string>

#include "link/socket_calls.h"

namespace norvane::net {

enum class PeerUser {
    Same,     // the user this process runs as
    Other,    // another user; PeerOwner::user names it
    Unknown,  // the system could not tell; PeerOwner::detail says why
    // The other end closed before it could be told: its user is no longer
    // named, while what it sent still waits to be read.
    Closed,
};

struct PeerOwner {
    PeerUser user = PeerUser::Unknown;
    // Same: empty. Other: who, as the system names it ("uid 65534 (nobody)",
    // a SID with its account name). Unknown: why the owner could not be told.
    std::string detail;
};

// Asks the system once for the owner of the peer's socket of an accepted TCP
// connection on the loopback address and compares it with the user the calling
// process runs as. Waits for nothing beyond the system's own answer (bounded),
// never throws, and leaves the connection as it is.
PeerOwner FindPeerOwner(Socket accepted);

}  // namespace norvane::net
