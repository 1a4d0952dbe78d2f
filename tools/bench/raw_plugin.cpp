// The event fan-out's limit: a library the simulator loads in place of the
// plug-in, which turns each talk event into the plug-in's RXVOICE line with
// the same host calls (the talker's unique identifier, the own channel's
// client list, each other client's talking flag, and the frees), and sends it
// batching as the link does: a thread that finds another sending leaves its
// line queued behind it; the sender sends its line and up to eight batches of
// what queued behind it without waiting on the socket, and what is left the
// accept thread sends when there is room, as the link's listener does. Nothing else: no
// status table, no line builder, no output bound, no commands. It listens on
// the settings file's port, greets a connection as the link does (so a client
// knows when it was taken) and sends to the latest one.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "ts3_host_api.h"
#include "ts3_plugin_exports.h"

namespace {

TS3Functions host;

// The own client and channel of each handler, learnt when it is established.
constexpr std::size_t kHandlers = 256;
struct Own {
    std::atomic<anyID> client{0};
    std::atomic<uint64> channel{0};
};
std::array<Own, kHandlers> owns;

struct Output {
    std::mutex mutex;
    int fd = -1;
    bool sending = false;
    std::string outgoing;  // the batch being sent; its capacity is kept
    std::size_t sent = 0;  // of outgoing
    std::string incoming;  // what queued behind it
    std::size_t Waiting() const { return outgoing.size() - sent + incoming.size(); }
    void Drop() {
        outgoing.clear();
        incoming.clear();
        sent = 0;
    }
};
Output output;

int listener = -1;
int stopPipe[2] = {-1, -1};
int roomPipe[2] = {-1, -1};  // a sender left bytes the socket did not take
std::thread acceptor;

constexpr char kGreeting[] = {'<', 'H', 'E', 'L', 'L', 'O', '>', '\r', '\0'};

// As many batches as the link's sender sends before it leaves the rest to
// the thread that waits for room.
constexpr int kSenderBatches = 8;

// The link's sender: with the lock held and nobody sending, sends data (a
// line that goes before everything queued, or nothing), then what queued
// behind it, without waiting on the socket; what is left, the accept thread
// sends once there is room.
void SendAsSender(std::unique_lock<std::mutex>& lock, const char* data, std::size_t size) {
    output.sending = true;
    bool own = size > 0;
    for (int batch = 0; batch <= kSenderBatches && output.fd >= 0; ++batch) {
        if (!own) {
            if (output.sent == output.outgoing.size()) {
                if (output.incoming.empty()) break;
                output.outgoing.swap(output.incoming);
                output.incoming.clear();
                output.sent = 0;
            }
            data = output.outgoing.data() + output.sent;
            size = output.outgoing.size() - output.sent;
        }
        const int fd = output.fd;
        lock.unlock();
        ssize_t n;
        do {
            n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        lock.lock();
        // A broken connection takes nothing more, and a newer one gets no
        // rest of a line begun on the old one.
        if ((n < 0 && !full) || output.fd != fd) {
            output.Drop();
            break;
        }
        const std::size_t taken = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (own) {
            if (taken < size) {
                output.outgoing.assign(data + taken, size - taken);
                output.sent = 0;
            }
            own = false;
        } else {
            output.sent += taken;
        }
        if (taken < size) break;
    }
    output.sending = false;
    if (output.Waiting() > 0) {
        while (::write(roomPipe[1], "x", 1) < 0 && errno == EINTR) {
        }
    }
}

void Send(const char* line, std::size_t size) {
    std::unique_lock<std::mutex> lock(output.mutex);
    if (output.fd < 0) return;
    if (output.sending || output.Waiting() > 0) {
        output.incoming.append(line, size);  // the sender, or the accept thread, sends it
        return;
    }
    SendAsSender(lock, line, size);
}

// Caret escaping by a table of the bytes it replaces, one lookup a byte, as a
// minimal library would escape; the line must be the plug-in's for any byte.
struct EscapeCodes {
    char code[256] = {};  // the letter after the caret, or 0: the byte passes
    constexpr EscapeCodes() {
        constexpr char kEscaped[] = " |\r\n\t\v\\/\f\b\a=";
        constexpr char kCodes[] = "sprntvbcfdag";
        for (std::size_t i = 0; i + 1 < sizeof kEscaped; ++i) code[static_cast<unsigned char>(kEscaped[i])] = kCodes[i];
    }
};
constexpr EscapeCodes kEscapeCodes;

char* Append(char* at, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(at, text, n);
    return at + n;
}

char* AppendNumber(char* at, long long value) { return std::to_chars(at, at + 24, value).ptr; }

int PortSetting() {
    std::ifstream in("Norvane[LINK].ini");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PORT=", 0) == 0) return std::atoi(line.c_str() + 5);
    }
    return 26001;
}

void Accept() {
    bool waitingForRoom = false;
    for (;;) {
        int fd = -1;
        if (waitingForRoom) {
            std::lock_guard<std::mutex> lock(output.mutex);
            fd = output.fd;
        }
        pollfd fds[4] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}, {roomPipe[0], POLLIN, 0}, {fd, POLLOUT, 0}};
        if (::poll(fds, fd >= 0 ? 4 : 3, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        if ((fds[2].revents & POLLIN) != 0) {
            char drained[64];
            while (::read(roomPipe[0], drained, sizeof drained) < 0 && errno == EINTR) {
            }
            waitingForRoom = true;
        }
        if (fd >= 0 && fds[3].revents != 0) {
            std::unique_lock<std::mutex> lock(output.mutex);
            // A host thread that is sending now signals again if it leaves bytes.
            if (!output.sending && output.Waiting() > 0) SendAsSender(lock, nullptr, 0);
            waitingForRoom = false;
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) continue;
        const int on = 1;
        ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::unique_lock<std::mutex> lock(output.mutex);
        // A sender may still use the old one; it is shut, not closed, until the end.
        if (output.fd >= 0) ::shutdown(output.fd, SHUT_RDWR);
        output.fd = accepted;
        if (output.sending) continue;  // the sender drops what was queued, and a greeting with it
        output.Drop();
        // Greeted as the link greets: the connection is taken, lines go to it now.
        SendAsSender(lock, kGreeting, sizeof kGreeting);
    }
}

}  // namespace

const char* ts3plugin_name() { return "Norvane bench raw loop"; }
const char* ts3plugin_version() { return "1"; }
int ts3plugin_apiVersion() { return TS3_PLUGIN_API_VERSION; }
const char* ts3plugin_author() { return "Norvane"; }
const char* ts3plugin_description() { return "The event fan-out's limit for the benchmark"; }
void ts3plugin_setFunctionPointers(const struct TS3Functions funcs) { host = funcs; }

int ts3plugin_init() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(PortSetting()));
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::pipe(stopPipe) != 0 || ::pipe2(roomPipe, O_NONBLOCK) != 0) {
        return 1;
    }
    acceptor = std::thread(Accept);
    return 0;
}

void ts3plugin_shutdown() {
    if (acceptor.joinable()) {
        while (::write(stopPipe[1], "x", 1) < 0 && errno == EINTR) {
        }
        acceptor.join();
    }
    std::lock_guard<std::mutex> lock(output.mutex);
    if (output.fd >= 0) ::close(output.fd);
    output.fd = -1;
    ::close(listener);
}

void ts3plugin_onConnectStatusChangeEvent(uint64 h, int newStatus, unsigned int) {
    if (h >= kHandlers || newStatus != STATUS_CONNECTION_ESTABLISHED) return;
    anyID own = 0;
    uint64 channel = 0;
    if (host.getClientID(h, &own) != ERROR_ok || host.getChannelOfClient(h, own, &channel) != ERROR_ok) return;
    owns[h].client.store(own);
    owns[h].channel.store(channel);
}

void ts3plugin_onTalkStatusChangeEvent(uint64 h, int status, int isReceivedWhisper, anyID client) {
    if (h >= kHandlers || isReceivedWhisper != 0) return;
    const anyID own = owns[h].client.load();
    if (own == 0 || client == own) return;
    char* uid = nullptr;
    if (host.getClientVariableAsString(h, client, CLIENT_UNIQUE_IDENTIFIER, &uid) != ERROR_ok) uid = nullptr;
    anyID* list = nullptr;
    if (host.getChannelClientList(h, owns[h].channel.load(), &list) != ERROR_ok) list = nullptr;
    int users = 0, speakers = 0;
    for (const anyID* c = list; c != nullptr && *c != 0; ++c) {
        if (*c == own) continue;
        ++users;
        int talking = 0;
        if (*c != client && host.getClientVariableAsInt(h, *c, CLIENT_FLAG_TALKING, &talking) == ERROR_ok &&
            talking == 1) {
            ++speakers;
        }
    }
    if (list != nullptr) host.freeMemory(list);
    if (status == STATUS_TALKING) ++speakers;

    char line[1024];
    char* at = Append(line, "RXVOICE scHandler=");
    at = AppendNumber(at, static_cast<std::int32_t>(static_cast<std::uint32_t>(h)));
    at = AppendNumber(Append(at, " speakers="), speakers);
    at = AppendNumber(Append(at, " users="), users);
    at = AppendNumber(Append(at, " status="), status);
    at = AppendNumber(Append(at, " whisper=0 clientID="), client);
    at = Append(at, " clientUID=");
    for (const char* u = uid; u != nullptr && *u != '\0' && at < line + sizeof line - 8; ++u) {
        const char code = kEscapeCodes.code[static_cast<unsigned char>(*u)];
        if (code != 0) {
            *at++ = '^';
            *at++ = code;
        } else {
            *at++ = *u;
        }
    }
    if (uid != nullptr) host.freeMemory(uid);
    at = Append(at, " \r");
    Send(line, static_cast<std::size_t>(at - line));
}
