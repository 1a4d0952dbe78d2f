// The ids of the threads of this process, so the simulator can tell when every
// thread the plug-in started has ended.
#pragma once

#include <set>

namespace sim {

using ThreadId = unsigned long;

// The calling thread's id, as process_threads() lists it.
ThreadId current_thread_id();
// Every thread of this process now; empty where they cannot be listed.
std::set<ThreadId> process_threads();

}  // namespace sim
