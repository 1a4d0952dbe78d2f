// A Commander's end of the controller link: a TCP client with bounded reads.
// Bytes read but not yet taken stay buffered for the next read.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace norvane::testkit {

using Ms = std::chrono::milliseconds;

// Every timeout here is a bound on a wait for something that must happen and
// is stretched by TimeScale() (time_scale.h); ExpectNothing's period is not.
class CommanderClient {
public:
    // Connects to address:port, retrying refused attempts until the timeout
    // (the listener may still be starting). Null when no connection came about.
    static std::unique_ptr<CommanderClient> Connect(int port, Ms timeout = Ms(5000),
                                                    const std::string& address = "127.0.0.1");
    // One attempt; returns 0 and sets *client, or the errno of the failure
    // (ETIMEDOUT when the timeout passed).
    static int TryConnect(const std::string& address, int port, Ms timeout, std::unique_ptr<CommanderClient>* client);

    // A connection whose socket belongs to another user: a child process
    // drops to uid and gid (which needs root), makes and connects the socket
    // and hands it over; the socket keeps the child's user as its owner. Null
    // when that failed; *error (if given) says why. With dualStack the socket
    // is an IPv6 one connecting to ::ffff:127.0.0.1.
    static std::unique_ptr<CommanderClient> ConnectAsUser(int port, unsigned uid, unsigned gid, Ms timeout,
                                                          std::string* error = nullptr, bool dualStack = false);

    ~CommanderClient();
    CommanderClient(const CommanderClient&) = delete;
    CommanderClient& operator=(const CommanderClient&) = delete;

    // Sends all bytes within the timeout; false when they could not all go.
    bool Send(const std::string& bytes, Ms timeout = Ms(5000));
    // Sends what the socket takes without waiting; the count sent, -1 on error.
    long SendWithoutWaiting(const std::string& bytes);

    // Exactly n bytes, or nothing when they did not all come in time (what came
    // stays buffered).
    std::optional<std::string> ReadExactly(std::size_t n, Ms timeout);
    // Bytes up to and including the first occurrence of terminator.
    std::optional<std::string> ReadUntil(const std::string& terminator, Ms timeout);
    // What has arrived by now, without waiting.
    std::string ReadAvailable();
    // Waits the whole period and returns what arrived (empty: nothing did).
    std::string ExpectNothing(Ms period);
    // True when the peer closed or reset the connection within the timeout.
    // Bytes that arrive first are kept in Buffered().
    bool IsClosedByPeer(Ms timeout);
    // True when the close was a reset rather than an orderly end of stream.
    bool WasReset() const { return reset_; }

    // Lines (ended by CR) that begin with prefix are dropped as they arrive,
    // for lines that other threads send at their own time (the supervision
    // timer's). Reads see only bytes known not to belong to such a line.
    void IgnoreLinesStartingWith(std::string prefix);

    // Bytes received and not yet taken.
    std::string Buffered() const { return buffer_.substr(0, released_); }
    // Takes and returns whatever is buffered.
    std::string TakeBuffered();
    void Close();
    int Fd() const { return fd_; }

private:
    explicit CommanderClient(int fd) : fd_(fd) {}
    static int TryConnectUntil(const std::string& address, int port, std::chrono::steady_clock::time_point deadline,
                               std::unique_ptr<CommanderClient>* client);
    // One wait of at most the given time for bytes; false on close, error or
    // timeout (closed_ tells the first two apart).
    bool ReceiveSome(Ms timeout);
    // Drops ignored lines and moves released_ over what is known to stay.
    void Filter();
    void Take(std::size_t n);

    int fd_ = -1;
    bool closed_ = false;
    bool reset_ = false;
    std::string buffer_;
    std::size_t released_ = 0;  // bytes of buffer_ that reads may take
    bool midLine_ = false;      // released_ ends inside a line
    std::string ignored_;
};

}  // namespace norvane::testkit
