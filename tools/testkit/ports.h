// Loopback ports: finding a free one, and telling whether a given process
// listens on one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace norvane::testkit {

// A port that was free on 127.0.0.1 a moment ago (bound with port 0 and
// released); 0 when none could be had.
int FreeLoopbackPort();

// True when process pid holds a listening TCP socket on 127.0.0.1:port. A
// Windows program under wine has its sockets held by the wineserver; its
// holding one counts too.
bool ListensOnLoopback(pid_t pid, int port);

// The machine's IPv4 addresses other than the loopback range, dotted.
std::vector<std::string> NonLoopbackIpv4Addresses();

}  // namespace norvane::testkit
