/*
 * Lists this process's threads from a Toolhelp snapshot on Windows and from /proc/self/task
 * elsewhere. Both versions give an empty set when the listing cannot be opened.
 */
#include "process_threads.h"

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#endif

namespace sim {

#if defined(_WIN32)
ThreadId current_thread_id() { return GetCurrentThreadId(); }

std::set<ThreadId> process_threads() {
    std::set<ThreadId> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot holds the threads of the whole system, so other processes' are filtered
        // out.
        if (entry.th32OwnerProcessID == self) ids.insert(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return ids;
}
#else
// The kernel's thread id, which is also the entry name under /proc/self/task; pthread_self would
// not match.
ThreadId current_thread_id() { return static_cast<ThreadId>(::syscall(SYS_gettid)); }

std::set<ThreadId> process_threads() {
    std::set<ThreadId> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        ids.insert(std::strtoul(entry.path().filename().c_str(), nullptr, 10));
    }
    return ids;
}
#endif

}  // namespace sim
