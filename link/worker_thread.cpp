/*
 * Runs a body on a thread of its own and waits for its end with a time limit, which
 * std::thread::join does not offer. The thread reports its end through a State owned by both
 * sides, so one that Join gave up on can still finish after the WorkerThread is gone.
 */
#include "link/worker_thread.h"

#include <exception>
#include <string>

#include "state/exception_guard.h"
#include "state/host_globals.h"

namespace norvane {

WorkerThread::~WorkerThread() {
    // A thread still running when the process ends must not take it down.
    if (thread_.joinable()) thread_.detach();
}

bool WorkerThread::Start(const char* name, std::function<void()> body) {
    // Assigning to a std::thread that is still joinable would end the process, so a second Start
    // needs a Join first.
    if (thread_.joinable()) return false;
    name_ = name;
    state_ = std::make_shared<State>();
    try {
        std::shared_ptr<State> state = state_;
        thread_ = std::thread([state, name, body = std::move(body)]() {
            Guarded(body, GuardLog{kLogIdCommands, name});
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        state_.reset();
        return false;
    }
    return true;
}

bool WorkerThread::Join(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return true;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        done = state_->ended.wait_for(lock, bound, [this] { return state_->done; });
    }
    if (done) {
        // The body has returned by now, so this blocks only for the thread's last few steps.
        thread_.join();
        return true;
    }
    LogLine(std::string("Thread ") + name_ + " did not end within " + std::to_string(bound.count()) + " ms",
            kLogIdShutdown, LogLevel_WARNING);
    thread_.detach();
    return false;
}

}  // namespace norvane
