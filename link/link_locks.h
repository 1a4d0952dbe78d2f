// The link's two locks that host threads and the link's threads share, and
// their rule: the hand-over and output locks never nest. No output call is
// made under a hand-over lock and no hand-over call under the output lock;
// every function that takes either says so (EXCLUDES of both), and the clang
// build checks it.
#pragma once

#include "link/thread_annotations.h"

namespace norvane {
// The output's lock (controller_socket.cpp): one for the process, as the
// output is, and never destroyed, as senders may outlive static destruction.
extern Mutex& outputLock;
// Held with the lock of the hand-over (controller_handoff.h) of any link.
extern LockRole handoverLocked;
}  // namespace norvane
