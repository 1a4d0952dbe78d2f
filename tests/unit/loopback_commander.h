// A Commander on loopback TCP, for unit tests that run the link in process.
#pragma once

#if !defined(_WIN32)
#include <cstddef>
#include <filesystem>
#include <string>

#include "scratch_dir.h"

namespace norvane::test {

// A fresh working directory whose settings file names a free port, for a
// link started in process; the previous working directory comes back at Leave.
class LinkPlace {
public:
    // False when no directory, port or file could be had.
    bool Enter();
    void Leave();
    int Port() const { return port_; }

private:
    ScratchDir scratch_{"norvane-link-"};
    std::filesystem::path saved_;
    int port_ = 0;
};

// A port nobody listens on at the moment; 0 when none could be found.
int FreePort();
// Connects to 127.0.0.1:port, retrying while the listener is not yet
// listening; -1 on failure. A receiveBuffer above 0 is set before connecting.
int ConnectTo(int port, int receiveBuffer = 0);

struct Received {
    std::string bytes;
    bool ended = false;  // an orderly end of stream
    bool reset = false;
};
// Reads until the stream ends or fails, or until want bytes came (want 0: no
// limit), within boundMs.
Received ReadFrom(int fd, std::size_t want, int boundMs);
// Waits at most boundMs for the link to name a connection as the one lines go
// to: a Commander has its greeting a moment before host lines reach it.
bool Attached(int boundMs);

}  // namespace norvane::test
#endif
