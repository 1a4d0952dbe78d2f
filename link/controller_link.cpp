#include "link/controller_link.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "link/controller_socket.h"
#include "link/framer.h"
#include "link/peer_guard.h"
#include "link/worker_thread.h"
#include "plugin/host_globals.h"
#include "ui/port_setting.h"
#include "ui/settings_file.h"

char LINKPORTSC[norvane::kPortTextSize] = {};

namespace norvane {
namespace {
using SteadyClock = std::chrono::steady_clock;

constexpr const char kRefusal[] = "QUIT errorID=88";
constexpr const char* kConnectedText = "*** CONNECTED to Norvane Commander ***";
constexpr const char* kDisconnectedText = "*** DISCONNECTED from Norvane Commander ***";
constexpr int kAcceptRetryPauseMs = 10;
// A keyword without terminator runs once the Commander has been quiet this long.
constexpr int kBareKeywordIdleMs = 100;
// How long a closing connection is read and discarded, waiting for the peer
// to close first, so that the close does not turn into a reset: a refused
// one, and the Commander's after the goodbye (including the time the goodbye
// waits behind queued lines). The latter passes inside shutdown's five-second
// wait and within its bound for joining the threads.
constexpr auto kRefusalLingerBound = std::chrono::milliseconds(1000);
constexpr auto kGoodbyeBound = std::chrono::milliseconds(2500);
// Shutdown stops the host's connections between the stop and the goodbye;
// the goodbye is awaited as long as the shutdown's own five-second wait.
constexpr auto kGoodbyeAwaitBound = std::chrono::milliseconds(5000);
constexpr std::size_t kMaxLingering = 64;
// Without a working wake-up, waits look at the stop this often.
constexpr int kFallbackPollMs = 100;
constexpr auto kEndedThreadJoin = std::chrono::milliseconds(1000);
// How long a newcomer waits for the served connection to show its end before
// it is refused. A Commander that closed and came back at once may find its
// old connection not yet seen to end (a send of a host thread can hold the
// close up inside the system for a moment); this is long for that even on a
// loaded machine, and short for a second Commander to learn its refusal.
constexpr auto kReplacementTrial = std::chrono::milliseconds(100);

std::atomic<bool> stopRequested{false};
std::atomic<bool> socketsStarted{false};

// Who serves the Commander. The listener is the only acceptor: it starts a
// serving thread when there is none, hands a connection to the serving thread
// while that waits for a replacement, and refuses it otherwise. current is the
// connection being set up or served from the moment it is handed over until
// the serving thread closes it, so "has the controller left?" never looks at
// a connection that is not there yet.
struct ControllerHandoff {
    enum class State { Idle, Serving, WaitingForReplacement };
    std::mutex mutex;
    std::condition_variable arrived;
    State state = State::Idle;
    net::Socket current = net::kNoSocket;
    net::Socket replacement = net::kNoSocket;
    // A newcomer while current does not show its end yet: it becomes the
    // replacement if current ends before the deadline, else it is refused.
    bool replacementOnTrial = false;
    SteadyClock::time_point trialDeadline;
};

ControllerHandoff& Handoff() {
    static auto* handoff = new ControllerHandoff;  // never destroyed: threads may outlive static destruction
    return *handoff;
}
WorkerThread& ListenerThread() {
    static auto* thread = new WorkerThread;
    return *thread;
}
WorkerThread& ConnectionThread() {
    static auto* thread = new WorkerThread;
    return *thread;
}
net::WakeUp& ListenerWake() {
    static auto* wake = new net::WakeUp;
    return *wake;
}
// Ends the serving thread's waiting receive where ending the connection does not.
net::WakeUp& ReceiverWake() {
    static auto* wake = new net::WakeUp;
    return *wake;
}

int WaitBound(net::WakeUp& wake, int wanted) {
    if (wake.Valid()) return wanted;
    return wanted < 0 || wanted > kFallbackPollMs ? kFallbackPollMs : wanted;
}

int MsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads and discards what arrives; true once the peer has closed (or the
// connection broke).
bool DiscardInput(net::Socket fd) {
    char discard[kReceiveBufferSize * 8];
    for (;;) {
        const long n = net::Receive(fd, discard, sizeof discard);
        if (n == net::kWouldBlock) return false;
        if (n <= 0) return true;
    }
}

// Connections the link has said its last bytes to and shut down for sending;
// read until the peer closes or their bound passes, then closed.
class Lingering {
public:
    void Add(net::Socket fd) {
        if (items_.size() >= kMaxLingering) {
            net::Close(items_.front().fd);
            items_.erase(items_.begin());
        }
        items_.push_back({fd, SteadyClock::now() + kRefusalLingerBound});
    }
    void AppendWatches(std::vector<net::Watch>& watches) const {
        for (const Item& item : items_) watches.push_back({item.fd, true, false, false, false});
    }
    // The wait bound the nearest deadline allows; negative with none.
    int NextTimeoutMs() const {
        int next = -1;
        for (const Item& item : items_) {
            const int left = MsUntil(item.deadline);
            if (next < 0 || left < next) next = left;
        }
        return next;
    }
    // watches[first...] belong to the items in order.
    void Serve(const std::vector<net::Watch>& watches, std::size_t first) {
        std::vector<Item> kept;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            const bool readable = first + i < watches.size() && watches[first + i].readable;
            const bool done = (readable && DiscardInput(item.fd)) || MsUntil(item.deadline) == 0;
            if (done) {
                net::Close(item.fd);
            } else {
                kept.push_back(item);
            }
        }
        items_.swap(kept);
    }
    void CloseAll() {
        for (const Item& item : items_) net::Close(item.fd);
        items_.clear();
    }

private:
    struct Item {
        net::Socket fd;
        SteadyClock::time_point deadline;
    };
    std::vector<Item> items_;
};

// The refusal text and nothing else; the connection is never read again, only
// drained while it closes.
void Refuse(net::Socket fd, Lingering& lingering) {
    net::Send(fd, kRefusal, sizeof kRefusal - 1);  // a fresh connection always takes 15 bytes
    net::ShutdownSending(fd);
    lingering.Add(fd);
}

void RunCommands(const FrameResult& frame) {
    for (const std::string& line : frame.logLines) LogLine(line, kLogIdCommands, LogLevel_WARNING);
    for (const FramedCommand& command : frame.commands) ProcessRecvCommand(command.keyword, command.parameters);
}

// Serves one controller connection until the Commander leaves or the link
// ends the connection. Nothing but the Commander's bytes waits for this
// thread, so it blocks in its receive: a command costs a receive and the
// answer's send. The listener sends output the socket could not take at
// once, and at shutdown says the last word and ends the connection (this
// thread then only discards what comes, so the close is no reset).
void ServeConnection(net::Socket fd) {
    LineFramer framer(&IsCommandKeyword);
    char recvbuf[kReceiveBufferSize];
    for (;;) {
        long received = 0;
        if (!stopRequested.load() && framer.PendingSize() > 0) {
            // A keyword without terminator runs after a quiet moment.
            net::Watch watch{fd, true, false, false, false};
            const net::WaitResult result = net::Wait(&watch, 1, nullptr, kBareKeywordIdleMs);
            if (result == net::WaitResult::Failed) return;
            if (result == net::WaitResult::TimedOut) {
                if (!stopRequested.load()) RunCommands(framer.FlushIdle());
                continue;
            }
            received = net::Receive(fd, recvbuf, sizeof recvbuf);
        } else {
            received = net::ReceiveWaiting(fd, recvbuf, sizeof recvbuf, &ReceiverWake());
        }
        if (received == net::kWouldBlock) continue;
        if (received <= 0) return;
        if (stopRequested.load()) continue;  // shutdown has begun: no more commands
        const FrameResult frame = framer.Feed(recvbuf, static_cast<std::size_t>(received));
        RunCommands(frame);
        if (frame.closeConnection) return;
    }
}

// The served connection as the listener sees it: net::kNoSocket when none.
net::Socket ServedConnection() {
    std::lock_guard<std::mutex> lock(Handoff().mutex);
    return Handoff().state == ControllerHandoff::State::Serving ? Handoff().current : net::kNoSocket;
}

// Ends fd's sending side, or both sides, unless its serving thread has
// closed it meanwhile.
void ShutdownServed(net::Socket fd, bool both) {
    std::lock_guard<std::mutex> lock(Handoff().mutex);
    if (Handoff().current != fd) return;
    if (both) {
        net::ShutdownBoth(fd);
        ReceiverWake().Signal();
    } else {
        net::ShutdownSending(fd);
    }
}

// The listener's part in output that waits: sends it when the socket has room
// and ends the connection when it waited too long. Returns the wait bound
// (negative: none) and sets *watch to what to wait for.
int TendOutput(net::Socket fd, net::Watch* watch) {
    *watch = net::Watch{fd, false, false, false, false};
    if (fd == net::kNoSocket) return -1;
    const int stall = ControllerStallLeftMs(fd);  // at 0 the connection has just been ended
    watch->write = stall > 0;
    return stall;
}

// At shutdown: waits for the goodbye, sends what is queued with it, ends the
// sending side, and gives the Commander a bounded time to close; then ends
// the connection, which releases its serving thread.
void SayLastWord(net::WakeUp& wake) {
    auto deadline = SteadyClock::now() + kGoodbyeAwaitBound;
    bool goodbye = false;
    bool sendingEnded = false;
    for (;;) {
        const net::Socket fd = ServedConnection();
        if (fd == net::kNoSocket) return;
        if (!goodbye && GoodbyeSaid()) {
            goodbye = true;
            deadline = SteadyClock::now() + kGoodbyeBound;  // the goodbye's own time to go out
        }
        // A send under way on another thread signals the wake-up when it ends.
        if (goodbye && !sendingEnded && FlushController(fd)) {
            ShutdownServed(fd, false);
            sendingEnded = true;
        }
        const int left = MsUntil(deadline);
        if (left == 0) {
            ShutdownServed(fd, true);
            return;
        }
        net::Watch watch{fd, false, ControllerHasQueued(fd), false, false};
        const net::WaitResult result = net::Wait(&watch, 1, &wake, WaitBound(wake, left));
        if (result == net::WaitResult::WokenUp) wake.Clear();
    }
}

// Closes the served connection and waits for the next one (or the stop).
net::Socket EndAndWaitForReplacement(net::Socket fd) {
    DetachController(fd);
    ControllerHandoff& handoff = Handoff();
    std::unique_lock<std::mutex> lock(handoff.mutex);
    net::Close(fd);  // under the lock: the listener never looks at a closed socket
    handoff.current = net::kNoSocket;
    handoff.state = ControllerHandoff::State::WaitingForReplacement;
    ListenerWake().Signal();  // at shutdown it waits for this
    handoff.arrived.wait(lock, [&] { return handoff.replacement != net::kNoSocket || stopRequested.load(); });
    net::Socket next = handoff.replacement;
    handoff.replacement = net::kNoSocket;
    handoff.replacementOnTrial = false;
    if (next != net::kNoSocket && stopRequested.load()) {
        net::Close(next);  // arrived as the link stops: no greeting for it
        next = net::kNoSocket;
    }
    handoff.current = next;
    handoff.state = ControllerHandoff::State::Serving;  // until the thread ends and sets Idle
    return next;
}

void StartConnectionThread(net::Socket fd) {
    WorkerThread& thread = ConnectionThread();
    thread.Join(kEndedThreadJoin);  // the previous serving thread has set Idle and is ending
    if (!thread.Start("ProcessClient", [fd] { ProcessClient(fd); })) {
        std::lock_guard<std::mutex> lock(Handoff().mutex);
        Handoff().state = ControllerHandoff::State::Idle;
        Handoff().current = net::kNoSocket;
        net::Close(fd);
    }
}

void DispatchAccepted(net::Socket fd, Lingering& lingering) {
    ControllerHandoff& handoff = Handoff();
    std::unique_lock<std::mutex> lock(handoff.mutex);
    if (stopRequested.load()) {
        lock.unlock();
        net::Close(fd);  // shutdown has begun: nobody is greeted
        return;
    }
    switch (handoff.state) {
        case ControllerHandoff::State::Idle:
            handoff.state = ControllerHandoff::State::Serving;
            handoff.current = fd;
            lock.unlock();
            StartConnectionThread(fd);
            return;
        case ControllerHandoff::State::WaitingForReplacement:
            if (handoff.replacement == net::kNoSocket) {
                handoff.replacement = fd;
                handoff.arrived.notify_all();
                return;
            }
            break;
        case ControllerHandoff::State::Serving:
            // A Commander that closed and came back at once finds the serving
            // thread not yet waiting. Once its old connection shows its end the
            // new one is the replacement; until then it is on trial.
            if (handoff.replacement == net::kNoSocket && handoff.current != net::kNoSocket) {
                handoff.replacement = fd;
                handoff.replacementOnTrial = !net::PeerHasClosed(handoff.current);
                handoff.trialDeadline = SteadyClock::now() + kReplacementTrial;
                return;
            }
            break;
    }
    lock.unlock();
    Refuse(fd, lingering);
}

// Refuses the newcomer on trial once its deadline has passed with the served
// connection still there; returns the wait bound to the deadline (negative:
// none on trial).
int EndTrial(Lingering& lingering) {
    ControllerHandoff& handoff = Handoff();
    std::unique_lock<std::mutex> lock(handoff.mutex);
    if (!handoff.replacementOnTrial || handoff.replacement == net::kNoSocket) return -1;
    const int left = MsUntil(handoff.trialDeadline);
    if (left > 0) return left;
    const net::Socket fd = handoff.replacement;
    handoff.replacement = net::kNoSocket;
    handoff.replacementOnTrial = false;
    lock.unlock();
    Refuse(fd, lingering);
    return -1;
}

int Nearest(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// The port the link listens on, as the decimal text WHOAMI reports; a value
// that is no port gives the default and says so once.
void ReadPortSetting() {
    const std::string text = ReadPortText(kSettingsPath);
    const std::optional<std::uint16_t> port = ParseLinkPort(text);
    if (!port) {
        const std::string notice = UnusablePortNotice(text, SettingsFullPath(kSettingsPath));
        ChatLine(notice.c_str());
        LogLine(notice, kLogIdStartup, LogLevel_WARNING);
    }
    const std::string decimal = std::to_string(port.value_or(kDefaultPort));
    std::strncpy(LINKPORTSC, decimal.c_str(), kPortTextSize - 1);
    LINKPORTSC[kPortTextSize - 1] = '\0';
}

// Opens the listening socket; on failure writes the step's chat-tab message
// and returns the invalid socket.
net::Socket OpenListener() {
    ReadPortSetting();
    ReadPeerGuardSetting();
    net::ListenFailure failure = net::ListenFailure::None;
    const net::Socket fd = net::OpenListener(LINKPORTSC, &failure);
    switch (failure) {
        case net::ListenFailure::None: break;
        case net::ListenFailure::Resolve: ChatLine("*ERROR* Listen 1!!!"); break;
        case net::ListenFailure::Create: ChatLine("*ERROR* Listen!!!"); break;
        case net::ListenFailure::Bind: ChatLine("*BIND* Gateway-Socket failed!!!"); break;
        case net::ListenFailure::Listen: ChatLine("*LISTEN* Gateway-Socket failed!!!"); break;
    }
    return fd;
}

// Takes every pending connection; false when not even one could be taken.
bool AcceptPending(net::Socket listener, Lingering& lingering) {
    bool any = false;
    for (;;) {
        const net::Socket accepted = net::Accept(listener);
        if (accepted == net::kNoSocket) return any;
        any = true;
        if (PeerMayConnect(accepted)) {
            DispatchAccepted(accepted, lingering);
        } else {
            Refuse(accepted, lingering);  // another user's: as a second Commander is
        }
        if (stopRequested.load()) return true;
    }
}
}  // namespace

bool StartLink() {
    stopRequested.store(false);
    ResetControllerOutput();
    ListenerWake().Clear();
    ReceiverWake().Clear();
    return ListenerThread().Start("TCPServerThreadFunction", [] { TCPServerThreadFunction(); });
}

void BeginLinkStop() {
    {
        std::lock_guard<std::mutex> lock(Handoff().mutex);
        stopRequested.store(true);
        Handoff().arrived.notify_all();
    }
    StopGreetings();
    ListenerWake().Signal();
}

bool JoinLink(std::chrono::milliseconds bound) {
    const auto deadline = SteadyClock::now() + bound;
    const bool listenerEnded = ListenerThread().Join(std::chrono::milliseconds(MsUntil(deadline)));
    // The listener starts and joins the connection thread: while it runs,
    // nobody else may.
    const bool connectionEnded =
        listenerEnded && ConnectionThread().Join(std::chrono::milliseconds(MsUntil(deadline)));
    const bool ended = listenerEnded && connectionEnded;
    if (ended && socketsStarted.exchange(false)) net::StopSockets();
    return ended;
}

}  // namespace norvane

int TCPServerThreadFunction() {
    using namespace norvane;
    if (!net::StartSockets()) {
        ChatLine("*ERROR* Listen 2!!!");
        return 1;
    }
    socketsStarted.store(true);
    const net::Socket fd = OpenListener();
    if (fd == net::kNoSocket) return 1;
    net::WakeUp& wake = ListenerWake();
    Lingering lingering;
    std::vector<net::Watch> watches;
    while (!stopRequested.load()) {
        const int trial = EndTrial(lingering);
        const net::Socket served = ServedConnection();
        net::Watch output;
        const int stall = TendOutput(served, &output);
        watches.assign(1, net::Watch{fd, true, false, false, false});
        if (served != net::kNoSocket) watches.push_back(output);
        const std::size_t firstLingering = watches.size();
        lingering.AppendWatches(watches);
        const int bound = Nearest(Nearest(trial, stall), lingering.NextTimeoutMs());
        const net::WaitResult result = net::Wait(watches.data(), watches.size(), &wake, WaitBound(wake, bound));
        if (stopRequested.load()) break;
        if (result == net::WaitResult::WokenUp) wake.Clear();
        // Woken: a sender left bytes behind, which may go at once.
        if (served != net::kNoSocket && (watches[1].writable || result == net::WaitResult::WokenUp)) {
            FlushController(served);
        }
        lingering.Serve(watches, firstLingering);
        if (result == net::WaitResult::Failed || (watches[0].readable && !AcceptPending(fd, lingering))) {
            // A failed accept is retried; the pause keeps a lasting failure
            // (out of descriptors) from spinning.
            net::Wait(nullptr, 0, &wake, kAcceptRetryPauseMs);
        }
    }
    SayLastWord(wake);
    lingering.CloseAll();
    net::Close(fd);
    return 0;
}

int ProcessClient(norvane::net::Socket socket) {
    using namespace norvane;
    bool served = false;
    while (socket != net::kNoSocket) {
        // Nobody is greeted once shutdown has begun. Output the socket does
        // not take at once is the listener's to send.
        if (AttachController(socket, &ListenerWake(), &ReceiverWake())) {
            served = true;
            ChatLine(kConnectedText);
            ServeConnection(socket);
        }
        socket = EndAndWaitForReplacement(socket);
    }
    if (served) ChatLine(kDisconnectedText);
    std::lock_guard<std::mutex> lock(Handoff().mutex);
    Handoff().state = ControllerHandoff::State::Idle;
    Handoff().current = net::kNoSocket;
    return 0;
}
