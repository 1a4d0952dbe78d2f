// The link listener and the controller connection thread.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "link/socket_calls.h"
#include "settings/link_settings.h"

namespace norvane {
constexpr std::size_t kPortTextSize = 10;  // at most 9 characters and the terminator
constexpr std::size_t kReceiveBufferSize = 512;
}  // namespace norvane

// The link port as decimal text. Written by the listener thread before it
// listens, so before it starts the connection thread, the only reader
// (WHOAMI): the thread's start orders the write before every read.
extern char LINKPORTSC[norvane::kPortTextSize];

namespace norvane {
// The link's state, made by StartLink and ended by JoinLink (controller_link.cpp).
struct Link;
// The listener thread's body, and the serving thread's for the connection
// the listener accepted.
int TCPServerThreadFunction(Link& link);
int ProcessClient(Link& link, net::Socket socket);

// What the layers above hand the link at its start.
struct LinkSetup {
    // Whether keyword names a command; the framer cuts lines by it.
    bool (*isCommand)(const std::string& keyword);
    // Runs one command, on the serving thread, one after the other.
    // The views are valid during the call only.
    void (*runCommand)(std::string_view keyword, std::string_view parameters);
    // Called on the listener thread before it listens.
    LinkSettings (*readSettings)();
    // What runs (name, version, plug-in API, width): the start of the log
    // line that says, once the listener has tried its port, whether it listens.
    std::string runs;
};

// How often a port that could not be opened is tried again.
constexpr int kListenRetryMs = 2000;

// The link's state as the user sees it.
struct LinkState {
    std::string port;  // as WHOAMI reports it; empty before the listener read it
    bool listening = false;
    std::string notListening;  // why not, while not listening
    bool commanderConnected = false;
};
// A consistent copy, for any thread.
LinkState CurrentLinkState();

// Starts the listener thread; false when it could not be started. The
// setup is kept for the link's threads, which start after it is stored.
bool StartLink(const LinkSetup& setup);
// Shutdown begins: the listener accepts nothing more, nobody is greeted any
// more and the Commander's commands are no longer taken. The connection stays
// open for the goodbye (SayGoodbye), after which the listener ends it.
void BeginLinkStop();
// Waits at most bound for the link's threads to end; false when one did not.
bool JoinLink(std::chrono::milliseconds bound);
}  // namespace norvane
