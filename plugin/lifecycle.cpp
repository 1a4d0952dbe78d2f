// Hand-over of the host's table and id, start-up and shutdown: the top
// layer, which wires the link to the commands and the settings.
#include "plugin/lifecycle.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/dispatch.h"
#include "commands/stop_connections.h"
#include "events/supervision_timer.h"
#include "link/clock.h"
#include "state/wall_clock.h"
#include "link/controller_link.h"
#include "link/controller_socket.h"
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "plugin/version.h"
#include "ts3_plugin_exports.h"
#include "settings/link_settings.h"

namespace {
constexpr unsigned kShutdownWaitMs = 5000;
// How long shutdown waits for each group of worker threads.
constexpr auto kThreadJoinBound = std::chrono::milliseconds(3000);
}  // namespace

bool norvane::StartLink() {
    const std::string runs = std::string("Norvane [LINK] ") + NORVANE_LINK_VERSION + " (plug-in API " +
                             std::to_string(ts3plugin_apiVersion()) + ", " + std::to_string(sizeof(void*) * 8) +
                             "-bit)";
    return StartLink(LinkSetup{&IsCommandKeyword, &ProcessRecvCommand, &ReadLinkSettings, runs});
}

void ts3plugin_setFunctionPointers(const struct TS3Functions funcs) {
    ts3Functions = funcs;
    norvane::SetHostAvailable(true);
}

void ts3plugin_registerPluginID(const char* id) {
    if (id == nullptr) return;
    const std::size_t size = std::strlen(id) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy == nullptr) return;
    std::memcpy(copy, id, size);
    std::free(pluginID);
    pluginID = copy;
}

int ts3plugin_init() {
    using namespace norvane;
    return Guarded(
        [] {
            if (HostAvailable()) ts3Functions.getAppPath(appPath, kAppPathSize);
            appPath[kAppPathSize - 1] = '\0';
            StartLink();
            StartSupervisionTimer();
            LogLine("*** Plugin started ***", kLogIdGeneral);
            return 0;
        },
        1, GuardLog{kLogIdStartup});
}

void ts3plugin_shutdown() {
    using namespace norvane;
    // Each step has its own guard, so the ones after a failure still run: the
    // goodbye above all, which the connection thread waits for before it closes.
    auto step = [](auto&& run) { Guarded(run, GuardLog{kLogIdShutdown}); };
    // No command is taken and nobody greeted from here on, so no connection is
    // opened behind the walk that stops them and no line follows the goodbye.
    step([] { BeginLinkStop(); });
    step([] { StopAllConnections("*** QRT ***"); });
    step([] { SayGoodbye("QUIT errorID=0 \r"); });
    // The five seconds count from the goodbye, so the connection thread's wait
    // for the Commander to close falls inside them.
    const SteadyTime waitEnds = SteadyNow() + std::chrono::milliseconds(kShutdownWaitMs);
    step([] {
        RequestSupervisionStop();
        const bool linkEnded = JoinLink(kThreadJoinBound);
        const bool timerEnded = JoinSupervisionTimer(kThreadJoinBound);
        // A thread left running may still pass the id to the host; then it is kept.
        if (linkEnded && timerEnded) {
            std::free(pluginID);
            pluginID = nullptr;
        }
    });
    // Rounded up: cut to whole milliseconds, the wait would end before its five seconds.
    const int left = MsUntil(waitEnds);
    if (left > 0) SleepMilliseconds(static_cast<unsigned>(left));
}

int ts3plugin_offersConfigure() { return 2; }

void ts3plugin_currentServerConnectionChanged(uint64) {}

void ts3plugin_freeMemory(void* data) { std::free(data); }

int ts3plugin_requestAutoload() { return 0; }
