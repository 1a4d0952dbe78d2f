// Lock rules written where the compiler checks them: clang's thread-safety
// analysis (-Wthread-safety, an error in the clang build) proves that a field
// marked GUARDED_BY is touched only under its lock, that a function marked
// REQUIRES is called with it held and one marked EXCLUDES without. Other
// compilers (g++, mingw-w64) see nothing: the macros expand to nothing and
// Mutex is a plain std::mutex.
#pragma once

#include <mutex>

#if defined(__clang__)
#define NORVANE_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define NORVANE_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) NORVANE_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY NORVANE_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) NORVANE_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) NORVANE_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) NORVANE_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NORVANE_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) NORVANE_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

namespace norvane {

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope; Unlock and Lock let go of it and take it back
// inside the scope (around a send, for the log line), and Native is what a
// std::condition_variable waits with (the analysis counts the lock as held
// across the wait, as it is again when the wait returns).
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void Unlock() RELEASE() { lock_.unlock(); }
    void Lock() ACQUIRE() { lock_.lock(); }
    std::unique_lock<std::mutex>& Native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

// A capability that is no lock: held alongside a lock of a kind of which
// several objects may exist, it names "a lock of that kind is held" for a
// rule about every one of them (EXCLUDES of the role).
struct CAPABILITY("role") LockRole {};

}  // namespace norvane
