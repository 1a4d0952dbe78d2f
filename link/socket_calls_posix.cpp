// The POSIX side of the link's socket calls.
#ifndef _WIN32

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "link/listen_outcome.h"
#include "link/socket_calls.h"
#include "state/hot_path.h"

namespace norvane::net {
namespace {
// Carries the link's TCP traffic with non-waiting calls on POSIX descriptors. OpenListener yields
// a non-blocking listener, and Accept takes connections from it that stay blocking, so Receive and
// Send ask for no waiting call by call while ReceiveWaiting can sleep in recv. Errors come back as
// kWouldBlock or kFailed, read from errno straight after the failed call. Wait puts the watched
// sockets and the read end of a WakeUp's pipe into one poll, which lets another thread end it by
// writing a byte.
int Fd(Socket socket) { return static_cast<int>(socket); }

// POSIX lets the two codes differ, so both are tested. errno has to be read before another call
// can overwrite it.
bool RetryLater() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Adds O_NONBLOCK to the flags already set; if they cannot be read, the descriptor is left as it
// was.
void SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Frees the resolved list at each way out of OpenListener, the failure returns included.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head != nullptr) ::freeaddrinfo(head);
    }
};

#ifdef POLLRDHUP
constexpr short kPeerClosedEvent = POLLRDHUP;
#else
// Without POLLRDHUP nothing is asked for, and PeerHasClosed sees only the hang-ups and errors that
// poll reports unasked.
constexpr short kPeerClosedEvent = 0;
#endif
}  // namespace

bool StartSockets() { return true; }
void StopSockets() {}

Socket OpenListener(const char* portText, ListenFailure* failure, int* systemError) {
    const ListenOutcome outcome(failure, systemError);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = 0;  // no passive flag: with no host name this resolves to 127.0.0.1
    AddressList addresses;
    const int resolved = ::getaddrinfo(nullptr, portText, &hints, &addresses.head);
    if (resolved != 0 || addresses.head == nullptr) return outcome.Failed(ListenFailure::Resolve, resolved);
    const addrinfo* first = addresses.head;
    const int fd = ::socket(first->ai_family, first->ai_socktype | SOCK_CLOEXEC, first->ai_protocol);
    if (fd < 0) return outcome.Failed(ListenFailure::Create, errno);
    // Connections of an earlier run still in TIME_WAIT must not keep a restarted
    // plug-in off its port; a port another program listens on still fails.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd, first->ai_addr, first->ai_addrlen) != 0) {
        const int code = errno;
        ::close(fd);
        return outcome.Failed(ListenFailure::Bind, code);
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        const int code = errno;
        ::close(fd);
        return outcome.Failed(ListenFailure::Listen, code);
    }
    SetNonBlocking(fd);
    return outcome.Opened(fd);
}

std::string ListenFailureReason(ListenFailure step, int systemError) {
    if (step == ListenFailure::Resolve) {
        return "the port could not be resolved (" + std::string(::gai_strerror(systemError)) + ")";
    }
    const std::string system = "(" + std::system_category().message(systemError) + ")";
    if (systemError == EADDRINUSE) return "the port is in use by another program " + system;
    if (systemError == EACCES) return "ports below 1024 need privileges " + system;
    return std::string(step == ListenFailure::Create ? "no socket could be made " : "the port could not be opened ") +
           system;
}

Socket Accept(Socket listener) {
    // Blocking, for ReceiveWaiting; every other call passes MSG_DONTWAIT.
    const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return kNoSocket;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// The size must be above zero: recv into an empty buffer gives 0, which here means that the peer
// closed.
long Receive(Socket socket, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(Fd(socket), buffer, size, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return RetryLater() ? kWouldBlock : kFailed;
    }
}

NORVANE_HOT long ReceiveWaiting(Socket socket, char* buffer, std::size_t size, WakeUp*) {
    for (;;) {
        const ssize_t n = ::recv(Fd(socket), buffer, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return RetryLater() ? kWouldBlock : kFailed;
    }
}

NORVANE_HOT long Send(Socket socket, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::send(Fd(socket), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) return static_cast<long>(n);
        if (n == 0) return kWouldBlock;
        if (errno == EINTR) continue;
        return RetryLater() ? kWouldBlock : kFailed;
    }
}

bool PeerHasClosed(Socket socket) {
    pollfd pfd{Fd(socket), kPeerClosedEvent, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (kPeerClosedEvent | POLLHUP | POLLERR)) != 0;
}

void ShutdownSending(Socket socket) { ::shutdown(Fd(socket), SHUT_WR); }
void ShutdownBoth(Socket socket) { ::shutdown(Fd(socket), SHUT_RDWR); }
void Close(Socket socket) {
    if (socket != kNoSocket) ::close(Fd(socket));
}

WakeUp::WakeUp() {
    int fds[2];
    // Both ends must be non-blocking: Signal may not stall on a full pipe, and Clear stops when a
    // read finds nothing left. If the pipe cannot be made, both ends stay kNoSocket and Wait goes
    // on without a wake-up.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        receiving_ = fds[0];
        sending_ = fds[1];
    }
}

WakeUp::~WakeUp() {
    Close(receiving_);
    Close(sending_);
}

bool WakeUp::Valid() const { return receiving_ != kNoSocket; }

void WakeUp::Signal() {
    const char byte = 1;
    // A full pipe already holds a signal.
    while (::write(Fd(sending_), &byte, 1) < 0 && errno == EINTR) {
    }
}

// Empties the pipe however many signals it holds: after 100 of them the reads give 64, 36 and then
// -1, which ends the loop.
void WakeUp::Clear() {
    char drain[64];
    while (::read(Fd(receiving_), drain, sizeof drain) > 0) {
    }
}

WaitResult Wait(Watch* watches, std::size_t count, WakeUp* wake, int timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        Watch& watch = watches[i];
        watch.readable = watch.writable = false;
        const short events = static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
        fds.push_back({Fd(watch.socket), events, 0});
    }
    const bool withWake = wake != nullptr && wake->Valid();
    // The wake entry goes last, so fds[i] still belongs to watches[i] and fds.back() is the
    // wake-up.
    if (withWake) fds.push_back({Fd(wake->Handle()), POLLIN, 0});
    int ready = 0;
    do {
        ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return WaitResult::Failed;
    if (ready == 0) return WaitResult::TimedOut;
    for (std::size_t i = 0; i < count; ++i) {
        const short got = fds[i].revents;
        // poll reports these three even when they were not asked for. A watch with only read set
        // that gets POLLHUP becomes readable but not writable, and the next Receive then tells
        // what happened.
        const bool broken = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        watches[i].readable = watches[i].read && ((got & POLLIN) != 0 || broken);
        watches[i].writable = watches[i].write && ((got & POLLOUT) != 0 || broken);
    }
    // Checked after the flags are filled in, so a caller that is woken up still learns which
    // sockets are ready.
    if (withWake && fds.back().revents != 0) return WaitResult::WokenUp;
    return WaitResult::Ready;
}

}  // namespace norvane::net

#endif  // _WIN32
