#include "events/supervision_timer.h"

#include <condition_variable>
#include <mutex>

#include "state/wall_clock.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "link/worker_thread.h"
#include "state/host_results.h"
#include "state/host_globals.h"
#include "state/status_table.h"

namespace norvane {
namespace {
// The mutex guards stop; wake cuts the waiting period short once stop is set.
struct TimerControl {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

TimerControl& Control() {
    static auto* control = new TimerControl;  // never destroyed: the thread may outlive static destruction
    return *control;
}
WorkerThread& Thread() {
    static auto* thread = new WorkerThread;
    return *thread;
}

void SuperviseHandler(uint64 h, TS3StatusData& slot, std::uint64_t now) {
    const std::uint64_t lastPing = slot.lastPingTime.load();
    const bool stale = lastPing != 0 && now - lastPing > kPingAgeLimitSeconds;
    if (stale) {
        if (slot.pingErrorCount.load() > kPingErrorLimit) {
            if (slot.IsConnected()) ts3Functions.stopConnection(h, "*** QUIT ***");
        } else {
            slot.PingMissed();
        }
        SendToSocket(
            LineBuilder(kCommandLine, "PING_ERROR ").Number(" num=", slot.pingErrorCount.load()).Finish(kTerminator));
        slot.PingMissed();  // twice a stale pass on purpose: the Commander sees num 1, 3, 5, 6, 7, ...
    } else {
        slot.PingOnTime();
    }
    SendToSocket(LineBuilder(kCommandLine, "STATUS ")
                     .Id(" scHandler=", h)
                     .Number(" connected=", slot.IsConnected() ? 1 : 0)
                     .Number(" users=", slot.userCount.load())
                     .Number(" speakers=", slot.speakerCount.load())
                     .Finish(kTerminator));
}

// Waits one period, or less when a stop is requested; false on stop.
bool WaitForNextPass() {
    TimerControl& control = Control();
    std::unique_lock<std::mutex> lock(control.mutex);
    // The predicate is tested before sleeping and after each wake-up, so a stop set during a pass
    // is not missed and a spurious wake-up does not start a pass early.
    return !control.wake.wait_for(lock, std::chrono::milliseconds(kPassPeriodMs), [&] { return control.stop; });
}
}  // namespace

void RunSupervisionPass(std::uint64_t now) {
    ForEachHandler([now](uint64 h) {
        TS3StatusData* slot = SlotOf(h);
        if (slot != nullptr && slot->IsActive()) SuperviseHandler(h, *slot, now);
        return true;
    });
}

bool StartSupervisionTimer() {
    {
        std::lock_guard<std::mutex> lock(Control().mutex);
        // Cleared before the thread starts: a stop left over from an earlier run would end the new
        // thread after its first pass.
        Control().stop = false;
    }
    return Thread().Start("TimerThread", [] { TimerThread(); });
}

void RequestSupervisionStop() {
    std::lock_guard<std::mutex> lock(Control().mutex);
    Control().stop = true;
    Control().wake.notify_all();
}

bool JoinSupervisionTimer(std::chrono::milliseconds bound) { return Thread().Join(bound); }

}  // namespace norvane

int TimerThread() {
    using namespace norvane;
    do {
        RunSupervisionPass(GetTimestamp());
    } while (WaitForNextPass());
    return 0;
}
