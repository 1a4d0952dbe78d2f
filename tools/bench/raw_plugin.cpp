// The event fan-out's limit: a library the simulator loads in place of the
// plug-in, which turns each talk event into the plug-in's RXVOICE line with
// the same host calls (the talker's unique identifier, the own channel's
// client list, each other client's talking flag, and the frees), and sends it
// batching as the link does: a thread that finds another sending leaves its
// line queued behind it, and the sender sends what has queued in one call.
// Nothing else: no status table, no line builder, no output bound, no
// commands. It listens on the settings file's port and sends to the latest
// connection.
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
    std::string queued;
    std::string sendingNow;  // the sender's batch; its capacity is kept
};
Output output;

int listener = -1;
int stopPipe[2] = {-1, -1};
std::thread acceptor;

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Send(const char* line, std::size_t size) {
    std::unique_lock<std::mutex> lock(output.mutex);
    if (output.fd < 0) return;
    output.queued.append(line, size);
    if (output.sending) return;
    output.sending = true;
    while (!output.queued.empty() && output.fd >= 0) {
        output.sendingNow.swap(output.queued);
        const int fd = output.fd;
        lock.unlock();
        SendAll(fd, output.sendingNow.data(), output.sendingNow.size());
        output.sendingNow.clear();
        lock.lock();
    }
    output.queued.clear();
    output.sending = false;
}

// The bytes that caret escaping replaces; the benchmark's identifiers have
// none, but the line must be the plug-in's for any.
constexpr char kEscaped[] = " |\r\n\t\v\\/\f\b\a=";
constexpr char kCodes[] = "sprntvbcfdag";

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
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> lock(output.mutex);
        // A sender may still use the old one; it is shut, not closed, until the end.
        if (output.fd >= 0) ::shutdown(output.fd, SHUT_RDWR);
        output.fd = fd;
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
        ::listen(listener, 4) != 0 || ::pipe(stopPipe) != 0) {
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
        const char* escaped = std::strchr(kEscaped, *u);
        if (escaped != nullptr) {
            *at++ = '^';
            *at++ = kCodes[escaped - kEscaped];
        } else {
            *at++ = *u;
        }
    }
    if (uid != nullptr) host.freeMemory(uid);
    at = Append(at, " \r");
    Send(line, static_cast<std::size_t>(at - line));
}
