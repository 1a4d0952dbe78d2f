/*
 * Runs the console's end of the loopback link: connecting, the opening exchange, sending, and
 * cutting the byte stream into lines. Received bytes gather in pending_, CutLines moves complete
 * lines to lines_, and NextLine hands them out in order. Connect comes first, since it opens the
 * socket the others use and takes the greeting off the stream before any line is cut. Once ended_
 * is set nothing more is received, but lines already queued can still be fetched.
 */
#include "cli/link_session.h"

#include <chrono>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace norvane::cli {
namespace {

// The length is given because the text holds a NUL, at which a plain C string would stop: 7
// characters, the carriage return and the NUL make 9.
const std::string kGreeting("<HELLO>\r\0", 9);
const std::string kRefusal = "QUIT errorID=88";
const std::string kGoodbyePrefix = "QUIT errorID=0";

using Clock = std::chrono::steady_clock;

// Never negative, so a deadline that has passed becomes a wait of 0. Part of a millisecond is cut
// off: 0.9 ms left also gives 0.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

#ifdef _WIN32
int LastSocketError() { return WSAGetLastError(); }
bool IsRefused(int error) { return error == WSAECONNREFUSED; }
std::string ErrorText(int error) { return "socket error " + std::to_string(error); }
void MakeNonBlocking(net::Socket socket) {
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on);
}
#else
int LastSocketError() { return errno; }
bool IsRefused(int error) { return error == ECONNREFUSED; }
std::string ErrorText(int error) { return std::strerror(error); }
void MakeNonBlocking(net::Socket socket) {
    const int fd = static_cast<int>(socket);
    // The flags are read first so that those already set are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
#endif

}  // namespace

LinkSession::~LinkSession() {
    // A session whose socket call failed has nothing to close; after any later failure in Connect
    // the socket is closed here.
    if (socket_ != net::kNoSocket) net::Close(socket_);
}

// One deadline, set after the TCP connect, covers both the greeting and the wait for the WHOAMI
// line. Connect does not reset what an earlier attempt left in the session, so each attempt needs
// a new one.
ConnectOutcome LinkSession::Connect(const std::string& port, int timeoutMs, const Trace& trace) {
    port_ = port;
    trace_ = trace;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* address = nullptr;
    if (getaddrinfo("127.0.0.1", port.c_str(), &hints, &address) != 0 || address == nullptr) {
        systemError_ = "\"" + port + "\" is no port";
        return ConnectOutcome::Failed;
    }
    const auto fd = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    socket_ = static_cast<net::Socket>(fd);
    if (socket_ == net::kNoSocket) {
        systemError_ = ErrorText(LastSocketError());
        freeaddrinfo(address);
        return ConnectOutcome::Failed;
    }
    // A loopback connect is answered at once, so it may block.
    const int connected = ::connect(fd, address->ai_addr, static_cast<int>(address->ai_addrlen));
    // Read before freeaddrinfo, which may change the error.
    const int error = LastSocketError();
    freeaddrinfo(address);
    if (connected != 0) {
        systemError_ = ErrorText(error);
        return IsRefused(error) ? ConnectOutcome::NothingListens : ConnectOutcome::Failed;
    }
    // ReceiveAvailable reads until the socket would block; on a blocking socket it would hang
    // there instead.
    MakeNonBlocking(socket_);

    // The greeting, or the refusal and the end of the stream.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The bytes may come in pieces, so receiving goes on until 9 are there, the stream ends or the
    // time is up.
    while (pending_.size() < kGreeting.size() && !ended_ && ReceiveSome(RemainingMs(deadline))) {
    }
    if (pending_.compare(0, kGreeting.size(), kGreeting) != 0) {
        // The greeting's 9 bytes are too few to tell the two QUIT answers apart, as they differ
        // only after "errorID=". So up to the 15 of the refusal are awaited.
        while (!ended_ && pending_.size() < kRefusal.size() && ReceiveSome(RemainingMs(deadline))) {
        }
        ReceiveAvailable();
        if (trace_ && !pending_.empty()) trace_(false, pending_);
        if (pending_.rfind(kRefusal, 0) == 0) return ConnectOutcome::Refused;
        if (pending_.rfind(kGoodbyePrefix, 0) == 0) return ConnectOutcome::Goodbye;
        return ConnectOutcome::NoGreeting;
    }
    // Only the greeting is removed; bytes that came with it stay in pending_ as the start of the
    // first line.
    pending_.erase(0, kGreeting.size());
    if (trace_) trace_(false, kGreeting);

    if (!Send(">HELLO<\r")) return ConnectOutcome::Failed;
    // Lines the plug-in sends on its own may come first; they stay queued.
    std::deque<std::string> before;
    for (;;) {
        std::optional<std::string> line = NextLine(RemainingMs(deadline));
        // No line came: the link ended or the time ran out.
        if (!line) return saidGoodbye_ ? ConnectOutcome::Goodbye : ConnectOutcome::NoGreeting;
        if (line->rfind("WHOAMI ", 0) == 0) {
            identity_ = *line;
            if (trace_) trace_(false, identity_);
            break;
        }
        if (*line == kGoodbyeLine) return ConnectOutcome::Goodbye;
        before.push_back(*line);
    }
    // Put back in front, in their old order: if A, WHOAMI and B arrived, with B already queued,
    // NextLine gives A and then B.
    lines_.insert(lines_.begin(), before.begin(), before.end());
    return ConnectOutcome::Connected;
}

std::string LinkSession::Explain(ConnectOutcome outcome) const {
    const std::string where = "127.0.0.1:" + port_;
    switch (outcome) {
        case ConnectOutcome::Connected: return "connected to " + where;
        case ConnectOutcome::NothingListens:
            return "nothing listens on " + where +
                   ": is the voice client running with the plug-in \"Norvane [LINK]\" enabled, and is " + port_ +
                   " its port (-p, or PORT in ./Norvane[LINK].ini)?";
        case ConnectOutcome::Refused:
            // The link gives one answer for both reasons.
            return "the plug-in on " + where + " refused this console (\"QUIT errorID=88\"): either another " +
                   "Commander is connected to " + where + " (it serves one at a time), or this console runs as " +
                   "another user than the voice client (it serves its own user only, unless ALLOW_OTHER_USERS=1 " +
                   "is in [LINKSettings] of its settings file)";
        case ConnectOutcome::Goodbye:
            return "the plug-in said goodbye (\"QUIT errorID=0\"): the voice client is unloading it or closing";
        case ConnectOutcome::NoGreeting:
            // ended_ tells a link that was closed from one that stayed silent until the deadline.
            return ended_ ? "the link on " + where + " closed without greeting"
                          : "no greeting from " + where + " in time: is that the plug-in's port?";
        case ConnectOutcome::Failed: return "cannot connect to " + where + ": " + systemError_;
    }
    return std::string();
}

// Leaves the last attempt's session in *session whatever the outcome, so the caller can ask it to
// explain. Only a refusal is retried; any other outcome returns at once.
ConnectOutcome ConnectRetrying(std::unique_ptr<LinkSession>* session, const std::string& port, int timeoutMs,
                               const Trace& trace) {
    // A Commander that has just left (the console's own previous run, say)
    // may not be seen gone yet: a refusal is tried again for a while.
    constexpr auto kRefusalRetry = std::chrono::milliseconds(1500);
    constexpr auto kRetryPause = std::chrono::milliseconds(100);
    const auto giveUp = Clock::now() + kRefusalRetry;
    *session = std::make_unique<LinkSession>();
    ConnectOutcome outcome = (*session)->Connect(port, timeoutMs, trace);
    // The time is checked before the pause, so one more pause and a whole attempt can follow the
    // 1500 ms.
    while (outcome == ConnectOutcome::Refused && Clock::now() < giveUp) {
        std::this_thread::sleep_for(kRetryPause);
        *session = std::make_unique<LinkSession>();
        outcome = (*session)->Connect(port, timeoutMs, trace);
    }
    return outcome;
}

// Returns true once all bytes are handed to the socket. On false, part of them may already have
// gone out. The trace is called first, so it also shows bytes whose sending then fails.
bool LinkSession::Send(const std::string& bytes) {
    if (trace_) trace_(true, bytes);
    std::size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (sent < bytes.size()) {
        const long n = net::Send(socket_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // Only a full send buffer is worth waiting for, and for 5 seconds at most over the whole
        // call.
        if (n != net::kWouldBlock || RemainingMs(deadline) == 0) return false;
        net::Watch watch{socket_, false, true};
        net::Wait(&watch, 1, nullptr, RemainingMs(deadline));
    }
    return true;
}

// False means that the time ran out or the stream ended; ended_ tells which. Bytes received just
// before the end are in pending_ even then.
bool LinkSession::ReceiveSome(int timeoutMs) {
    if (ended_) return false;
    net::Watch watch{socket_, true, false};
    const net::WaitResult waited = net::Wait(&watch, 1, nullptr, timeoutMs);
    if (waited == net::WaitResult::TimedOut) return false;
    return ReceiveAvailable();
}

bool LinkSession::ReceiveAvailable() {
    if (ended_) return false;
    char buffer[4096];
    for (;;) {
        const long n = net::Receive(socket_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // Everything there was has been read and the link is still open; true does not promise
        // that new bytes came.
        if (n == net::kWouldBlock) return true;
        ended_ = true;  // closed or failed alike
        return false;
    }
}

// Lines keep their carriage return. From "A\rB" the line "A\r" is queued, while "B" waits for its
// own "\r" or, if the stream ends first, is queued without one.
void LinkSession::CutLines() {
    std::size_t end;
    while ((end = pending_.find('\r')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, end + 1));
        pending_.erase(0, end + 1);
        if (lines_.back() == kGoodbyeLine) saidGoodbye_ = true;
    }
    if (ended_ && !pending_.empty()) {
        lines_.push_back(pending_);
        pending_.clear();
    }
}

// Queued lines come first, without waiting. With a timeout of 0 this takes what has already
// arrived and returns at once.
std::optional<std::string> LinkSession::NextLine(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        CutLines();
        if (!lines_.empty()) {
            std::string line = std::move(lines_.front());
            lines_.pop_front();
            return line;
        }
        // Checked after the queue, so lines received before the end are still handed out.
        if (ended_) return std::nullopt;
        const int left = RemainingMs(deadline);
        if (left > 0) {
            ReceiveSome(left);
            continue;
        }
        // One last look once the time is up; if it yields a line, the next turn of the loop
        // returns it.
        ReceiveAvailable();
        CutLines();
        if (lines_.empty()) return std::nullopt;
    }
}

}  // namespace norvane::cli
