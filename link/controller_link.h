// The link listener and the controller connection thread.
#pragma once

#include <atomic>
#include <chrono>

namespace norvane {
constexpr std::size_t kPortTextSize = 10;  // at most 9 characters and the terminator
constexpr std::size_t kReceiveBufferSize = 512;
// How often blocked link threads look at the stop request.
constexpr int kStopPollMs = 100;
}  // namespace norvane

extern std::atomic<int> ListenSocket;
extern std::atomic<int> AcceptSocket;
extern char LINKPORTSC[norvane::kPortTextSize];

int TCPServerThreadFunction();
int ProcessClient(int socket);

namespace norvane {
// Starts the listener thread; false when it could not be started.
bool StartLink();
// Asks the listener and the connection thread to stop and closes their
// sockets (they are blocked in socket calls that only this ends).
void RequestLinkStop();
// Waits at most bound for the link's threads to end; false when one did not.
bool JoinLink(std::chrono::milliseconds bound);
}  // namespace norvane
