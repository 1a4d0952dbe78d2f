// The guard around a callback's or a command's body: nothing thrown reaches
// the host; the exception is logged (log id 300) and the body's work ends there.
#pragma once

#include <exception>

#include "plugin/host_globals.h"

namespace norvane {

template <typename Body>
void Guarded(Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        LogLine(e.what(), kLogIdCommands);
    } catch (...) {
        LogLine("unknown exception", kLogIdCommands);
    }
}

// As above for a body with a result, which is onException when it threw.
template <typename Body>
auto Guarded(Body body, decltype(body()) onException) -> decltype(body()) {
    decltype(body()) result = onException;
    Guarded([&] { result = body(); });
    return result;
}

}  // namespace norvane
