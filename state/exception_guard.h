// The guard at every boundary to the host (entry points, event callbacks,
// the dispatch of a command, thread bodies, window procedures): nothing thrown
// reaches the host. What was thrown is logged and the body's work ends there.
#pragma once

#include <exception>
#include <string>

#include "state/host_globals.h"

namespace norvane {

// Where a guard logs what was thrown: its log id, and a name put before the
// message where one place of several must be told apart (a thread's name).
struct GuardLog {
    uint64 logId = kLogIdCommands;
    const char* name = nullptr;
};

inline void LogThrown(const GuardLog& log, const char* what) {
    LogLine(log.name != nullptr ? std::string(log.name) + ": " + what : std::string(what), log.logId);
}

template <typename Body>
void Guarded(Body body, GuardLog log = {}) {
    try {
        body();
    } catch (const std::exception& e) {
        LogThrown(log, e.what());
    } catch (...) {
        LogThrown(log, "unknown exception");
    }
}

// As above for a body with a result, which is onException when it threw.
template <typename Body>
auto Guarded(Body body, decltype(body()) onException, GuardLog log = {}) -> decltype(body()) {
    decltype(body()) result = onException;
    Guarded([&] { result = body(); }, log);
    return result;
}

}  // namespace norvane
