// How OpenListener reports its result on either platform: the step that
// failed with the system's code for it, or success.
#pragma once

#include "link/socket_calls.h"

namespace norvane::net {

class ListenOutcome {
public:
    ListenOutcome(ListenFailure* failure, int* systemError) : failure_(failure), systemError_(systemError) {}

    Socket Failed(ListenFailure step, int code) const {
        Report(step, code);
        return kNoSocket;
    }
    Socket Opened(Socket listener) const {
        Report(ListenFailure::None, 0);
        return listener;
    }

private:
    void Report(ListenFailure step, int code) const {
        *failure_ = step;
        if (systemError_ != nullptr) *systemError_ = code;
    }
    ListenFailure* failure_;
    int* systemError_;  // may be null
};

}  // namespace norvane::net
