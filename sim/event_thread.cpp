/*
 * Runs queued tasks one after another on a single thread, first in, first out. post adds a task
 * and wakes run, which takes it off under mutex_ but executes it unlocked, so a task can post
 * more. wait_idle and stop watch the same queue and flags.
 */
#include "event_thread.h"

#include <exception>

#include "output.h"

namespace sim {

EventThread& events() {
    static EventThread* e = new EventThread;
    return *e;
}

void EventThread::start() {
    thread_ = std::thread([this] { run(); });
}

bool EventThread::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void EventThread::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ covers a task already off the queue. A task must not call this, as it would wait for
    // its own end.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void EventThread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void EventThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping and drained
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            sim_line(std::string("event task failed: ") + e.what());
        } catch (...) {
            sim_line("event task failed");
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    busy_ = false;
    // Set under the lock that saw the queue empty, so no accepted task is left behind.
    closed_ = true;
    idle_.notify_all();
}

}  // namespace sim
