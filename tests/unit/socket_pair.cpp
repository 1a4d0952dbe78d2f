#include "socket_pair.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>

namespace norvane::test {
namespace {
using Clock = std::chrono::steady_clock;

#if defined(_WIN32)
constexpr int kQuietMs = 50;

bool LoopbackPair(net::Socket ends[2]) {
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 && ::listen(listener, 1) == 0) {
        client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (client != INVALID_SOCKET && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            server = ::accept(listener, nullptr, nullptr);
        }
    }
    ::closesocket(listener);
    if (server == INVALID_SOCKET) {
        if (client != INVALID_SOCKET) ::closesocket(client);
        return false;
    }
    for (SOCKET end : {server, client}) {
        u_long on = 1;
        ::ioctlsocket(end, FIONBIO, &on);
        const BOOL noDelay = TRUE;
        ::setsockopt(end, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    }
    ends[0] = static_cast<net::Socket>(server);
    ends[1] = static_cast<net::Socket>(client);
    return true;
}
#else
constexpr int kQuietMs = 0;

bool LoopbackPair(net::Socket ends[2]) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int client = -1, server = -1;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 && ::listen(listener, 1) == 0) {
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
    }
    ::close(listener);
    if (server < 0) {
        if (client >= 0) ::close(client);
        return false;
    }
    // Non-blocking mode is set only now, because a non-blocking connect could return before the
    // connection stands and would count as a failure above.
    for (const int end : {server, client}) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL, 0) | O_NONBLOCK);
        const int noDelay = 1;
        ::setsockopt(end, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }
    ends[0] = server;
    ends[1] = client;
    return true;
}
#endif

int MsUntil(Clock::time_point deadline) {
    // Cuts fractions of a millisecond and turns a passed deadline into 0, so the result is never a
    // negative timeout: 0.9 ms left gives 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits at most timeoutMs for socket to become readable.
bool Readable(net::Socket socket, int timeoutMs) {
    net::Watch watch{socket, true, false, false, false};
    return net::Wait(&watch, 1, nullptr, timeoutMs) == net::WaitResult::Ready && watch.readable;
}
}  // namespace

bool MakeSocketPair(net::Socket ends[2]) {
#if defined(_WIN32)
    return net::StartSockets() && LoopbackPair(ends);
#else
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
    ends[0] = fds[0];
    ends[1] = fds[1];
    return true;
#endif
}

bool MakeLoopbackPair(net::Socket ends[2]) {
#if defined(_WIN32)
    if (!net::StartSockets()) return false;
#endif
    return LoopbackPair(ends);
}

// The kernel takes the size as a request (Linux doubles it and caps it at a system limit), so true
// does not promise exactly this many bytes.
bool SetSendBuffer(net::Socket socket, int bytes) {
#if defined(_WIN32)
    return ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
                        sizeof bytes) == 0;
#else
    return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
#endif
}

// The deadline is fixed once for the whole call, so 9 bytes arriving as 4 and then 5 share one
// timeoutMs. On false, buffer may hold the bytes received so far, and they are gone from the
// socket.
bool ReadExactly(net::Socket socket, char* buffer, std::size_t size, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    while (got < size) {
        const long n = net::Receive(socket, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n != net::kWouldBlock || !Readable(socket, MsUntil(deadline))) return false;
    }
    return true;
}

namespace {
// Receives until the socket ends or, once nothing is waiting, moreComes()
// says nothing more came.
template <typename MoreComes>
std::string ReadWhile(net::Socket socket, MoreComes moreComes) {
    std::string received;
    char buffer[4096];
    for (;;) {
        const long n = net::Receive(socket, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // A closed peer, an error and a refusal by moreComes() all end here with the bytes so far;
        // the caller cannot tell them apart.
        if (n != net::kWouldBlock || !moreComes()) return received;
    }
}
}  // namespace

std::string ReadAvailable(net::Socket socket) {
    // With kQuietMs at 0 the first kWouldBlock ends the read. Otherwise each arrival starts a new
    // quiet period: bytes at 0, 40 and 80 ms lead to a return at about 130 ms.
    return ReadWhile(socket, [&] { return kQuietMs != 0 && Readable(socket, kQuietMs); });
}

std::string ReadUntilClosed(net::Socket socket, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return ReadWhile(socket, [&] { return Readable(socket, MsUntil(deadline)); });
}

}  // namespace norvane::test
