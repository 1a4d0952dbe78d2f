// A thread that can be joined within a bound, so shutdown always returns.
//
// Threads: Start and Join of one WorkerThread are called by one controlling
// thread at a time (the lifecycle's host thread; for the connection thread,
// the listener, and shutdown once the listener has ended). Only the shared
// State is touched by the thread it runs, and only under its mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace norvane {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    // Starts body on a new thread; exceptions never leave it. False when the
    // thread could not be started.
    bool Start(const char* name, std::function<void()> body);
    // Waits at most bound for the thread to end. False (and logged) when it did
    // not; the thread is then left to itself.
    bool Join(std::chrono::milliseconds bound);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
    const char* name_ = "";
};

}  // namespace norvane
