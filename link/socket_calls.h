// Every socket call the link makes, behind one small surface, so that each
// platform supplies its own side (socket_calls_posix.cpp here) and nothing
// above this header changes. No call here waits except Wait and
// ReceiveWaiting: every other call on a socket returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvane::net {

// A descriptor or a platform socket handle.
using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// Results of Receive and Send besides a byte count.
constexpr long kWouldBlock = -2;
constexpr long kFailed = -1;

// Starts and ends the platform's socket library where it has one.
bool StartSockets();
void StopSockets();

enum class ListenFailure {
    None,
    Resolve,
    Create,
    Bind,
    Listen
};

// Resolves the port text as an IPv4 stream service with no host name and no
// passive flag (so 127.0.0.1), creates the socket, binds it (an earlier run's
// connections in TIME_WAIT do not keep the port) and listens with the largest
// backlog. On failure *failure names the step, *systemError (if given) holds
// the system's error code for it and kNoSocket is returned.
Socket OpenListener(const char* portText, ListenFailure* failure, int* systemError = nullptr);
// Why a step of OpenListener failed, in words for the user: what the code
// means for the link where that is known (the port in use, a port that needs
// privileges), then the system's own text for it in brackets.
std::string ListenFailureReason(ListenFailure step, int systemError);

// One pending connection with the send delay (Nagle) switched off, or
// kNoSocket when none is pending or the accept failed.
Socket Accept(Socket listener);

// Bytes received (> 0), 0 when the peer closed, kWouldBlock or kFailed.
long Receive(Socket socket, char* buffer, std::size_t size);
class WakeUp;
// Like Receive, but waits for bytes, the peer's close or a failure. A
// ShutdownBoth from another thread ends the wait; where the platform's wait
// does not see that (Winsock), a signal of wake does. Only for accepted sockets.
long ReceiveWaiting(Socket socket, char* buffer, std::size_t size, WakeUp* wake);
// Bytes the socket took (> 0), kWouldBlock or kFailed. Never raises a signal.
long Send(Socket socket, const char* data, std::size_t size);
// Whether the peer has closed its sending side, seen without reading.
bool PeerHasClosed(Socket socket);

void ShutdownSending(Socket socket);
// Ends both directions; a thread waiting on the socket sees it readable.
void ShutdownBoth(Socket socket);
void Close(Socket socket);

// Something other threads trigger to end a Wait early. Signals do not pile
// up: one or many before a Wait end it once, until Clear.
class WakeUp {
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;
    bool Valid() const;
    void Signal();
    void Clear();
    // For the platform side's Wait only.
    Socket Handle() const { return receiving_; }

private:
    Socket receiving_ = kNoSocket;
    Socket sending_ = kNoSocket;
};

// One socket to wait for; Wait sets the out fields. A closed or failed
// connection counts as readable, so the next Receive reports it.
struct Watch {
    Socket socket = kNoSocket;
    bool read = false;
    bool write = false;
    bool readable = false;  // out
    bool writable = false;  // out
};

enum class WaitResult {
    Ready,
    WokenUp,
    TimedOut,
    Failed
};

// Waits until a watched socket is ready, wake (if given) is signalled, or
// timeoutMs passes (negative: no bound). Ready and a signal together give
// WokenUp with the ready flags set as well.
WaitResult Wait(Watch* watches, std::size_t count, WakeUp* wake, int timeoutMs);

}  // namespace norvane::net
