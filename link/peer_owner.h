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
    Unknown,  // the system cannot be asked; PeerOwner::detail says why
    // The other end is gone or was never there as the connection claims (it
    // closed or was reset before it could be told, the connection has no
    // addresses any more, the system has no socket for the other end): no
    // user is named, while what it sent may still wait to be read.
    Closed,
};

struct PeerOwner {
    PeerUser user = PeerUser::Unknown;
    // Same: empty. Other: who, as the system names it ("uid 65534 (nobody)",
    // a SID with its account name). Unknown: why the system cannot be asked.
    // Closed: how the end was found gone, or empty.
    std::string detail;
};

// Asks the system once for the owner of the peer's socket of an accepted TCP
// connection on the loopback address and compares it with the user the calling
// process runs as. Waits for nothing beyond the system's own answer (bounded),
// never throws, and leaves the connection as it is.
PeerOwner FindPeerOwner(Socket accepted);

// Why this system never names the owner of a peer (under wine every process
// has the same made-up user and the TCP table names no process for a Linux
// program's socket); empty where it does.
std::string PeerOwnersNeverTold();

}  // namespace norvane::net
