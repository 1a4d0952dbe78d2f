// The world's lock. Host calls that only read take it shared, and under load
// they are most of the traffic: a talk event in a 20-client channel makes some
// twenty of them. A lock word every reader writes (a plain mutex or a
// reader/writer lock alike) makes the host threads queue on one cache line, so
// each reader locks only its own thread's slot, on a line of its own; a writer
// locks every slot, always in the same order. Writers (control verbs,
// connects, moves) are rare. Not recursive, shared or exclusive.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <shared_mutex>

namespace sim {

// A small number of this thread's own, handed out in the order threads ask.
inline std::size_t thread_slot() {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

class WorldMutex {
public:
    void lock() {
        for (Slot& s : slots_) s.mutex.lock();
    }
    void unlock() {
        for (auto s = slots_.rbegin(); s != slots_.rend(); ++s) s->mutex.unlock();
    }
    void lock_shared() { mine().mutex.lock(); }
    void unlock_shared() { mine().mutex.unlock(); }

private:
    // Few enough that a writer holding all of them stays well inside what the
    // thread sanitizer tracks per thread.
    static constexpr std::size_t kSlots = 16;
    struct alignas(64) Slot {
        std::mutex mutex;
    };
    Slot& mine() { return slots_[thread_slot() % kSlots]; }

    std::array<Slot, kSlots> slots_;
};

using WorldLock = std::lock_guard<WorldMutex>;       // for every change
using WorldReadLock = std::shared_lock<WorldMutex>;  // for calls that change nothing

}  // namespace sim
