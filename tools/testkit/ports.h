// Loopback ports: finding a free one, reserving it among the kit's users, and
// telling whether a given process listens on one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace norvane::testkit {

// A port that was free on 127.0.0.1 a moment ago (bound with port 0 and
// released); 0 when none could be had.
int FreeLoopbackPort();

// A free loopback port that no other reservation on this machine holds while
// this one lives (a lock on the port's byte of one shared lock file). Under
// wine the kit cannot tell which program a listener belongs to, so two
// simulators started side by side, by one test run or by two, must never be
// handed the same port. Port() is 0 when no port could be had.
class PortReservation {
public:
    PortReservation() = default;
    static PortReservation Take();
    // The given port, once no other reservation holds it, waiting at most
    // wait; Port() is 0 when it stayed held (the port may still be free:
    // a simulator may try it all the same).
    static PortReservation Hold(int port, std::chrono::milliseconds wait);
    PortReservation(PortReservation&& other) noexcept;
    PortReservation& operator=(PortReservation&& other) noexcept;
    ~PortReservation();
    int Port() const { return port_; }

private:
    PortReservation(int port, int fd) : port_(port), fd_(fd) {}
    int port_ = 0;
    int fd_ = -1;
};

// True when process pid holds a listening TCP socket on 127.0.0.1:port. A
// Windows program under wine has its sockets held by the wineserver; its
// holding one counts too.
bool ListensOnLoopback(pid_t pid, int port);

// The machine's IPv4 addresses other than the loopback range, dotted.
std::vector<std::string> NonLoopbackIpv4Addresses();

}  // namespace norvane::testkit
