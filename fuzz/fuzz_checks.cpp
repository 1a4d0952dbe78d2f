/*
 * Plays the controller's side of the connection and judges what arrives there. Attach gives the
 * plug-in one end of a socket pair and expects the greeting; Drain then collects the records from
 * the other end and passes each to CheckOutboundLine. A broken rule ends in Fail, which prints the
 * bytes readably and aborts. When the plug-in closes its end, ReadRecords notes it in ended_ and
 * Drain attaches a new pair.
 */
#include "fuzz/fuzz_checks.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "link/controller_socket.h"

namespace norvane::fuzz {
namespace {
// One receive takes one record, and bytes beyond the buffer would be dropped, so this has to stay
// above the longest line expected.
constexpr std::size_t kRecordBuffer = 65536;
// The length is given because the NUL belongs to the greeting: seven characters, the carriage
// return and the NUL make 9.
const std::string kGreeting("<HELLO>\r\0", 9);

// A backslash is written as \x5C too, so an escape in the output can't be mistaken for bytes of
// the line.
std::string Shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsKeywordByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
}  // namespace

void Fail(const std::string& what, const std::string& bytes) {
    std::fprintf(stderr, "PROPERTY FAILED: %s\n  bytes (%zu): %s\n", what.c_str(), bytes.size(), Shown(bytes).c_str());
    std::abort();
}

// The order matters: back() needs a line that isn't empty, and the carriage return at the end
// stops the keyword scan inside the line, so line[keyword] exists. "PING \r" passes, "9A \r" fails
// on its first byte.
void CheckOutboundLine(const std::string& line, std::size_t bound) {
    if (line.empty()) Fail("an empty line was sent", line);
    if (line.size() > bound) Fail("a line is longer than " + std::to_string(bound) + " bytes", line);
    if (line.back() != '\r') Fail("a line does not end with its carriage return", line);
    if (line.find('\0') != std::string::npos) Fail("a line carries a NUL byte", line);
    std::size_t keyword = 0;
    while (keyword < line.size() && IsKeywordByte(line[keyword])) ++keyword;
    if (keyword == 0 || line[0] < 'A' || line[0] > 'Z') Fail("a line does not begin with its keyword", line);
    if (line[keyword] != ' ' && line[keyword] != '\r') Fail("a line's keyword runs into other bytes", line);
}

LineCapture::LineCapture() { Attach(); }

LineCapture::~LineCapture() {
    if (own_ >= 0) DetachController(own_);
    if (own_ >= 0) ::close(own_);
    if (peer_ >= 0) ::close(peer_);
}

// The new pair is made before the old one is closed, so the new descriptors can't take the old
// numbers.
void LineCapture::Attach() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) Fail("no socket pair", std::to_string(errno));
    const int size = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (own_ >= 0) {
        DetachController(own_);
        ::close(own_);
    }
    if (peer_ >= 0) ::close(peer_);
    own_ = fds[0];
    peer_ = fds[1];
    ResetControllerOutput();
    if (!AttachController(own_, &wake_)) Fail("the controller connection was not attached", "");
    const std::vector<std::string> first = ReadRecords();
    if (first.size() != 1 || first[0] != kGreeting)
        Fail("the greeting is not one whole record", first.empty() ? "" : first[0]);
}

std::vector<std::string> LineCapture::ReadRecords() {
    std::vector<std::string> records;
    static char buffer[kRecordBuffer];
    for (;;) {
        const ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            records.emplace_back(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) ended_ = true;
        return records;
    }
}

// Records sent before the plug-in closed the connection are still checked and returned; only then
// is a new connection attached.
std::vector<std::string> LineCapture::Drain(std::size_t bound) {
    // The socket always has room here, so nothing may wait in the queue.
    if (ControllerHasQueued(own_)) Fail("a line was queued although the socket had room", "");
    std::vector<std::string> lines = ReadRecords();
    for (const std::string& line : lines) CheckOutboundLine(line, bound);
    if (ended_) {
        ended_ = false;
        Attach();  // the plug-in ended the connection; the Commander comes back
    }
    return lines;
}

}  // namespace norvane::fuzz
