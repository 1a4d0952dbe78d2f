#include "link/controller_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>

#include "plugin/host_globals.h"

std::atomic<int> ClientSocket{norvane::kInvalidSocket};
std::atomic<bool> ClientIstOnline{false};

namespace norvane {
namespace {
using SteadyClock = std::chrono::steady_clock;

// Held for the whole of one line, so lines of different threads never interleave.
// A condition variable on the steady clock gives the bounded wait; it behaves
// like a timed mutex that thread checkers can follow.
class SendGate {
public:
    bool AcquireUntil(SteadyClock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!released_.wait_until(lock, deadline, [this] { return !busy_; })) return false;
        busy_ = true;
        return true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
        }
        released_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool busy_ = false;
};

SendGate& Gate() {
    static auto* gate = new SendGate;  // never destroyed: senders may outlive static destruction
    return *gate;
}

// The gate for one scope; owns() is false when the deadline passed first.
class GateHold {
public:
    explicit GateHold(SteadyClock::time_point deadline) : owns_(Gate().AcquireUntil(deadline)) {}
    // For the connection thread, which must own the socket before it changes it.
    // Every holder lets go within its send deadline, so this ends.
    struct UntilAcquired {};
    explicit GateHold(UntilAcquired) : owns_(false) {
        while (!Gate().AcquireUntil(SteadyClock::now() + std::chrono::milliseconds(kSendTimeoutMs))) {
        }
        owns_ = true;
    }
    ~GateHold() {
        if (owns_) Gate().Release();
    }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;
    bool owns() const { return owns_; }

private:
    bool owns_;
};

SteadyClock::time_point SendDeadline() { return SteadyClock::now() + std::chrono::milliseconds(kSendTimeoutMs); }

constexpr unsigned char kGreeting[] = {'<', 'H', 'E', 'L', 'L', 'O', '>', '\r', '\0'};

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class SendOutcome { Sent, TimedOut, Failed };

SendOutcome SendAllUntil(int fd, const char* data, std::size_t size, SteadyClock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = RemainingMs(deadline);
            if (wait == 0) return SendOutcome::TimedOut;
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, wait) < 0 && errno != EINTR) return SendOutcome::Failed;
            continue;
        }
        return SendOutcome::Failed;
    }
    return SendOutcome::Sent;
}
}  // namespace

bool SendAllWithin(int fd, const char* data, std::size_t size, int timeoutMs) {
    return SendAllUntil(fd, data, size, SteadyClock::now() + std::chrono::milliseconds(timeoutMs)) ==
           SendOutcome::Sent;
}

void AttachController(int fd) {
    const GateHold hold{GateHold::UntilAcquired{}};
    ClientSocket.store(fd);
    if (!SendAllWithin(fd, reinterpret_cast<const char*>(kGreeting), sizeof kGreeting, kSendTimeoutMs)) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

void DetachController() {
    const GateHold hold{GateHold::UntilAcquired{}};
    const int fd = ClientSocket.exchange(kInvalidSocket);
    if (fd != kInvalidSocket) ::close(fd);
}

void EndControllerConnection() {
    // Under the send lock the connection thread cannot close the socket meanwhile.
    const GateHold hold(SendDeadline());
    if (!hold.owns()) return;  // a stuck sender ends the connection itself
    const int fd = ClientSocket.load();
    if (fd != kInvalidSocket) ::shutdown(fd, SHUT_RDWR);
}

bool ControllerPeerHasLeft() {
    const GateHold hold(SendDeadline());
    if (!hold.owns()) return false;
    const int fd = ClientSocket.load();
    if (fd == kInvalidSocket) return true;
    pollfd pfd{fd, POLLRDHUP, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace norvane

int SendToSocket(const char* line) {
    using namespace norvane;
    if (line == nullptr) return -1;
    const std::size_t size = std::strlen(line);
    if (size >= kSendBufferSize) {
        // Builders keep lines shorter; a line this long would have to be cut.
        LogLine("Outbound line of " + std::to_string(size) + " bytes dropped", kLogIdCommands, LogLevel_WARNING);
        return -1;
    }
    const auto deadline = SendDeadline();
    const GateHold hold(deadline);
    if (!hold.owns()) return -1;  // another line is stuck; that sender ends the connection
    const int fd = ClientSocket.load();
    if (fd == kInvalidSocket) return -1;
    const SendOutcome outcome = SendAllUntil(fd, line, size, deadline);
    if (outcome == SendOutcome::Failed) return -1;  // the connection thread sees the broken connection too
    if (outcome == SendOutcome::TimedOut) {
        ::shutdown(fd, SHUT_RDWR);
        LogLine("Controller link closed: the Commander did not take a line within " +
                    std::to_string(kSendTimeoutMs) + " ms",
                kLogIdCommands, LogLevel_WARNING);
        return -1;
    }
    return static_cast<int>(size);
}

int SendToSocket(const std::string& line) { return SendToSocket(line.c_str()); }
