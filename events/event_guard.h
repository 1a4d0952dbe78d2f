// The guard around an event callback's body: nothing thrown reaches the host;
// the exception is logged and the callback returns the given value instead.
#pragma once

#include <exception>

#include "plugin/host_globals.h"

namespace norvane {

template <typename Body>
auto Guarded(Body body, decltype(body()) onException) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        LogLine(e.what(), kLogIdCommands);
    } catch (...) {
        LogLine("unknown exception", kLogIdCommands);
    }
    return onException;
}

}  // namespace norvane
