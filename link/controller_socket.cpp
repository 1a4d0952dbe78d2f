#include "link/controller_socket.h"

#include <cstring>
#include <mutex>

#include "plugin/host_globals.h"

std::atomic<norvane::net::Socket> ClientSocket{norvane::kInvalidSocket};
std::atomic<bool> ClientIstOnline{false};

namespace norvane {
namespace {
constexpr char kGreeting[] = {'<', 'H', 'E', 'L', 'L', 'O', '>', '\r', '\0'};

// Everything here changes under one lock, held only for non-blocking calls,
// so lines of different threads never interleave and nobody waits long.
struct Output {
    std::mutex mutex;
    net::Socket owner = kInvalidSocket;  // the attached connection, until detached
    net::WakeUp* wake = nullptr;         // the owner's serving thread
    std::string queue;                   // bytes for owner, in the order handed over
    bool greetingsStopped = false;
    bool goodbyeSaid = false;
};

Output& State() {
    static auto* output = new Output;  // never destroyed: senders may outlive static destruction
    return *output;
}

// Sends at once what the socket takes while nothing waits, queues the rest.
// Called with the lock held; false when the connection is broken.
bool Put(Output& out, net::Socket fd, const char* data, std::size_t size) {
    std::size_t taken = 0;
    if (out.queue.empty()) {
        const long n = net::Send(fd, data, size);
        if (n == net::kFailed) return false;
        if (n > 0) taken = static_cast<std::size_t>(n);
        if (taken == size) return true;
    }
    const bool wasEmpty = out.queue.empty();
    out.queue.append(data + taken, size - taken);
    if (wasEmpty && out.wake != nullptr) out.wake->Signal();
    return true;
}
}  // namespace

bool AttachController(net::Socket fd, net::WakeUp* wake) {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (out.greetingsStopped) return false;
    out.owner = fd;
    out.wake = wake;
    out.queue.clear();
    Put(out, fd, kGreeting, sizeof kGreeting);  // a broken connection shows in its next receive
    ClientSocket.store(fd);
    return true;
}

void DetachController(net::Socket fd) {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (ClientSocket.load() == fd) ClientSocket.store(kInvalidSocket);
    if (out.owner != fd) return;
    out.owner = kInvalidSocket;
    out.wake = nullptr;
    out.queue.clear();
    out.queue.shrink_to_fit();
}

bool FlushController(net::Socket fd) {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (out.owner != fd) return true;
    if (out.queue.empty()) return true;
    const long n = net::Send(fd, out.queue.data(), out.queue.size());
    if (n == net::kFailed) {
        out.queue.clear();  // the connection is broken; its receive tells the serving thread
        return true;
    }
    if (n > 0) out.queue.erase(0, static_cast<std::size_t>(n));
    return out.queue.empty();
}

bool ControllerHasQueued(net::Socket fd) {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    return out.owner == fd && !out.queue.empty();
}

void StopGreetings() {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    out.greetingsStopped = true;
}

void SayGoodbye(const char* line) {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    out.greetingsStopped = true;
    out.goodbyeSaid = true;
    const net::Socket fd = ClientSocket.exchange(kInvalidSocket);
    if (fd != kInvalidSocket && fd == out.owner) Put(out, fd, line, std::strlen(line));
    if (out.wake != nullptr) out.wake->Signal();
}

bool GoodbyeSaid() {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    return out.goodbyeSaid;
}

void ResetControllerOutput() {
    Output& out = State();
    std::lock_guard<std::mutex> lock(out.mutex);
    out.greetingsStopped = false;
    out.goodbyeSaid = false;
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
    // Without a Commander the line is lost; no need to queue up for the lock.
    if (ClientSocket.load() == kInvalidSocket) return -1;
    Output& out = State();
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(out.mutex);
        const net::Socket fd = ClientSocket.load();
        if (fd == kInvalidSocket) return -1;
        if (out.queue.size() + size <= kOutputQueueLimit) {
            return Put(out, fd, line, size) ? static_cast<int>(size) : -1;
        }
        // The Commander does not read: end its connection rather than keep
        // more for it. The serving thread sees the end and closes the socket.
        dropped = out.queue.size() + size;
        ClientSocket.store(kInvalidSocket);
        out.queue.clear();
        out.queue.shrink_to_fit();
        net::ShutdownBoth(fd);
    }
    LogLine("Controller link closed: the Commander left " + std::to_string(dropped) +
                " bytes of output unread (limit " + std::to_string(kOutputQueueLimit) + ")",
            kLogIdCommands, LogLevel_WARNING);
    return -1;
}

int SendToSocket(const std::string& line) { return SendToSocket(line.c_str()); }
