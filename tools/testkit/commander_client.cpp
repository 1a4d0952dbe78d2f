#include "testkit/commander_client.h"
#include "testkit/time_scale.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace norvane::testkit {
namespace {
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Part milliseconds are
// cut off: with 0.9 ms left this returns 0.
int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

// Stretches the timeout once and passes on a fixed deadline. Connect does the same for its whole
// series of attempts, so no attempt is stretched a second time.
int CommanderClient::TryConnect(const std::string& address, int port, Ms timeout,
                                std::unique_ptr<CommanderClient>* client) {
    return TryConnectUntil(address, port, Clock::now() + Scaled(timeout), client);
}

int CommanderClient::TryConnectUntil(const std::string& address, int port, Clock::time_point deadline,
                                     std::unique_ptr<CommanderClient>* client) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // Only numeric IPv4 addresses are taken. inet_pton does not set errno for a malformed one, so
    // the error is named here.
    if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return EINVAL;
    // Non-blocking, so that connect returns at once and the poll below bounds the wait.
    // Close-on-exec keeps programs started later from holding the connection open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd pfd{fd, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, LeftMs(deadline));
            // getsockopt replaces the EINPROGRESS still in error with the outcome: 0 when
            // connected, else the reason, such as ECONNREFUSED.
            socklen_t size = sizeof error;
            if (ready <= 0) {
                error = ETIMEDOUT;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                error = errno;
            }
        }
    }
    if (error != 0) {
        ::close(fd);
        return error;
    }
    // Without this, a small command could be held back until earlier bytes are acknowledged, which
    // would disturb the timing of a test.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The client owns fd from here on. On the failing paths above *client is left as it was.
    client->reset(new CommanderClient(fd));
    return 0;
}

std::unique_ptr<CommanderClient> CommanderClient::Connect(int port, Ms timeout, const std::string& address) {
    const auto deadline = Clock::now() + Scaled(timeout);
    std::unique_ptr<CommanderClient> client;
    for (;;) {
        // Gives an attempt at least 1 ms even when the deadline has just passed, so a timeout of 0
        // still makes one real try.
        const int error = TryConnectUntil(address, port, std::max(deadline, Clock::now() + Ms(1)), &client);
        if (error == 0) return client;
        // Only a refusal suggests a listener that is not up yet; another error would not get
        // better by waiting.
        if (error != ECONNREFUSED || LeftMs(deadline) == 0) return nullptr;
        std::this_thread::sleep_for(Ms(20));
    }
}

namespace {
// In the child, between fork and _exit: system calls only. The exit status
// names the step that failed.
[[noreturn]] void ConnectInChild(int channel, int port, unsigned uid, unsigned gid, bool dualStack) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(10);
    const int fd = ::socket(dualStack ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ::_exit(11);
    int connected = -1;
    if (dualStack) {
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 peer{};
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(static_cast<uint16_t>(port));
        const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
        std::memcpy(&peer.sin6_addr, mapped, sizeof mapped);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    } else {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    }
    if (connected != 0) ::_exit(12);
    char byte = 'S';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    ::_exit(::sendmsg(channel, &message, MSG_NOSIGNAL) == 1 ? 0 : 13);
}

// Returns a new descriptor that the caller owns, or -1 when no message with one came in time.
int ReceiveDescriptor(int channel, Ms timeout) {
    pollfd ready{channel, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The close-on-exec flag does not travel with a descriptor, so it is asked for again here.
    if (::recvmsg(channel, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights == nullptr || rights->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    return fd;
}
}  // namespace

std::unique_ptr<CommanderClient> CommanderClient::ConnectAsUser(int port, unsigned uid, unsigned gid, Ms timeout,
                                                                std::string* error, bool dualStack) {
    std::string ignored;
    std::string& why = error != nullptr ? *error : ignored;
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel) != 0) {
        why = "no socket pair";
        return nullptr;
    }
    const pid_t child = ::fork();
    if (child == 0) ConnectInChild(channel[1], port, uid, gid, dualStack);
    ::close(channel[1]);
    const int fd = child > 0 ? ReceiveDescriptor(channel[0], timeout) : -1;
    ::close(channel[0]);
    int status = 0;
    if (child > 0) {
        if (fd < 0) ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    if (fd < 0) {
        why = child < 0 ? "fork failed"
                        : "the child as uid " + std::to_string(uid) + " connected no socket (exit status " +
                              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::unique_ptr<CommanderClient>(new CommanderClient(fd));
}

CommanderClient::~CommanderClient() { Close(); }

// Setting fd_ to -1 makes a second call, such as the destructor's, do nothing. Bytes already
// buffered can still be taken.
void CommanderClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool CommanderClient::Send(const std::string& bytes, Ms timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = LeftMs(deadline);
            // The deadline counts only while the socket takes nothing. Part of the bytes may
            // already have gone out when this returns false.
            if (wait == 0) return false;
            pollfd pfd{fd_, POLLOUT, 0};
            ::poll(&pfd, 1, wait);
            continue;
        }
        return false;
    }
    return true;
}

long CommanderClient::SendWithoutWaiting(const std::string& bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    // A full send buffer is no error: nothing was taken, so the count is 0.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

bool CommanderClient::ReceiveSome(Ms timeout) {
    if (closed_ || fd_ < 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        Filter();
        // True means bytes came in, not that a read may have them: Filter may be holding them
        // back. Callers therefore look at released_ again.
        return true;
    }
    // Nothing to read after all, but the connection still stands, so the caller may simply try
    // again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    closed_ = true;  // orderly close (0) or reset
    reset_ = n < 0;
    return false;
}

void CommanderClient::IgnoreLinesStartingWith(std::string prefix) {
    ignored_ = std::move(prefix);
    Filter();
}

void CommanderClient::Filter() {
    if (ignored_.empty()) {
        released_ = buffer_.size();
        return;
    }
    while (released_ < buffer_.size()) {
        const std::size_t end = buffer_.find('\r', released_);
        if (midLine_) {
            midLine_ = end == std::string::npos;
            released_ = midLine_ ? buffer_.size() : end + 1;
            continue;
        }
        const std::size_t tail = buffer_.size() - released_;
        if (buffer_.compare(released_, ignored_.size(), ignored_) == 0 && tail >= ignored_.size()) {
            if (end == std::string::npos) return;  // the rest of it is still to come
            buffer_.erase(released_, end + 1 - released_);
            continue;
        }
        if (tail < ignored_.size() && ignored_.compare(0, tail, buffer_, released_, tail) == 0)
            return;  // can't tell yet
        midLine_ = true;
    }
}

// n must not exceed released_, or the unsigned subtraction would wrap.
void CommanderClient::Take(std::size_t n) {
    buffer_.erase(0, n);
    released_ -= n;
}

std::optional<std::string> CommanderClient::ReadExactly(std::size_t n, Ms timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    while (released_ < n) {
        // A false from ReceiveSome alone does not end the loop; it takes a close or a passed
        // deadline. Enough bytes already released are returned even then.
        if (!ReceiveSome(Ms(LeftMs(deadline))) && (closed_ || LeftMs(deadline) == 0)) break;
    }
    if (released_ < n) return std::nullopt;
    std::string taken = buffer_.substr(0, n);
    Take(n);
    return taken;
}

std::optional<std::string> CommanderClient::ReadUntil(const std::string& terminator, Ms timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    for (;;) {
        const std::size_t at = buffer_.find(terminator);
        // find also sees bytes held back by Filter, so a match counts only when it ends within the
        // released part.
        if (at != std::string::npos && at + terminator.size() <= released_) {
            std::string taken = buffer_.substr(0, at + terminator.size());
            Take(taken.size());
            return taken;
        }
        if (!ReceiveSome(Ms(LeftMs(deadline))) && (closed_ || LeftMs(deadline) == 0)) return std::nullopt;
    }
}

std::string CommanderClient::ExpectNothing(Ms period) {
    const auto deadline = Clock::now() + period;
    while (LeftMs(deadline) > 0) {
        // After a close ReceiveSome returns at once, so without this the loop would spin until the
        // period ends.
        if (!ReceiveSome(Ms(LeftMs(deadline))) && closed_) break;
    }
    return TakeBuffered();
}

std::string CommanderClient::ReadAvailable() {
    while (ReceiveSome(Ms(0))) {
    }
    return TakeBuffered();
}

// Has to read on to find out, because a close shows only after the bytes sent before it have been
// received.
bool CommanderClient::IsClosedByPeer(Ms timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    while (!closed_ && LeftMs(deadline) > 0) ReceiveSome(Ms(LeftMs(deadline)));
    return closed_;
}

// Bytes that Filter still holds back stay in the buffer for a later read.
std::string CommanderClient::TakeBuffered() {
    std::string taken = buffer_.substr(0, released_);
    Take(released_);
    return taken;
}

}  // namespace norvane::testkit
