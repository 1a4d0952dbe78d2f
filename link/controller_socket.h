// The controller connection's output: the one way out to the Commander.
// No caller ever waits on the Commander: a line goes out at once with a
// non-blocking send, and what the socket does not take waits in the
// connection's bounded output queue, which the serving thread sends.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "link/socket_calls.h"

namespace norvane {
constexpr net::Socket kInvalidSocket = net::kNoSocket;
constexpr std::size_t kSendBufferSize = 5000;
// Output a Commander may leave unread before the link gives up on it: about
// fifty of the longest lines, or thousands of event lines, on top of what the
// system's own socket buffer already holds. A Commander that far behind is not
// reading; the host process keeps no more than this for it.
constexpr std::size_t kOutputQueueLimit = 256 * 1024;
}  // namespace norvane

// The socket lines go to: the controller connection while it takes lines,
// otherwise the invalid value. Changed only under the output lock.
extern std::atomic<norvane::net::Socket> ClientSocket;
extern std::atomic<bool> ClientIstOnline;

// Sends one outbound line whole, or drops it; never waits. The result is the
// number of bytes taken (sent or queued), or -1 when the line was dropped.
int SendToSocket(const char* line);
int SendToSocket(const std::string& line);

namespace norvane {
// Makes fd the controller connection and sends it the greeting before any
// other line; wake is signalled whenever its queue gets bytes. False, with
// nothing sent, once greetings have been stopped.
bool AttachController(net::Socket fd, net::WakeUp* wake);
// Lines no longer go to fd and its queue is dropped; fd stays open.
void DetachController(net::Socket fd);
// Sends fd's queued bytes as far as the socket takes them; true when none
// are left and no other thread's send to fd is under way.
bool FlushController(net::Socket fd);
bool ControllerHasQueued(net::Socket fd);

// From now on no connection is greeted.
void StopGreetings();
// Sends line as the last one the Commander gets; every later line is dropped.
void SayGoodbye(const char* line);
bool GoodbyeSaid();
// Back to the state at load, for a new start of the link.
void ResetControllerOutput();
}  // namespace norvane
