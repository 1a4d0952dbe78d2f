// Who serves the Commander, and what becomes of each connection the listener
// accepts. One Commander at a time: the listener is the only acceptor, one
// serving thread serves the connection, and a Commander that closed and came
// back at once gets its new connection served by the same thread.
//
// States and moves, every one under the one lock:
//
//   Idle                   --accepted-->           Serving(it)            the listener starts the serving thread
//   Serving(current)       --accepted-->           Serving, it waits as the replacement: on trial until
//                                                  current shows its end, refused if that has not come
//                                                  by the trial's deadline
//   Serving(current)       --thread closes it-->   WaitingForReplacement
//   WaitingForReplacement  --accepted-->           Serving(it)            handed to the waiting thread
//   WaitingForReplacement  --stop-->               Serving(none)          the thread leaves ...
//   any                    --thread leaves-->      Idle
//
// A connection accepted while a replacement already waits is refused; one
// accepted after the stop is closed unread. current is the connection from
// the moment it is taken until the serving thread closes it, so "has the
// Commander left?" never looks at a connection that is not there yet.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>

#include "link/clock.h"
#include "link/socket_calls.h"
#include "link/link_locks.h"

namespace norvane {

class ControllerHandoff {
public:
    // What the listener does with a connection it accepted.
    enum class Take {
        Serve,   // start a serving thread for it
        Kept,    // it waits as the replacement, or was handed to the waiting thread
        Refuse,  // another Commander is there
        Close,   // the link stops: nobody is greeted
    };

    // Threads: every member takes the lock but Stopping; none is called
    // under the output lock.

    // The link starts (again): no stop, nothing served.
    void Begin() EXCLUDES(mutex_, handoverLocked, outputLock);
    // The link stops: no connection is taken any more, and a serving thread
    // waiting for a replacement ends its wait.
    void Stop() EXCLUDES(mutex_, handoverLocked, outputLock);
    bool Stopping() const { return stopping_.load(); }

    // The listener, for a connection it accepted.
    Take Accept(net::Socket fd) EXCLUDES(mutex_, handoverLocked, outputLock);
    // The listener: the replacement on trial once its deadline has passed with
    // the served connection still there, taken back for refusal (none:
    // kNoSocket); *deadline the trial's deadline while one is on trial.
    net::Socket EndTrial(std::optional<SteadyTime>* deadline) EXCLUDES(mutex_, handoverLocked, outputLock);
    // The listener: the served connection, kNoSocket when none.
    net::Socket Served() EXCLUDES(mutex_, handoverLocked, outputLock);
    // The listener: ends fd's sending side, or both sides (waking receiver),
    // unless its serving thread has closed it meanwhile.
    void ShutdownServed(net::Socket fd, bool both, net::WakeUp& receiver) EXCLUDES(mutex_, handoverLocked, outputLock);

    // The serving thread: closes fd (under the lock, so the listener never
    // looks at a closed socket), signals listener and waits for the next
    // connection or the stop; kNoSocket at the stop.
    net::Socket CloseAndAwaitNext(net::Socket fd, net::WakeUp& listener) EXCLUDES(mutex_, handoverLocked, outputLock);
    // The serving thread has ended, or could not be started.
    void ServingEnded() EXCLUDES(mutex_, handoverLocked, outputLock);

private:
    enum class State {
        Idle,
        Serving,
        WaitingForReplacement
    };
    // Takes the lock and the role that says a hand-over lock is held.
    class SCOPED_CAPABILITY Locked {
    public:
        explicit Locked(ControllerHandoff& handoff) ACQUIRE(handoff.mutex_, handoverLocked) : lock_(handoff.mutex_) {}
        ~Locked() RELEASE() {}
        std::unique_lock<std::mutex>& Native() { return lock_.Native(); }

    private:
        MutexLock lock_;
    };

    Mutex mutex_;
    std::condition_variable arrived_;
    std::atomic<bool> stopping_{false};  // written under the lock
    State state_ GUARDED_BY(mutex_) = State::Idle;
    net::Socket current_ GUARDED_BY(mutex_) = net::kNoSocket;
    net::Socket replacement_ GUARDED_BY(mutex_) = net::kNoSocket;
    // A newcomer while current does not show its end yet: it becomes the
    // replacement if current ends before the deadline, else it is refused.
    bool replacementOnTrial_ GUARDED_BY(mutex_) = false;
    SteadyTime trialDeadline_ GUARDED_BY(mutex_);
};

}  // namespace norvane
