// Load from several host threads at once: talk-status or connect-status events
// fired as fast as the plug-in takes them, as a busy voice client raises them.
#pragma once

#include <string>

#include "ts3_host_api.h"

namespace sim {

// Waits until the event thread is idle, then starts `threads` host threads of
// their own that each fire `count` onTalkStatusChangeEvent callbacks on sch,
// and waits for them. Thread k, event i: client first + 2k + i % 2, status 1
// for i % 4 < 2, else 0, no whisper; the client's talking flag takes the
// status first. The events and the host calls they make print no record
// (log and chat lines still do); at the end one line tells the time taken, the longest callback, how
// many took over 10 ms and how many of those slept (on a lock, a socket, ...)
// rather than only waiting for a core.
// Returns an error text, or "" when the burst ran.
std::string run_talk_burst(uint64 sch, unsigned threads, unsigned count, anyID first);

// Sets handler sch to status, then calls onConnectStatusChangeEvent count
// times on each of `threads` (at most 64) host threads of their own, all at
// once, and waits; prints "SIM: burst <threads>x<count> longest <us> us".
void run_connect_status_burst(uint64 sch, unsigned threads, unsigned count, int status, unsigned int error);

}  // namespace sim
