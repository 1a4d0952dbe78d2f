// The controller connection's socket and the one way out to the Commander.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace norvane {
constexpr int kInvalidSocket = -1;
constexpr std::size_t kSendBufferSize = 5000;
// No host thread waits on the link longer than this.
constexpr int kSendTimeoutMs = 2000;
}  // namespace norvane

extern std::atomic<int> ClientSocket;
extern std::atomic<bool> ClientIstOnline;

// Sends one outbound line whole, or drops it. The result is the number of
// bytes sent, or -1 when the line was dropped.
int SendToSocket(const char* line);
int SendToSocket(const std::string& line);

namespace norvane {
// Makes fd the controller connection and sends it the greeting, under the send
// lock so no other line can come before the greeting.
void AttachController(int fd);
// Closes the controller connection's socket; afterwards lines are dropped.
void DetachController();
// Ends the controller connection from any thread without closing its socket;
// the connection thread notices and closes it.
void EndControllerConnection();
// Whether the Commander has closed the controller connection, even if the
// connection thread has not noticed yet.
bool ControllerPeerHasLeft();
// Sends bytes whole on fd within the deadline; false on failure or timeout.
bool SendAllWithin(int fd, const char* data, std::size_t size, int timeoutMs);
}  // namespace norvane
