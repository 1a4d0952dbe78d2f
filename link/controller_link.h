// The link listener and the controller connection thread.
#pragma once

#include <atomic>
#include <chrono>

#include "link/socket_calls.h"

namespace norvane {
constexpr std::size_t kPortTextSize = 10;  // at most 9 characters and the terminator
constexpr std::size_t kReceiveBufferSize = 512;
}  // namespace norvane

// The link port as decimal text. Written by the listener thread before it
// listens, so before it starts the connection thread, the only reader
// (WHOAMI): the thread's start orders the write before every read.
extern char LINKPORTSC[norvane::kPortTextSize];

int TCPServerThreadFunction();
int ProcessClient(norvane::net::Socket socket);

namespace norvane {
// Starts the listener thread; false when it could not be started.
bool StartLink();
// Shutdown begins: the listener accepts nothing more, nobody is greeted any
// more and the Commander's commands are no longer taken. The connection stays
// open for the goodbye (SayGoodbye), after which the listener ends it.
void BeginLinkStop();
// Waits at most bound for the link's threads to end; false when one did not.
bool JoinLink(std::chrono::milliseconds bound);
}  // namespace norvane
