#include "link/controller_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "commands/dispatch.h"
#include "link/clock.h"
#include "link/controller_socket.h"
#include "link/framer.h"
#include "link/worker_thread.h"
#include "plugin/host_globals.h"
#include "ui/settings_file.h"

std::atomic<int> ListenSocket{norvane::kInvalidSocket};
std::atomic<int> AcceptSocket{norvane::kInvalidSocket};
char LINKPORTSC[norvane::kPortTextSize] = {};

namespace norvane {
namespace {
constexpr const char kRefusal[] = "QUIT errorID=88";
constexpr const char* kConnectedText = "*** CONNECTED to Norvane Commander ***";
constexpr const char* kDisconnectedText = "*** DISCONNECTED from Norvane Commander ***";
constexpr unsigned kAcceptRetryPauseMs = 10;
// A keyword without terminator runs once the Commander has been quiet this long.
constexpr int kBareKeywordIdleMs = kStopPollMs;
constexpr auto kEndedThreadJoin = std::chrono::milliseconds(1000);
constexpr auto kHandoffWait = std::chrono::milliseconds(kStopPollMs);

std::atomic<bool> stopRequested{false};

// Who serves the Commander. The listener is the only acceptor: it hands a new
// connection to the serving thread while that waits for a replacement, starts
// a serving thread when there is none, and refuses the connection otherwise.
struct ControllerHandoff {
    enum class State { Idle, Serving, WaitingForReplacement };
    std::mutex mutex;
    std::condition_variable arrived;
    State state = State::Idle;
    int replacement = kInvalidSocket;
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

void PrepareConnection(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Refuse(int fd) {
    SendAllWithin(fd, kRefusal, sizeof kRefusal - 1, kSendTimeoutMs);
    ::shutdown(fd, SHUT_WR);
    char drain[kReceiveBufferSize];
    while (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

// Waits until fd is readable or a stop is requested; false on stop.
bool WaitReadable(int fd) {
    while (!stopRequested.load()) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kStopPollMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // let the socket call report the error
    }
    return false;
}

void RunCommands(const FrameResult& frame) {
    for (const std::string& line : frame.logLines) LogLine(line, kLogIdCommands, LogLevel_WARNING);
    for (const FramedCommand& command : frame.commands) ProcessRecvCommand(command.keyword, command.parameters);
}

// Serves one controller connection until the Commander leaves, the link
// closes it, or a stop is requested.
void ServeConnection(int fd) {
    LineFramer framer(&IsCommandKeyword);
    char recvbuf[kReceiveBufferSize];
    while (!stopRequested.load()) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kBareKeywordIdleMs);
        if (ready == 0) {
            RunCommands(framer.FlushIdle());
            continue;
        }
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t received = ::recv(fd, recvbuf, sizeof recvbuf, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return;
        const FrameResult frame = framer.Feed(recvbuf, static_cast<std::size_t>(received));
        RunCommands(frame);
        if (frame.closeConnection) return;
    }
}

int WaitForReplacement() {
    ControllerHandoff& handoff = Handoff();
    std::unique_lock<std::mutex> lock(handoff.mutex);
    handoff.state = ControllerHandoff::State::WaitingForReplacement;
    while (handoff.replacement == kInvalidSocket && !stopRequested.load()) {
        handoff.arrived.wait_for(lock, kHandoffWait);
    }
    int fd = handoff.replacement;
    handoff.replacement = kInvalidSocket;
    if (fd != kInvalidSocket && stopRequested.load()) {
        ::close(fd);  // arrived as the link stops: no greeting for it
        fd = kInvalidSocket;
    }
    handoff.state = fd == kInvalidSocket ? ControllerHandoff::State::Idle : ControllerHandoff::State::Serving;
    return fd;
}

void StartConnectionThread(int fd) {
    WorkerThread& thread = ConnectionThread();
    thread.Join(kEndedThreadJoin);  // the previous serving thread has left its loop and is ending
    if (!thread.Start("ProcessClient", [fd] { ProcessClient(fd); })) {
        std::lock_guard<std::mutex> lock(Handoff().mutex);
        Handoff().state = ControllerHandoff::State::Idle;
        ::close(fd);
    }
}

void DispatchAccepted(int fd) {
    PrepareConnection(fd);
    ControllerHandoff& handoff = Handoff();
    std::unique_lock<std::mutex> lock(handoff.mutex);
    switch (handoff.state) {
        case ControllerHandoff::State::WaitingForReplacement:
            if (handoff.replacement == kInvalidSocket) {
                handoff.replacement = fd;
                handoff.arrived.notify_all();
                return;
            }
            break;
        case ControllerHandoff::State::Idle:
            handoff.state = ControllerHandoff::State::Serving;
            lock.unlock();
            StartConnectionThread(fd);
            return;
        case ControllerHandoff::State::Serving:
            // A Commander that closed and came back at once finds the serving
            // thread not yet waiting; its old connection has ended, so the new
            // one is the replacement and is never refused.
            if (handoff.replacement == kInvalidSocket && ControllerPeerHasLeft()) {
                handoff.replacement = fd;
                return;
            }
            break;
    }
    lock.unlock();
    Refuse(fd);
}

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head != nullptr) ::freeaddrinfo(head);
    }
};

void ReadPortSetting() {
    const std::string port = ReadSettingText(kSettingsSection, kPortKey, kDefaultPort, kSettingsPath);
    std::strncpy(LINKPORTSC, port.c_str(), kPortTextSize - 1);
    LINKPORTSC[kPortTextSize - 1] = '\0';
}

// Creates, binds and opens the listening socket; on failure writes the
// step's chat-tab message and returns the invalid socket.
int OpenListener() {
    ReadPortSetting();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = 0;  // no passive flag: with no host name this resolves to 127.0.0.1
    AddressList addresses;
    if (::getaddrinfo(nullptr, LINKPORTSC, &hints, &addresses.head) != 0 || addresses.head == nullptr) {
        ChatLine("*ERROR* Listen 1!!!");
        return kInvalidSocket;
    }
    const addrinfo* first = addresses.head;
    const int fd = ::socket(first->ai_family, first->ai_socktype | SOCK_CLOEXEC, first->ai_protocol);
    if (fd < 0) {
        ChatLine("*ERROR* Listen!!!");
        return kInvalidSocket;
    }
    // Connections of an earlier run still in TIME_WAIT must not keep a restarted
    // plug-in off its port; a port another program listens on still fails.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd, first->ai_addr, first->ai_addrlen) != 0) {
        ChatLine("*BIND* Gateway-Socket failed!!!");
        ::close(fd);
        return kInvalidSocket;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        ChatLine("*LISTEN* Gateway-Socket failed!!!");
        ::close(fd);
        return kInvalidSocket;
    }
    return fd;
}
}  // namespace

bool StartLink() {
    stopRequested.store(false);
    return ListenerThread().Start("TCPServerThreadFunction", [] { TCPServerThreadFunction(); });
}

void RequestLinkStop() {
    // The listener notices within one poll period and closes its socket itself,
    // so no descriptor is closed under another thread's feet.
    stopRequested.store(true);
    EndControllerConnection();
    Handoff().arrived.notify_all();
}

bool JoinLink(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto left = [deadline] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return rest.count() > 0 ? rest : std::chrono::milliseconds(0);
    };
    const bool listenerEnded = ListenerThread().Join(left());
    const bool connectionEnded = ConnectionThread().Join(left());
    return listenerEnded && connectionEnded;
}

}  // namespace norvane

int TCPServerThreadFunction() {
    using namespace norvane;
    const int fd = OpenListener();
    if (fd == kInvalidSocket) return 1;
    ListenSocket.store(fd);
    while (WaitReadable(fd)) {
        const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            if (stopRequested.load()) break;
            // A failed accept is retried; the pause keeps a lasting failure
            // (out of descriptors) from spinning.
            SleepMilliseconds(kAcceptRetryPauseMs);
            continue;
        }
        AcceptSocket.store(accepted);
        DispatchAccepted(accepted);
    }
    ListenSocket.store(kInvalidSocket);
    ::close(fd);
    return 0;
}

int ProcessClient(int socket) {
    using namespace norvane;
    ClientIstOnline.store(true);
    ChatLine(kConnectedText);
    AttachController(socket);
    for (;;) {
        ServeConnection(socket);
        DetachController();
        socket = WaitForReplacement();
        if (socket == kInvalidSocket) break;
        AttachController(socket);
        ChatLine(kConnectedText);
    }
    ChatLine(kDisconnectedText);
    ClientIstOnline.store(false);
    return 0;
}
