// The Winsock side of the link's socket calls.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>
#include <vector>

#include "link/listen_outcome.h"
#include "link/socket_calls.h"

namespace norvane::net {
namespace {
// Carries the link's TCP traffic over Winsock, where sockets are made non-blocking once and then
// stay so. Receive and Send therefore need no flag per call, and ReceiveWaiting is built from Wait
// followed by Receive. WSAPoll takes only sockets, so a WakeUp is a connected loopback pair:
// Signal sends a byte into one end and Wait polls the other beside the watched sockets. Winsock
// counts its users, so each successful Started needs one WSACleanup, whether it was made by
// StartSockets or by a WakeUp.
SOCKET Native(Socket socket) { return static_cast<SOCKET>(socket); }
Socket Wrap(SOCKET handle) { return handle == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(handle); }

// Winsock keeps its error apart from errno, per thread, and a later call may replace it, so this
// must directly follow the failed call.
bool RetryLater() { return WSAGetLastError() == WSAEWOULDBLOCK; }

void SetNonBlocking(SOCKET handle) {
    u_long on = 1;
    ::ioctlsocket(handle, FIONBIO, &on);
}

// A socket that a program the plug-in's host starts does not inherit.
SOCKET NewSocket(int family, int type, int protocol) {
    return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Frees the resolved list at each way out of OpenListener, the failure returns included.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head != nullptr) ::freeaddrinfo(head);
    }
};

// On true the caller holds one Winsock reference and owes a WSACleanup; on false it holds none.
bool Started(WORD version) {
    WSADATA data;
    if (::WSAStartup(version, &data) != 0) return false;
    // WSAStartup can succeed with a lower version than the one asked for. That success has already
    // taken a reference, so it is given back before reporting failure.
    if (data.wVersion != version) {
        ::WSACleanup();
        return false;
    }
    return true;
}

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);

// Both ends of a connected loopback pair, for the wake-up: Winsock can wait
// only on sockets.
bool LoopbackPair(SOCKET* receiving, SOCKET* sending) {
    *receiving = *sending = INVALID_SOCKET;
    SOCKET listener = NewSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int size = sizeof address;
    const BOOL exclusive = TRUE;
    ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 && ::listen(listener, 1) == 0;
    if (ok) {
        *sending = NewSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ok = *sending != INVALID_SOCKET &&
             ::connect(*sending, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (ok) {
        // Only the connection just made may become the receiving end.
        sockaddr_in local{}, peer{};
        int localSize = sizeof local, peerSize = sizeof peer;
        ok = ::getsockname(*sending, reinterpret_cast<sockaddr*>(&local), &localSize) == 0;
        *receiving = ok ? ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize) : INVALID_SOCKET;
        ok = *receiving != INVALID_SOCKET && peer.sin_port == local.sin_port &&
             peer.sin_addr.s_addr == local.sin_addr.s_addr;
    }
    ::closesocket(listener);
    if (!ok) {
        if (*receiving != INVALID_SOCKET) ::closesocket(*receiving);
        if (*sending != INVALID_SOCKET) ::closesocket(*sending);
        *receiving = *sending = INVALID_SOCKET;
        return false;
    }
    const BOOL on = TRUE;
    ::setsockopt(*sending, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    SetNonBlocking(*receiving);
    SetNonBlocking(*sending);
    return true;
}
}  // namespace

// Each call that returns true is to be matched by one StopSockets.
bool StartSockets() { return Started(kWinsockVersion); }
void StopSockets() { ::WSACleanup(); }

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
    const SOCKET handle = NewSocket(first->ai_family, first->ai_socktype, first->ai_protocol);
    if (handle == INVALID_SOCKET) return outcome.Failed(ListenFailure::Create, ::WSAGetLastError());
    // Exclusive use of the address: SO_REUSEADDR would let another program
    // bind the same port on Windows and take the Commander's connection.
    const BOOL exclusive = TRUE;
    ::setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    if (::bind(handle, first->ai_addr, static_cast<int>(first->ai_addrlen)) != 0) {
        const int code = ::WSAGetLastError();
        ::closesocket(handle);
        return outcome.Failed(ListenFailure::Bind, code);
    }
    if (::listen(handle, SOMAXCONN) != 0) {
        const int code = ::WSAGetLastError();
        ::closesocket(handle);
        return outcome.Failed(ListenFailure::Listen, code);
    }
    SetNonBlocking(handle);
    return outcome.Opened(Wrap(handle));
}

std::string ListenFailureReason(ListenFailure step, int systemError) {
    // The system's text in the user's language, as UTF-8 for the host.
    wchar_t* wide = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text;
    if (length > 0) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            text.resize(static_cast<std::size_t>(size));
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        }
    }
    if (wide != nullptr) ::LocalFree(wide);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    const std::string system = "(error " + std::to_string(systemError) + (text.empty() ? "" : ": " + text) + ")";
    if (step == ListenFailure::Resolve) return "the port could not be resolved " + system;
    if (systemError == WSAEADDRINUSE) return "the port is in use by another program " + system;
    // What a port held for exclusive use by another program, or reserved by
    // the system, gives.
    if (systemError == WSAEACCES) return "the system denies this port (held by another program, or reserved) " + system;
    return std::string(step == ListenFailure::Create ? "no socket could be made " : "the port could not be opened ") +
           system;
}

Socket Accept(Socket listener) {
    const SOCKET handle = ::accept(Native(listener), nullptr, nullptr);
    if (handle == INVALID_SOCKET) return kNoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    // Receive and Send pass no flag against waiting, so the socket itself must be non-blocking or
    // they could stall their caller.
    SetNonBlocking(handle);
    const BOOL on = TRUE;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return Wrap(handle);
}

// The size must be above zero, as 0 stands for the peer's close, and must fit an int, which is
// what recv takes.
long Receive(Socket socket, char* buffer, std::size_t size) {
    const int n = ::recv(Native(socket), buffer, static_cast<int>(size), 0);
    if (n >= 0) return n;
    return RetryLater() ? kWouldBlock : kFailed;
}

long ReceiveWaiting(Socket socket, char* buffer, std::size_t size, WakeUp* wake) {
    // Winsock has no waiting receive on a non-blocking socket: wait, then take.
    Watch watch{socket, true, false, false, false};
    // The wait has no time limit, so it ends by readiness, a signal or a failure.
    const WaitResult result = Wait(&watch, 1, wake, -1);
    if (result == WaitResult::Failed) return kFailed;
    // Signals last until cleared; left in place, this one would end the next wait at once. Receive
    // still runs afterwards, so bytes that arrived together with the signal are returned, and a
    // signal alone gives kWouldBlock.
    if (result == WaitResult::WokenUp) wake->Clear();
    return Receive(socket, buffer, size);
}

// The count may be smaller than size, and the caller has to send the remainder itself.
long Send(Socket socket, const char* data, std::size_t size) {
    const int n = ::send(Native(socket), data, static_cast<int>(size), 0);
    if (n > 0) return n;
    if (n == 0) return kWouldBlock;
    return RetryLater() ? kWouldBlock : kFailed;
}

bool PeerHasClosed(Socket socket) {
    WSAPOLLFD pfd{Native(socket), POLLRDNORM, 0};
    if (::WSAPoll(&pfd, 1, 0) <= 0) return false;
    if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    if ((pfd.revents & POLLRDNORM) == 0) return false;
    // Readable: either data or the end of the stream; a look tells which.
    char byte;
    // MSG_PEEK leaves the byte in the queue for Receive. A result of 1 means data is waiting and
    // gives false, 0 is the end of the stream, and an error other than would-block counts as
    // closed.
    const int n = ::recv(Native(socket), &byte, 1, MSG_PEEK);
    return n == 0 || (n < 0 && !RetryLater());
}

void ShutdownSending(Socket socket) { ::shutdown(Native(socket), SD_SEND); }
void ShutdownBoth(Socket socket) { ::shutdown(Native(socket), SD_BOTH); }
void Close(Socket socket) {
    if (socket != kNoSocket) ::closesocket(Native(socket));
}

// The pair holds a Winsock reference of its own, since a wake-up may be made
// before the listener has started the socket library; it is never released
// because the wake-ups live as long as the library.
WakeUp::WakeUp() {
    // Without Winsock both ends stay kNoSocket: Valid is false, Signal and Clear do nothing, and
    // Wait polls only the watched sockets.
    if (!Started(kWinsockVersion)) return;
    SOCKET receiving, sending;
    if (LoopbackPair(&receiving, &sending)) {
        receiving_ = Wrap(receiving);
        sending_ = Wrap(sending);
    } else {
        ::WSACleanup();
    }
}

WakeUp::~WakeUp() {
    // The constructor sets both ends or neither, and keeps its Winsock reference only when it sets
    // them. An empty receiving end thus means there is nothing to close or release.
    if (receiving_ == kNoSocket) return;
    Close(receiving_);
    Close(sending_);
    ::WSACleanup();
}

bool WakeUp::Valid() const { return receiving_ != kNoSocket; }

void WakeUp::Signal() {
    const char byte = 1;
    // A full buffer already holds a signal.
    if (sending_ != kNoSocket) ::send(Native(sending_), &byte, 1, 0);
}

// Reads until the non-blocking socket has nothing more, so any number of earlier signals is used
// up in one call.
void WakeUp::Clear() {
    char drain[64];
    if (receiving_ == kNoSocket) return;
    while (::recv(Native(receiving_), drain, sizeof drain, 0) > 0) {
    }
}

WaitResult Wait(Watch* watches, std::size_t count, WakeUp* wake, int timeoutMs) {
    std::vector<WSAPOLLFD> fds;
    fds.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        Watch& watch = watches[i];
        watch.readable = watch.writable = false;
        const SHORT events = static_cast<SHORT>((watch.read ? POLLRDNORM : 0) | (watch.write ? POLLWRNORM : 0));
        fds.push_back({Native(watch.socket), events, 0});
    }
    const bool withWake = wake != nullptr && wake->Valid();
    // Appended after the watches, which keeps fds[i] in step with watches[i] and makes fds.back()
    // the wake-up.
    if (withWake) fds.push_back({Native(wake->Handle()), POLLRDNORM, 0});
    if (fds.empty()) {
        // WSAPoll refuses an empty set; a plain sleep is the same wait.
        if (timeoutMs < 0) return WaitResult::Failed;
        ::Sleep(static_cast<DWORD>(timeoutMs));
        return WaitResult::TimedOut;
    }
    const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0) return WaitResult::Failed;
    if (ready == 0) return WaitResult::TimedOut;
    for (std::size_t i = 0; i < count; ++i) {
        const SHORT got = fds[i].revents;
        // These are reported without being asked for. A watch with only write set that gets
        // POLLERR becomes writable but not readable, so the next Send meets the error.
        const bool broken = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        watches[i].readable = watches[i].read && ((got & POLLRDNORM) != 0 || broken);
        watches[i].writable = watches[i].write && ((got & POLLWRNORM) != 0 || broken);
    }
    // A signal outranks ready sockets in the result, but the flags set above remain valid for the
    // caller.
    if (withWake && fds.back().revents != 0) return WaitResult::WokenUp;
    return WaitResult::Ready;
}

}  // namespace norvane::net

#endif  // _WIN32
