// The controller connection's output: the one way out to the Commander.
// No caller ever waits on the Commander: a line goes out at once with a
// non-blocking send, and what the socket does not take waits in the
// connection's bounded output queue, which the thread behind wake sends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "link/clock.h"
#include "link/link_locks.h"
#include "link/socket_calls.h"

namespace norvane {
constexpr std::size_t kSendBufferSize = 5000;
// A Commander is closed for not reading, never for a burst: when output has
// waited this long with not one byte taken. A Commander that reads at all
// takes bytes within milliseconds, however busy the machine; this is far
// beyond any scheduling delay and well inside the supervision's 40 s ping
// bound, so a Commander that hangs is let go long before its gates are.
constexpr std::chrono::milliseconds kOutputStallBound{5000};
// And at once when more than this waits for it, the most memory the host
// process keeps for a Commander. Eight host threads firing talk events make
// some 90 MB/s, so this holds some 180 ms of such a burst: many times the
// longest a preempted sender was seen to hold the output up on a loaded
// machine (4 MiB already sufficed there).
constexpr std::size_t kOutputQueueCap = 16 * 1024 * 1024;
}  // namespace norvane

// The controller connection, attached to the output from its greeting until
// it is detached or the link ends it for not reading; otherwise the invalid
// value. Lines go to it until the goodbye. Changed only under the output lock;
// read without it by every line, to drop it at once when there is none.
extern std::atomic<norvane::net::Socket> ClientSocket;

// Sends one outbound line whole, or drops it; never waits. The result is the
// number of bytes taken (sent or queued), or -1 when the line was dropped.
// The line is sent from where it lies and copied only when it must wait.
int SendToSocket(std::string_view line) EXCLUDES(norvane::outputLock, norvane::handoverLocked);
int SendToSocket(const char* line) EXCLUDES(norvane::outputLock, norvane::handoverLocked);
int SendToSocket(const std::string& line) EXCLUDES(norvane::outputLock, norvane::handoverLocked);

namespace norvane {
// Makes fd the controller connection and sends it the greeting before any
// other line; wake is signalled whenever its queue gets bytes, receiver when
// the link ends the connection. False, with nothing sent, once greetings
// have been stopped.
bool AttachController(net::Socket fd, net::WakeUp* wake, net::WakeUp* receiver = nullptr)
    EXCLUDES(outputLock, handoverLocked);
// Lines no longer go to fd and its queue is dropped; fd stays open.
void DetachController(net::Socket fd) EXCLUDES(outputLock, handoverLocked);
// Sends fd's queued bytes as far as the socket takes them; true when none
// are left and no other thread's send to fd is under way.
bool FlushController(net::Socket fd) EXCLUDES(outputLock, handoverLocked);
bool ControllerHasQueued(net::Socket fd) EXCLUDES(outputLock, handoverLocked);
// When fd's waiting output will have gone kOutputStallBound without a byte
// taken (none: nothing waits). Once that has passed the connection is ended,
// as SendToSocket ends it, and there is none.
std::optional<SteadyTime> ControllerStallDeadline(net::Socket fd) EXCLUDES(outputLock, handoverLocked);

// From now on no connection is greeted.
void StopGreetings() EXCLUDES(outputLock, handoverLocked);
// Sends line as the last one the Commander gets; every later line is dropped.
void SayGoodbye(const char* line) EXCLUDES(outputLock, handoverLocked);
bool GoodbyeSaid() EXCLUDES(outputLock, handoverLocked);
// Back to the state at load, for a new start of the link.
void ResetControllerOutput() EXCLUDES(outputLock, handoverLocked);
}  // namespace norvane
