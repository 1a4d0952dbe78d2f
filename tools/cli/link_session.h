// The console's end of the controller link: connecting, the greeting and the
// identity line, then lines both ways with bounded waits.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/socket_calls.h"

namespace norvane::cli {

enum class ConnectOutcome {
    Connected,
    NothingListens,  // the connection was refused
    Refused,         // "QUIT errorID=88": another Commander is served, or the console's user is not served
    Goodbye,         // the plug-in is going away: "QUIT errorID=0 \r"
    NoGreeting,      // something else answered, or nothing within the bound
    Failed,          // the system's socket calls failed
};

// Bytes as they cross the link, for --raw: everything sent (true), and the
// greeting (or refusal) and identity line received while connecting.
using Trace = std::function<void(bool sent, const std::string& bytes)>;

class LinkSession {
public:
    LinkSession() = default;
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Connects to 127.0.0.1:port, takes the greeting, sends >HELLO< and
    // reads the identity line, each within timeoutMs.
    ConnectOutcome Connect(const std::string& port, int timeoutMs, const Trace& trace);
    const std::string& Identity() const { return identity_; }
    // What went wrong, in words a person at the voice client understands.
    std::string Explain(ConnectOutcome outcome) const;

    bool Send(const std::string& bytes);
    // The next whole line (with its carriage return), waiting at most
    // timeoutMs (0: only what has arrived). At the end of the stream an
    // unterminated rest comes as a last line.
    std::optional<std::string> NextLine(int timeoutMs);
    // Reads what has arrived without waiting; false once the stream ended.
    bool ReceiveAvailable();
    bool Ended() const { return ended_ && lines_.empty() && pending_.empty(); }
    // The plug-in sent its goodbye line before the stream ended.
    bool SaidGoodbye() const { return saidGoodbye_; }
    net::Socket Socket() const { return socket_; }

private:
    bool ReceiveSome(int timeoutMs);
    void CutLines();

    net::Socket socket_ = net::kNoSocket;
    std::string port_;
    std::string systemError_;
    std::string identity_;
    std::string pending_;  // bytes of a line not yet ended
    std::deque<std::string> lines_;
    bool ended_ = false;
    bool saidGoodbye_ = false;
    Trace trace_;
};

// Connect on a new session, tried again for a short while when refused.
ConnectOutcome ConnectRetrying(std::unique_ptr<LinkSession>* session, const std::string& port, int timeoutMs,
                               const Trace& trace);

constexpr const char* kGoodbyeLine = "QUIT errorID=0 \r";

}  // namespace norvane::cli
