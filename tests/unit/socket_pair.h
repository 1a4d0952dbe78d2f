// A connected pair of stream sockets for unit tests that read what the link
// sends: a socket pair on POSIX systems, a loopback TCP connection on Windows
// (which has no socket pairs). Both ends are non-blocking, as the link's own
// connections are; reads go through the link's socket calls.
#pragma once

#include <cstddef>
#include <string>

#include "link/socket_calls.h"

namespace norvane::test {

// ends[0] for the link, ends[1] for the test; false when none could be made.
bool MakeSocketPair(net::Socket ends[2]);
// A loopback TCP connection everywhere, as the Commander's is: a send to it
// may go out in part.
bool MakeLoopbackPair(net::Socket ends[2]);
bool SetSendBuffer(net::Socket socket, int bytes);
// Exactly size bytes within timeoutMs, or false.
bool ReadExactly(net::Socket socket, char* buffer, std::size_t size, int timeoutMs);
// What has arrived by now. Loopback TCP may hand over bytes a moment after the
// send returned, so on Windows it waits until the socket has been quiet briefly.
std::string ReadAvailable(net::Socket socket);
// Everything until the peer closes, or until timeoutMs passes.
std::string ReadUntilClosed(net::Socket socket, int timeoutMs);

}  // namespace norvane::test
