// The host thread that delivers every plug-in event callback, one at a time and
// in the order queued. The control reader and host calls only queue work here.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

class EventThread {
public:
    void start();
    // Queues a task; false once the thread has ended (the task is dropped).
    // Tasks queued while stop() drains the queue, e.g. by callbacks, still run.
    bool post(std::function<void()> task);
    // Returns when the queue is empty and no task is running.
    void wait_idle();
    // Runs what is queued, then ends the thread.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread thread_;
};

// Never destroyed, so a process exit from a plug-in thread finds no joinable
// std::thread being torn down.
EventThread& events();

}  // namespace sim
