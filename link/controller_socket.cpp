#include "link/controller_socket.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <new>

#include "link/clock.h"
#include "state/host_globals.h"
#include "state/hot_path.h"

std::atomic<norvane::net::Socket> ClientSocket{norvane::net::kNoSocket};

namespace norvane {
namespace {
// A cache line on the machines the plug-in runs on.
constexpr std::size_t kCacheLine = 64;
constexpr char kGreeting[] = {'<', 'H', 'E', 'L', 'L', 'O', '>', '\r', '\0'};

// A sender sends its own line and then at most this many batches of what
// others queued behind it; the thread behind the wake-up, told of the rest,
// sends on.
// It keeps a host call short however fast other threads append.
constexpr int kSenderBatches = 8;

// What waits is kept in chunks of at most this many bytes, so an append
// copies at most one chunk. A single growing buffer copied all that waited
// whenever it doubled: some 8 MiB, some 9 ms under the lock, while every
// other host thread waited for it.
constexpr std::size_t kQueueChunk = 64 * 1024;
static_assert(kQueueChunk >= kSendBufferSize, "a line fits in one chunk");

// The lock (outputLock) guards the queue and the connection's state and is
// never held across a send: one thread at a time is the sender (sending) and
// makes the send call without it, while the others append to the queue behind
// it. So lines never interleave, stay in order, and nobody waits on a system
// call. Neither a partial send nor an append moves the sender's batch
// (outgoing, sent up to `sent`), a chunk of its own; behind it come the
// chunks filled since (filled) and the one appended to (incoming). The
// attached connection is ClientSocket itself.
struct Output {
    // The lock shares its cache line with what every line reads and writes
    // under it, so that taking it brings them along: a host thread that takes
    // it after another's line then misses once, not once for each.
    Mutex mutex;
    bool sending GUARDED_BY(outputLock) = false;
    bool greetingsStopped GUARDED_BY(outputLock) = false;
    bool goodbyeSaid GUARDED_BY(outputLock) = false;  // no line goes after it
    int sendEndWaiters GUARDED_BY(outputLock) = 0;    // threads waiting on sendEnded
    std::size_t sent GUARDED_BY(outputLock) = 0;
    std::size_t queued GUARDED_BY(outputLock) = 0;  // bytes in filled and incoming
    std::string outgoing GUARDED_BY(outputLock);    // only the sender changes it
    std::string incoming GUARDED_BY(outputLock);
    net::WakeUp* wake GUARDED_BY(outputLock) = nullptr;      // of the thread that sends what waits
    net::WakeUp* receiver GUARDED_BY(outputLock) = nullptr;  // of the thread that receives from it
    // When a byte was last taken while output waited, or output began to wait;
    // only read while output waits, so only set then.
    SteadyTime lastTaken GUARDED_BY(outputLock);
    std::string spare GUARDED_BY(outputLock);  // a sent chunk's storage, for the next one
    // In order, each at most kQueueChunk. A list, since it allocates nothing
    // until a chunk fills: the output is built as the library loads, and what
    // it allocated then would be leaked when the library is unloaded.
    std::list<std::string> filled GUARDED_BY(outputLock);
    std::condition_variable sendEnded;
    // Whether output was, when last seen under the lock, being sent or waiting:
    // a hint, read without the lock, that a line will likely be queued and so
    // needs the clock, which is then read before the lock rather than inside it.
    // Read by every line before the lock: on a cache line of its own and
    // written only when it changes, so that reading it rarely misses.
    alignas(kCacheLine) std::atomic<bool> busyHint{false};

    std::size_t Waiting() const REQUIRES(outputLock) { return outgoing.size() - sent + queued; }
    NORVANE_HOT void Append(const char* data, std::size_t size) REQUIRES(outputLock) {
        if (incoming.size() + size > kQueueChunk) StartChunk();
        incoming.append(data, size);
        queued += size;
    }
    void StartChunk() REQUIRES(outputLock) {
        filled.emplace_back().swap(incoming);
        incoming.swap(spare);
        incoming.reserve(kQueueChunk);
    }
    // The sender's next batch: the first chunk that waits. Only the sender
    // calls it, with its batch sent; the batch's storage is kept for a chunk.
    void TakeNextChunk() REQUIRES(outputLock) {
        outgoing.clear();
        if (filled.empty()) {
            outgoing.swap(incoming);
        } else {
            if (spare.capacity() < outgoing.capacity()) spare.swap(outgoing);
            outgoing.swap(filled.front());
            filled.pop_front();
        }
        queued -= outgoing.size();
        sent = 0;
    }
    void ClearQueued() REQUIRES(outputLock) {
        filled.clear();
        incoming.clear();
        queued = 0;
    }
    // Waits until nobody sends; with the lock held.
    void AwaitSendEnd(MutexLock& lock) REQUIRES(outputLock) {
        ++sendEndWaiters;
        while (sending) sendEnded.wait(lock.Native());
        --sendEndWaiters;
    }
    void Drop() REQUIRES(outputLock) {
        ClearQueued();
        if (!sending) {
            outgoing.clear();
            sent = 0;
        }
    }
    void SetBusyHint(bool busy) {
        if (busyHint.load(std::memory_order_relaxed) != busy) busyHint.store(busy, std::memory_order_relaxed);
    }
};

// The one connection's output, for the whole process: host threads send at
// any time, before the link starts and after it ended. In static storage and
// never destroyed: senders may outlive static destruction, and a heap block
// would be leaked by a library loaded and unloaded again.
alignas(kCacheLine) unsigned char outputStorage[sizeof(Output)];
Output& output = *new (outputStorage) Output;

NORVANE_HOT Output& State() { return output; }

void SignalOwner(Output& out) REQUIRES(outputLock) {
    if (out.wake != nullptr) out.wake->Signal();
}

// Takes the sender's part: sends data (a line nobody else has seen, which
// goes before everything queued, or nothing), then what queued up behind it,
// until nothing waits, the socket is full or the batches are used up. Called
// with the lock held, nobody sending and, when data is given, nothing
// waiting. False when the connection is broken. The thread behind the
// wake-up, sending for itself, is not woken by what it leaves: it waits for
// room, where a wake-up would turn its wait into a spin while the socket is full.
NORVANE_HOT bool SendAsSender(Output& out, net::Socket fd, const char* data, std::size_t size, bool byOwner = false)
    REQUIRES(outputLock) {
    out.sending = true;
    bool ok = true;
    bool own = size > 0;
    for (int batch = 0; batch <= kSenderBatches; ++batch) {
        if (!own) {
            if (out.sent == out.outgoing.size()) {
                if (out.queued == 0) break;
                out.TakeNextChunk();
            }
            data = out.outgoing.data() + out.sent;
            size = out.outgoing.size() - out.sent;
        }
        // Not held across the send; held again before the caller's MutexLock ends.
        outputLock.unlock();
        const long n = net::Send(fd, data, size);
        // Lines that queued meanwhile, as the hint tells, need the clock below:
        // read before the lock rather than inside it.
        const SteadyTime sentAt = out.busyHint.load(std::memory_order_relaxed) ? SteadyNow() : SteadyTime{};
        outputLock.lock();
        if (n == net::kFailed) {
            ok = false;
            break;
        }
        const std::size_t taken = n > 0 ? static_cast<std::size_t>(n) : 0;
        // Output that begins to wait now, or still waits after bytes were
        // taken, starts its stall time now; output that waits no more needs none.
        const bool startsWaiting = own && taken == 0 && out.Waiting() == 0;
        if (own) {
            if (taken < size) {
                // The rest goes before the lines queued meanwhile.
                out.outgoing.assign(data + taken, size - taken);
                out.sent = 0;
            }
            own = false;
        } else {
            out.sent += taken;
        }
        if ((taken > 0 || startsWaiting) && out.Waiting() > 0) {
            out.lastTaken = sentAt != SteadyTime{} ? sentAt : SteadyNow();
        }
        if (taken < size) break;  // the socket is full: the thread behind the wake-up waits for room
    }
    out.sending = false;
    out.SetBusyHint(out.Waiting() > 0);
    if (out.sendEndWaiters > 0) out.sendEnded.notify_all();
    if (!ok) out.Drop();  // the connection is broken; its receive tells the serving thread
    // After the goodbye the listener waits for the last send to end
    // before it shuts the sending side.
    if (!byOwner && (out.Waiting() > 0 || out.goodbyeSaid)) SignalOwner(out);
    return ok;
}

// Sends at once while nothing waits, queues otherwise. Called with the lock
// held; now is the clock read before it, or unset (read here if needed);
// false when the connection is broken.
NORVANE_HOT bool Put(Output& out, net::Socket fd, const char* data, std::size_t size, SteadyTime now)
    REQUIRES(outputLock) {
    if (out.sending || out.Waiting() > 0) {
        // The sender, or the thread already told of the queue, sends it.
        if (out.Waiting() == 0) out.lastTaken = now != SteadyTime{} ? now : SteadyNow();
        out.Append(data, size);
        out.SetBusyHint(true);
        return true;
    }
    return SendAsSender(out, fd, data, size);
}

bool Stalled(const Output& out, SteadyTime now) REQUIRES(outputLock) {
    return out.Waiting() > 0 && now - out.lastTaken >= kOutputStallBound;
}

// The Commander does not read: end its connection rather than keep more for
// it. The serving thread sees the end, detaches it (after a send still under
// way) and closes the socket. The caller writes LogUnread's line once it has
// let go of the lock.
void EndUnreadConnection(Output& out, net::Socket fd) REQUIRES(outputLock) {
    ClientSocket.store(net::kNoSocket);
    out.Drop();
    net::ShutdownBoth(fd);
    if (out.receiver != nullptr) out.receiver->Signal();
}

void LogUnread(const std::string& why) EXCLUDES(outputLock) {
    LogLine("Controller link closed: the Commander " + why, kLogIdCommands, LogLevel_WARNING);
}

// Both reasons begin alike, so that one look finds either in the log.
std::string StallText(std::size_t waiting) {
    return "left " + std::to_string(waiting) + " bytes of output unread and took none of it for " +
           std::to_string(kOutputStallBound.count()) + " ms";
}

std::string CapText(std::size_t waiting) {
    return "left " + std::to_string(waiting) + " bytes of output unread, more than the cap of " +
           std::to_string(kOutputQueueCap) + " bytes";
}
}  // namespace

Mutex& outputLock = output.mutex;

bool AttachController(net::Socket fd, net::WakeUp* wake, net::WakeUp* receiver) {
    Output& out = State();
    MutexLock lock(outputLock);
    if (out.greetingsStopped) return false;
    out.AwaitSendEnd(lock);
    out.wake = wake;
    out.receiver = receiver;
    out.Drop();  // nobody sends now: the last connection's output goes whole
    // Named before the greeting is sent, so that a line of an event that comes
    // once the Commander has read the greeting reaches it; the greeting still
    // goes first, since a line sent meanwhile queues behind the sender, and so
    // does a goodbye said meanwhile. A broken connection shows in its next
    // receive.
    ClientSocket.store(fd);
    SendAsSender(out, fd, kGreeting, sizeof kGreeting);
    return true;
}

void DetachController(net::Socket fd) {
    Output& out = State();
    MutexLock lock(outputLock);
    if (ClientSocket.load() == fd) ClientSocket.store(net::kNoSocket);
    // A connection the link ended is detached already, but a send to it may
    // still be under way: once that has ended nobody uses fd any more.
    out.AwaitSendEnd(lock);
    if (ClientSocket.load() != net::kNoSocket) return;  // another connection's output
    out.wake = nullptr;
    out.receiver = nullptr;
    out.Drop();
    out.outgoing.shrink_to_fit();
    out.incoming.shrink_to_fit();
    out.spare.shrink_to_fit();
}

bool FlushController(net::Socket fd) {
    Output& out = State();
    MutexLock lock(outputLock);
    if (ClientSocket.load() != fd) return true;
    // A sender's bytes are not sent until its call returns (it signals when it
    // leaves bytes behind): the goodbye may be on its way that way.
    if (out.sending) return false;
    if (out.Waiting() == 0) return true;
    SendAsSender(out, fd, nullptr, 0, true);
    return out.Waiting() == 0;
}

bool ControllerHasQueued(net::Socket fd) {
    Output& out = State();
    MutexLock lock(outputLock);
    return ClientSocket.load() == fd && out.Waiting() > 0;
}

std::optional<SteadyTime> ControllerStallDeadline(net::Socket fd) {
    Output& out = State();
    MutexLock lock(outputLock);
    // Once the connection has ended (or said goodbye) its output waits no more.
    if (ClientSocket.load() != fd || out.goodbyeSaid || out.Waiting() == 0) return std::nullopt;
    if (!Stalled(out, SteadyNow())) return out.lastTaken + kOutputStallBound;
    const std::string why = StallText(out.Waiting());
    EndUnreadConnection(out, fd);
    lock.Unlock();
    LogUnread(why);
    return std::nullopt;
}

void StopGreetings() {
    Output& out = State();
    MutexLock lock(outputLock);
    out.greetingsStopped = true;
}

void SayGoodbye(const char* line) {
    Output& out = State();
    MutexLock lock(outputLock);
    out.greetingsStopped = true;
    const bool first = !out.goodbyeSaid;
    out.goodbyeSaid = true;
    // A connection whose greeting is still being sent is named already and
    // gets the goodbye behind it.
    const net::Socket fd = ClientSocket.load();
    if (first && fd != net::kNoSocket) Put(out, fd, line, std::strlen(line), SteadyNow());
    SignalOwner(out);
}

bool GoodbyeSaid() {
    Output& out = State();
    MutexLock lock(outputLock);
    return out.goodbyeSaid;
}

void ResetControllerOutput() {
    Output& out = State();
    MutexLock lock(outputLock);
    out.greetingsStopped = false;
    out.goodbyeSaid = false;
}

}  // namespace norvane

NORVANE_HOT int SendToSocket(std::string_view line) {
    using namespace norvane;
    const std::size_t size = line.size();
    if (size >= kSendBufferSize) {
        // Builders keep lines shorter; a line this long would have to be cut.
        LogLine("Outbound line of " + std::to_string(size) + " bytes dropped", kLogIdCommands, LogLevel_WARNING);
        return -1;
    }
    // Without a Commander the line is lost; no need to queue up for the lock.
    if (ClientSocket.load() == net::kNoSocket) return -1;
    // The clock is needed only when output waits or the line will: read
    // before the lock when that is likely, since every host thread's line
    // passes that one lock and what is done inside it bounds how many lines
    // go out; inside it only when the hint missed.
    Output& out = State();
    SteadyTime now{};
    if (out.busyHint.load(std::memory_order_relaxed)) now = SteadyNow();
    MutexLock lock(outputLock);
    const net::Socket fd = ClientSocket.load();
    if (fd == net::kNoSocket || out.goodbyeSaid) return -1;
    const std::size_t waiting = out.Waiting();
    if (waiting > 0) {
        if (now == SteadyTime{}) now = SteadyNow();
        if (Stalled(out, now)) {
            EndUnreadConnection(out, fd);
            lock.Unlock();
            LogUnread(StallText(waiting));
            return -1;
        }
    }
    if (waiting + size > kOutputQueueCap) {
        EndUnreadConnection(out, fd);
        lock.Unlock();
        LogUnread(CapText(waiting + size));
        return -1;
    }
    return Put(out, fd, line.data(), size, now) ? static_cast<int>(size) : -1;
}

int SendToSocket(const char* line) {
    if (line == nullptr) return -1;
    return SendToSocket(std::string_view(line));
}

int SendToSocket(const std::string& line) { return SendToSocket(std::string_view(line)); }
