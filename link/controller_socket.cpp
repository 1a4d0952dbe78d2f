#include "link/controller_socket.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "plugin/host_globals.h"

std::atomic<norvane::net::Socket> ClientSocket{norvane::kInvalidSocket};
std::atomic<bool> ClientIstOnline{false};

namespace norvane {
namespace {
constexpr char kGreeting[] = {'<', 'H', 'E', 'L', 'L', 'O', '>', '\r', '\0'};

// The lock guards the queue and the connection's state and is never held
// across a send: one thread at a time is the sender (sending) and makes the
// send call without it, while the others append to the queue behind it. So
// lines never interleave, stay in order, and nobody waits on a system call.
struct Output {
    std::mutex mutex;
    std::condition_variable sendEnded;
    net::Socket owner = kInvalidSocket;  // the attached connection, until detached
    net::WakeUp* wake = nullptr;         // the owner's serving thread
    std::string queue;                   // bytes for owner, in the order handed over
    bool sending = false;
    bool greetingsStopped = false;
    bool goodbyeSaid = false;
};

Output& State() {
    static auto* output = new Output;  // never destroyed: senders may outlive static destruction
    return *output;
}

using Lock = std::unique_lock<std::mutex>;

void SignalOwner(Output& out) {
    if (out.wake != nullptr) out.wake->Signal();
}

// Takes the sender's part for data and sends it without the lock; what the
// socket does not take goes to the front of the queue, before the lines that
// others queued meanwhile. Called with the lock held and nobody sending.
// False when the connection is broken.
bool SendAsSender(Output& out, Lock& lock, net::Socket fd, const char* data, std::size_t size) {
    out.sending = true;
    lock.unlock();
    const long n = net::Send(fd, data, size);
    lock.lock();
    out.sending = false;
    out.sendEnded.notify_all();
    const std::size_t taken = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n != net::kFailed && taken < size) out.queue.insert(0, data + taken, size - taken);
    // After the goodbye the serving thread waits for the last send to end
    // before it shuts the sending side.
    if (!out.queue.empty() || out.goodbyeSaid) SignalOwner(out);
    return n != net::kFailed;
}

// Sends at once while nothing waits, queues otherwise. Called with the lock
// held; false when the connection is broken.
bool Put(Output& out, Lock& lock, net::Socket fd, const char* data, std::size_t size) {
    if (out.sending || !out.queue.empty()) {
        // The sender, or the serving thread already told of the queue, sends it.
        out.queue.append(data, size);
        return true;
    }
    return SendAsSender(out, lock, fd, data, size);
}
}  // namespace

bool AttachController(net::Socket fd, net::WakeUp* wake) {
    Output& out = State();
    Lock lock(out.mutex);
    if (out.greetingsStopped) return false;
    out.sendEnded.wait(lock, [&] { return !out.sending; });
    out.owner = fd;
    out.wake = wake;
    out.queue.clear();
    // The greeting goes first: no other line can reach fd before ClientSocket
    // names it. A broken connection shows in its next receive.
    SendAsSender(out, lock, fd, kGreeting, sizeof kGreeting);
    // A goodbye said while the greeting went (the lock is not held then) is
    // queued for fd already and must stay its last line.
    if (!out.goodbyeSaid) ClientSocket.store(fd);
    return true;
}

void DetachController(net::Socket fd) {
    Output& out = State();
    Lock lock(out.mutex);
    if (ClientSocket.load() == fd) ClientSocket.store(kInvalidSocket);
    if (out.owner != fd) return;
    out.sendEnded.wait(lock, [&] { return !out.sending; });  // then nobody uses fd any more
    out.owner = kInvalidSocket;
    out.wake = nullptr;
    out.queue.clear();
    out.queue.shrink_to_fit();
}

bool FlushController(net::Socket fd) {
    Output& out = State();
    Lock lock(out.mutex);
    if (out.owner != fd) return true;
    // A sender's bytes are not sent until its call returns (it signals when it
    // leaves bytes behind): the goodbye may be on its way that way.
    if (out.sending) return false;
    if (out.queue.empty()) return true;
    std::string batch;
    batch.swap(out.queue);
    if (!SendAsSender(out, lock, fd, batch.data(), batch.size())) {
        out.queue.clear();  // the connection is broken; its receive tells the serving thread
        return true;
    }
    return out.queue.empty();
}

bool ControllerHasQueued(net::Socket fd) {
    Output& out = State();
    Lock lock(out.mutex);
    return out.owner == fd && !out.queue.empty();
}

void StopGreetings() {
    Output& out = State();
    Lock lock(out.mutex);
    out.greetingsStopped = true;
}

void SayGoodbye(const char* line) {
    Output& out = State();
    Lock lock(out.mutex);
    out.greetingsStopped = true;
    out.goodbyeSaid = true;
    const net::Socket named = ClientSocket.exchange(kInvalidSocket);
    // The owner not yet named is a Commander whose greeting is on its way: it
    // was greeted, so it is told goodbye too.
    const net::Socket fd = named != kInvalidSocket ? named : out.owner;
    if (fd != kInvalidSocket && fd == out.owner) Put(out, lock, fd, line, std::strlen(line));
    SignalOwner(out);
}

bool GoodbyeSaid() {
    Output& out = State();
    Lock lock(out.mutex);
    return out.goodbyeSaid;
}

void ResetControllerOutput() {
    Output& out = State();
    Lock lock(out.mutex);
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
        Lock lock(out.mutex);
        const net::Socket fd = ClientSocket.load();
        if (fd == kInvalidSocket) return -1;
        if (out.queue.size() + size <= kOutputQueueLimit) {
            return Put(out, lock, fd, line, size) ? static_cast<int>(size) : -1;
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
