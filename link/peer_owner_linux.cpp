// The Linux side of the peer-owner lookup: one exact query to the kernel's
// socket diagnostics (NETLINK_SOCK_DIAG) for the peer's socket, named by its
// four addresses and ports. The kernel finds that one socket in its hash table
// and answers within the request, so the cost does not grow with the sockets
// on the machine, as reading and parsing the text table in /proc/net/tcp would.
#if defined(__linux__)

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "link/peer_owner.h"

#include "link/clock.h"

namespace norvane::net {
namespace {
// The kernel answers while the request is sent; this bounds a wait that
// should never happen.
constexpr int kAnswerBoundMs = 100;

PeerOwner Unknown(std::string why) { return {PeerUser::Unknown, std::move(why)}; }
PeerOwner Gone(std::string how) { return {PeerUser::Closed, std::move(how)}; }

std::string UserText(uid_t uid) {
    std::string text = "uid " + std::to_string(uid);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        text += std::string(" (") + found->pw_name + ")";
    }
    return text;
}

struct Request {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// IPv4 as a dual-stack IPv6 socket has it (::ffff:a.b.c.d), in the kernel's
// four 32-bit words.
void MapAddress(std::uint32_t address, __be32 words[4]) {
    words[0] = words[1] = 0;
    words[2] = htonl(0xFFFF);
    words[3] = address;
}

// The query for the peer's socket, named as that socket sees itself: its
// local end is our connection's remote end. A dual-stack IPv6 socket is found
// only by asking for family AF_INET6 with the mapped addresses.
Request ExactRequest(const sockaddr_in& peer, const sockaddr_in& ours, int family) {
    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = static_cast<std::uint8_t>(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = peer.sin_port;
    request.body.id.idiag_dport = ours.sin_port;
    if (family == AF_INET6) {
        MapAddress(peer.sin_addr.s_addr, request.body.id.idiag_src);
        MapAddress(ours.sin_addr.s_addr, request.body.id.idiag_dst);
    } else {
        request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
        request.body.id.idiag_dst[0] = ours.sin_addr.s_addr;
    }
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

std::string CannotAsk(int error) {
    return "the system's socket table cannot be asked: " + std::string(std::strerror(error));
}

// The diagnostics socket of the thread that asks (the listener's), opened on
// first use and kept until that thread ends: opening one for each connection
// would cost more than the query itself.
class DiagnosticsSocket {
public:
    ~DiagnosticsSocket() { Reset(); }
    int Get() {
        if (fd_ < 0) fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        return fd_;
    }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::uint32_t NextSequence() { return ++sequence_; }

private:
    int fd_ = -1;
    std::uint32_t sequence_ = 0;
};

thread_local DiagnosticsSocket diagnostics;

// The owner named by one message of the answer; nothing when the message does
// not settle it.
std::optional<PeerOwner> OwnerIn(const inet_diag_msg& row, const sockaddr_in& peer, const sockaddr_in& ours) {
    if (row.id.idiag_sport != peer.sin_port || row.id.idiag_dport != ours.sin_port) return std::nullopt;
    // A closed socket keeps no owner worth the name (the kernel reports uid 0
    // for one in TIME_WAIT).
    if (row.idiag_inode == 0) return PeerOwner{PeerUser::Closed, {}};
    const uid_t owner = row.idiag_uid;
    if (owner == ::geteuid()) return PeerOwner{PeerUser::Same, {}};
    return PeerOwner{PeerUser::Other, UserText(owner)};
}

// One query: the owner, or nothing when the kernel has no such socket. The
// kernel answers within the send; an answer to an earlier query that came too
// late is recognised by its sequence number and skipped.
std::optional<PeerOwner> Ask(const sockaddr_in& peer, const sockaddr_in& ours, int family) {
    const int diag = diagnostics.Get();
    if (diag < 0) return Unknown(CannotAsk(errno));
    Request request = ExactRequest(peer, ours, family);
    request.header.nlmsg_seq = diagnostics.NextSequence();
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request)) {
        const int error = errno;
        diagnostics.Reset();
        return Unknown(CannotAsk(error));
    }
    const SteadyTime deadline = SteadyNow() + std::chrono::milliseconds(kAnswerBoundMs);
    alignas(nlmsghdr) char answer[8192];
    for (;;) {
        const ssize_t received = ::recv(diag, answer, sizeof answer, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR) continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Past the deadline the poll still looks once: a listener kept
            // off the processor that long finds the answer already there.
            const int left = MsUntil(deadline);
            pollfd ready{diag, POLLIN, 0};
            if (::poll(&ready, 1, left) <= 0) return Unknown("the system's socket table did not answer");
            continue;
        }
        if (received <= 0) {
            const int error = received < 0 ? errno : EPIPE;
            diagnostics.Reset();
            return Unknown(CannotAsk(error));
        }
        auto length = static_cast<unsigned>(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                if (error->error == -ENOENT) return std::nullopt;
                return Unknown(CannotAsk(-error->error));
            }
            if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                // The one answer to an exact query: a row that is not the
                // peer's socket means the kernel has none such.
                return OwnerIn(*static_cast<const inet_diag_msg*>(NLMSG_DATA(message)), peer, ours);
            }
        }
    }
}
}  // namespace

PeerOwner FindPeerOwner(Socket accepted) {
    const int fd = static_cast<int>(accepted);
    sockaddr_in peer{}, ours{};
    socklen_t peerSize = sizeof peer, ourSize = sizeof ours;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ourSize) != 0) {
        return Gone("the connection has no addresses any more");  // reset before it could be looked at
    }
    if (peer.sin_family != AF_INET || ours.sin_family != AF_INET) return Unknown("the connection is not IPv4");

    for (const int family : {AF_INET, AF_INET6}) {
        if (std::optional<PeerOwner> owner = Ask(peer, ours, family)) return *owner;
    }
    // A loopback peer that is alive has its socket in the table: without one
    // it was reset (or ended) meanwhile.
    return Gone("the system's socket table has no row for the other end");
}

std::string PeerOwnersNeverTold() { return {}; }

}  // namespace norvane::net

#endif  // __linux__
