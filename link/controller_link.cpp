// The link's two threads: the listener, which accepts, hands each
// connection on by ControllerHandoff's rules, sends output that waits and at
// shutdown says the last word; and the serving thread, which greets the
// Commander and runs its commands.
#include "link/controller_link.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/controller_handoff.h"
#include "link/controller_socket.h"
#include "link/lingering.h"
#include "link/peer_guard.h"
#include "link/syntax/framer.h"
#include "link/thread_annotations.h"
#include "link/worker_thread.h"
#include "state/host_globals.h"
#include "state/hot_path.h"

char LINKPORTSC[norvane::kPortTextSize] = {};

namespace norvane {
// What CurrentLinkState reports of the listener; whether a Commander is
// served is the serving thread's, kept apart.
struct ListenState {
    std::string port;
    bool listening = false;
    std::string notListening;
};

// The link's state, one object from StartLink until JoinLink has seen both
// of its threads end. Its threads are handed it as they start. The output
// (controller_socket.h) is not part of it: host threads send at any time.
struct Link {
    // Set before the listener starts; read by the threads.
    LinkSetup setup;
    Mutex listenMutex;
    ListenState listen GUARDED_BY(listenMutex){"", false, "the link is starting"};
    std::atomic<bool> commanderServed{false};
    ControllerHandoff handoff;
    PeerGuard peerGuard;  // the listener's
    // Started and joined by StartLink and JoinLink; the connection thread by
    // the listener, and by JoinLink once the listener has ended.
    WorkerThread listenerThread;
    WorkerThread connectionThread;
    net::WakeUp listenerWake;
    // Ends the serving thread's waiting receive where ending the connection does not.
    net::WakeUp receiverWake;
    std::atomic<bool> socketsStarted{false};  // by the listener, for JoinLink

    explicit Link(const LinkSetup& given) : setup(given) {}
};

namespace {
constexpr const char* kConnectedText = "*** CONNECTED to Norvane Commander ***";
constexpr const char* kDisconnectedText = "*** DISCONNECTED from Norvane Commander ***";
constexpr int kAcceptRetryPauseMs = 10;
// A keyword without terminator runs once the Commander has been quiet this long.
constexpr int kBareKeywordIdleMs = 100;
// How long the Commander's connection after the goodbye is read and
// discarded, waiting for it to close first so that the close is no reset
// (including the time the goodbye waits behind queued lines). It passes
// inside shutdown's five-second wait and within its bound for joining the
// threads.
constexpr auto kGoodbyeBound = std::chrono::milliseconds(2500);
// Shutdown stops the host's connections between the stop and the goodbye;
// the goodbye is awaited as long as the shutdown's own five-second wait.
constexpr auto kGoodbyeAwaitBound = std::chrono::milliseconds(5000);
// Without a working wake-up, waits look at the stop this often.
constexpr int kFallbackPollMs = 100;
constexpr auto kEndedThreadJoin = std::chrono::milliseconds(1000);

constexpr const char* kStoppedText = "the link has stopped";

// The link while it runs, and what it reported last once it ended. Only the
// lifecycle's thread starts and ends a link; the lock is for the threads that
// read the state meanwhile.
struct LinkSlot {
    Mutex mutex;
    Link* current GUARDED_BY(mutex) = nullptr;
    LinkState ended GUARDED_BY(mutex);
};
LinkSlot& Slot() {
    static auto* slot = new LinkSlot;  // never destroyed: host threads read it at any time
    return *slot;
}

// The start of the line that says what runs.
std::string Runs(const Link& link) {
    return link.setup.runs.empty() ? std::string("Controller link") : link.setup.runs;
}

void SetListenState(Link& link, bool listening, const std::string& notListening) {
    const MutexLock lock(link.listenMutex);
    link.listen.port = LINKPORTSC;
    link.listen.listening = listening;
    link.listen.notListening = listening ? std::string() : notListening;
}

LinkState StateOf(Link& link) {
    LinkState state;
    {
        const MutexLock lock(link.listenMutex);
        state.port = link.listen.port;
        state.listening = link.listen.listening;
        state.notListening = link.listen.notListening;
    }
    state.commanderConnected = link.commanderServed.load();
    return state;
}

int WaitBound(net::WakeUp& wake, int wanted) {
    if (wake.Valid()) return wanted;
    return wanted < 0 || wanted > kFallbackPollMs ? kFallbackPollMs : wanted;
}

// Runs each command as the framer finds it, where its bytes lie.
class CommandRunner final : public FrameSink {
public:
    explicit CommandRunner(const LinkSetup& setup) : setup_(setup) {}
    NORVANE_HOT void Command(std::string_view keyword, std::string_view parameters) override {
        setup_.runCommand(keyword, parameters);
    }
    void Log(const std::string& line) override { LogLine(line, kLogIdCommands, LogLevel_WARNING); }

private:
    const LinkSetup& setup_;
};

// Serves one controller connection until the Commander leaves or the link
// ends the connection. Nothing but the Commander's bytes waits for this
// thread, so it blocks in its receive: a command costs a receive and the
// answer's send. The listener sends output the socket could not take at
// once, and at shutdown says the last word and ends the connection (this
// thread then only discards what comes, so the close is no reset).
NORVANE_HOT void ServeConnection(Link& link, net::Socket fd) {
    LineFramer framer(link.setup.isCommand);
    CommandRunner runner(link.setup);
    char recvbuf[kReceiveBufferSize];
    for (;;) {
        long received = 0;
        if (!link.handoff.Stopping() && framer.PendingSize() > 0) {
            // A keyword without terminator runs after a quiet moment.
            net::Watch watch{fd, true, false, false, false};
            const net::WaitResult result = net::Wait(&watch, 1, nullptr, kBareKeywordIdleMs);
            if (result == net::WaitResult::Failed) return;
            if (result == net::WaitResult::TimedOut) {
                if (!link.handoff.Stopping()) framer.FlushIdle(runner);
                continue;
            }
            received = net::Receive(fd, recvbuf, sizeof recvbuf);
        } else {
            received = net::ReceiveWaiting(fd, recvbuf, sizeof recvbuf, &link.receiverWake);
        }
        if (received == net::kWouldBlock) continue;
        if (received <= 0) return;
        if (link.handoff.Stopping()) continue;  // shutdown has begun: no more commands
        if (framer.Feed(recvbuf, static_cast<std::size_t>(received), runner)) return;
    }
}

// The listener's part in output that waits: sends it when the socket has room
// and ends the connection when it waited too long. Returns when the output
// stalls (none: nothing waits) and sets *watch to what to wait for.
std::optional<SteadyTime> TendOutput(net::Socket fd, net::Watch* watch) {
    *watch = net::Watch{fd, false, false, false, false};
    if (fd == net::kNoSocket) return std::nullopt;
    const std::optional<SteadyTime> stall = ControllerStallDeadline(fd);
    watch->write = stall.has_value();
    return stall;
}

// At shutdown: waits for the goodbye, sends what is queued with it, ends the
// sending side, and gives the Commander a bounded time to close; then ends
// the connection, which releases its serving thread.
void SayLastWord(Link& link, net::WakeUp& wake) {
    auto deadline = SteadyNow() + kGoodbyeAwaitBound;
    bool goodbye = false;
    bool sendingEnded = false;
    for (;;) {
        const net::Socket fd = link.handoff.Served();
        if (fd == net::kNoSocket) return;
        if (!goodbye && GoodbyeSaid()) {
            goodbye = true;
            deadline = SteadyNow() + kGoodbyeBound;  // the goodbye's own time to go out
        }
        // A send under way on another thread signals the wake-up when it ends.
        if (goodbye && !sendingEnded && FlushController(fd)) {
            link.handoff.ShutdownServed(fd, false, link.receiverWake);
            sendingEnded = true;
        }
        const int left = MsUntil(deadline);
        if (left == 0) {
            link.handoff.ShutdownServed(fd, true, link.receiverWake);
            return;
        }
        net::Watch watch{fd, false, ControllerHasQueued(fd), false, false};
        const net::WaitResult result = net::Wait(&watch, 1, &wake, WaitBound(wake, left));
        if (result == net::WaitResult::WokenUp) wake.Clear();
    }
}

// Closes the served connection and waits for the next one (or the stop).
net::Socket EndAndWaitForReplacement(Link& link, net::Socket fd) {
    DetachController(fd);
    return link.handoff.CloseAndAwaitNext(fd, link.listenerWake);
}

void StartConnectionThread(Link& link, net::Socket fd) {
    WorkerThread& thread = link.connectionThread;
    thread.Join(kEndedThreadJoin);  // the previous serving thread has set Idle and is ending
    if (!thread.Start("ProcessClient", [&link, fd] { ProcessClient(link, fd); })) {
        link.handoff.ServingEnded();
        net::Close(fd);
    }
}

void DispatchAccepted(Link& link, net::Socket fd, Lingering& lingering) {
    switch (link.handoff.Accept(fd)) {
        case ControllerHandoff::Take::Serve: StartConnectionThread(link, fd); break;
        case ControllerHandoff::Take::Kept: break;
        case ControllerHandoff::Take::Refuse: Refuse(fd, lingering); break;
        case ControllerHandoff::Take::Close: net::Close(fd); break;  // shutdown has begun: nobody is greeted
    }
}

// Refuses the newcomer on trial once its deadline has passed with the served
// connection still there; returns the trial's deadline while one is on trial.
std::optional<SteadyTime> EndTrial(Link& link, Lingering& lingering) {
    std::optional<SteadyTime> deadline;
    const net::Socket fd = link.handoff.EndTrial(&deadline);
    if (fd != net::kNoSocket) Refuse(fd, lingering);
    return deadline;
}

// What the listener must do by when, one deadline per job that has one
// (none: nothing due); it sleeps until the nearest, or until a socket or its
// wake-up calls.
struct ListenerDeadlines {
    std::optional<SteadyTime> trial;         // the newcomer on trial is refused
    std::optional<SteadyTime> stall;         // the served connection's waiting output has waited too long
    std::optional<SteadyTime> linger;        // a refused connection is closed all the same
    std::optional<SteadyTime> refusalLines;  // refusal log lines held back are due

    // The wait bound in milliseconds; negative: none.
    int WaitMs() const {
        std::optional<SteadyTime> nearest;
        for (const auto* due : {&trial, &stall, &linger, &refusalLines}) {
            if (*due && (!nearest || **due < *nearest)) nearest = *due;
        }
        return nearest ? MsUntil(*nearest) : -1;
    }
};

// Keeps the port text for WHOAMI, cut to its buffer.
void StorePortText(const std::string& decimal) {
    std::strncpy(LINKPORTSC, decimal.c_str(), kPortTextSize - 1);
    LINKPORTSC[kPortTextSize - 1] = '\0';
}

// Opens the listening socket; on failure sets *reason and, when sayWhy, writes
// the step's chat-tab message, and returns the invalid socket.
net::Socket OpenListener(bool sayWhy, std::string* reason) {
    net::ListenFailure failure = net::ListenFailure::None;
    int systemError = 0;
    const net::Socket fd = net::OpenListener(LINKPORTSC, &failure, &systemError);
    if (fd != net::kNoSocket) return fd;
    *reason = net::ListenFailureReason(failure, systemError);
    if (!sayWhy) return fd;
    switch (failure) {
        case net::ListenFailure::None: break;
        case net::ListenFailure::Resolve: ChatLine("*ERROR* Listen 1!!!"); break;
        case net::ListenFailure::Create: ChatLine("*ERROR* Listen!!!"); break;
        case net::ListenFailure::Bind: ChatLine("*BIND* Gateway-Socket failed!!!"); break;
        case net::ListenFailure::Listen: ChatLine("*LISTEN* Gateway-Socket failed!!!"); break;
    }
    return fd;
}

// Reads the settings and opens the listening socket; while that fails, tries
// again every kListenRetryMs until it works or the link stops (a closing
// voice client, or a Commander's test server, may hold the port a while).
// Says once what runs and whether it listens, once that it tries again, and
// once when it listens after all. The invalid socket at the stop.
net::Socket ListenUntilStopped(Link& link) {
    const LinkSettings settings = link.setup.readSettings();
    StorePortText(settings.port);
    link.peerGuard.AllowOtherUsers(settings.allowOtherUsers);
    const std::string where = std::string("listening on 127.0.0.1:") + LINKPORTSC;
    const std::string retrying = "; trying again every " + std::to_string(kListenRetryMs / 1000) + " s";
    net::WakeUp& wake = link.listenerWake;
    for (bool first = true;; first = false) {
        std::string reason;
        const net::Socket fd = OpenListener(first, &reason);
        if (fd != net::kNoSocket) {
            SetListenState(link, true, "");
            if (first) {
                LogLine(Runs(link) + ": " + where, kLogIdStartup, LogLevel_INFO);
            } else {
                const std::string now = Runs(link) + ": " + where + " now";
                ChatLine(now.c_str());
                LogLine(now, kLogIdStartup, LogLevel_INFO);
            }
            return fd;
        }
        SetListenState(link, false, reason + retrying);
        if (first) {
            const std::string notice = Runs(link) + ": not " + where + ": " + reason + retrying;
            ChatLine(notice.c_str());
            LogLine(notice, kLogIdStartup, LogLevel_WARNING);
        }
        // The stop signals the wake-up, so shutdown does not wait for the pause.
        const auto retryAt = SteadyNow() + std::chrono::milliseconds(kListenRetryMs);
        for (int left = kListenRetryMs; left > 0 && !link.handoff.Stopping(); left = MsUntil(retryAt)) {
            if (net::Wait(nullptr, 0, &wake, WaitBound(wake, left)) == net::WaitResult::WokenUp) wake.Clear();
        }
        if (link.handoff.Stopping()) {
            SetListenState(link, false, kStoppedText);
            return net::kNoSocket;
        }
    }
}

// Takes every pending connection; false when not even one could be taken.
bool AcceptPending(Link& link, net::Socket listener, Lingering& lingering) {
    bool any = false;
    for (;;) {
        const net::Socket accepted = net::Accept(listener);
        if (accepted == net::kNoSocket) return any;
        any = true;
        // Before the handoff: a connection that is not the own user's never
        // takes the place on trial of the own Commander's reconnect.
        if (link.peerGuard.PeerMayConnect(accepted)) {
            DispatchAccepted(link, accepted, lingering);
        } else {
            Refuse(accepted, lingering);  // another user's or gone: as a second Commander is
        }
        if (link.handoff.Stopping()) return true;
    }
}
}  // namespace

LinkState CurrentLinkState() {
    LinkSlot& slot = Slot();
    const MutexLock lock(slot.mutex);
    return slot.current != nullptr ? StateOf(*slot.current) : slot.ended;
}

bool StartLink(const LinkSetup& setup) {
    LinkSlot& slot = Slot();
    Link* link = nullptr;
    {
        const MutexLock lock(slot.mutex);
        if (slot.current != nullptr) return false;  // it runs already
        link = new Link(setup);
        slot.current = link;
    }
    link->handoff.Begin();
    ResetControllerOutput();
    if (link->listenerThread.Start("TCPServerThreadFunction", [link] { TCPServerThreadFunction(*link); })) return true;
    {
        const MutexLock lock(slot.mutex);
        slot.ended = StateOf(*link);
        slot.current = nullptr;
    }
    delete link;
    return false;
}

void BeginLinkStop() {
    Link* link = nullptr;
    {
        LinkSlot& slot = Slot();
        const MutexLock lock(slot.mutex);
        link = slot.current;
    }
    if (link == nullptr) return;
    link->handoff.Stop();
    StopGreetings();
    link->listenerWake.Signal();
}

bool JoinLink(std::chrono::milliseconds bound) {
    LinkSlot& slot = Slot();
    Link* link = nullptr;
    {
        const MutexLock lock(slot.mutex);
        link = slot.current;
    }
    if (link == nullptr) return true;
    const auto deadline = SteadyNow() + bound;
    const bool listenerEnded = link->listenerThread.Join(std::chrono::milliseconds(MsUntil(deadline)));
    // The listener starts and joins the connection thread: while it runs,
    // nobody else may.
    const bool connectionEnded =
        listenerEnded && link->connectionThread.Join(std::chrono::milliseconds(MsUntil(deadline)));
    const bool ended = listenerEnded && connectionEnded;
    {
        const MutexLock lock(slot.mutex);
        slot.ended = StateOf(*link);
        slot.current = nullptr;
    }
    // A thread left running keeps its link for good; so does the socket
    // library it may still use.
    if (!ended) return false;
    if (link->socketsStarted.load()) net::StopSockets();
    delete link;
    return true;
}

int TCPServerThreadFunction(Link& link) {
    if (!net::StartSockets()) {
        ChatLine("*ERROR* Listen 2!!!");
        LogLine(Runs(link) + ": not listening: the socket library did not start", kLogIdStartup, LogLevel_WARNING);
        SetListenState(link, false, "the socket library did not start");
        return 1;
    }
    link.socketsStarted.store(true);
    const net::Socket fd = ListenUntilStopped(link);
    if (fd == net::kNoSocket) return 1;
    net::WakeUp& wake = link.listenerWake;
    Lingering lingering;
    std::vector<net::Watch> watches;
    while (!link.handoff.Stopping()) {
        ListenerDeadlines due;
        due.trial = EndTrial(link, lingering);
        const net::Socket served = link.handoff.Served();
        net::Watch output;
        due.stall = TendOutput(served, &output);
        due.linger = lingering.NextDeadline();
        watches.assign(1, net::Watch{fd, true, false, false, false});
        // The served socket is watched only while its output waits: a watch
        // with nothing to wait for still puts this thread on the socket's
        // wait queue, which every PING and PONG would then walk.
        const bool outputWatched = output.write;
        if (outputWatched) watches.push_back(output);
        const std::size_t firstLingering = watches.size();
        lingering.AppendWatches(watches);
        due.refusalLines = link.peerGuard.WriteDueRefusalLines();
        const net::WaitResult result = net::Wait(watches.data(), watches.size(), &wake, WaitBound(wake, due.WaitMs()));
        if (link.handoff.Stopping()) break;
        if (result == net::WaitResult::WokenUp) wake.Clear();
        // Woken: a sender left bytes behind, which may go at once.
        if (served != net::kNoSocket &&
            ((outputWatched && watches[1].writable) || result == net::WaitResult::WokenUp)) {
            FlushController(served);
        }
        lingering.Serve(watches, firstLingering);
        if (result == net::WaitResult::Failed || (watches[0].readable && !AcceptPending(link, fd, lingering))) {
            // A failed accept is retried; the pause keeps a lasting failure
            // (out of descriptors) from spinning.
            net::Wait(nullptr, 0, &wake, kAcceptRetryPauseMs);
        }
    }
    SayLastWord(link, wake);
    link.peerGuard.WriteDueRefusalLines(true);
    lingering.CloseAll();
    net::Close(fd);
    SetListenState(link, false, kStoppedText);
    return 0;
}

int ProcessClient(Link& link, net::Socket socket) {
    bool served = false;
    while (socket != net::kNoSocket) {
        // Nobody is greeted once shutdown has begun. Output the socket does
        // not take at once is the listener's to send.
        if (AttachController(socket, &link.listenerWake, &link.receiverWake)) {
            served = true;
            link.commanderServed.store(true);
            ChatLine(kConnectedText);
            ServeConnection(link, socket);
            link.commanderServed.store(false);
        }
        socket = EndAndWaitForReplacement(link, socket);
    }
    if (served) ChatLine(kDisconnectedText);
    link.handoff.ServingEnded();
    return 0;
}

}  // namespace norvane
