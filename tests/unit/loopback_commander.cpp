#include "loopback_commander.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "link/controller_socket.h"
#include "settings/settings_file.h"

namespace norvane::test {
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kConnectBound = std::chrono::milliseconds(3000);
}  // namespace

bool LinkPlace::Enter() {
    port_ = FreePort();
    if (scratch_.Path().empty() || port_ == 0) return false;
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.Path());
    std::ofstream settings(kSettingsPath);
    settings << "[" << kSettingsSection << "]\n" << kPortKey << "=" << port_ << "\n";
    // The stream's destructor flushes and closes the file as Enter returns, so the link must be
    // started after that.
    return static_cast<bool>(settings);
}

void LinkPlace::Leave() {
    // Empty when Enter gave up before it changed the directory; then there is nothing to go back
    // to.
    if (!saved_.empty()) std::filesystem::current_path(saved_);
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    // The zeroed sin_port asks the kernel to pick a port, and getsockname reads the pick back.
    // Nothing listens on it, and the close releases it for the link to bind.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

int ConnectTo(int port, int receiveBuffer) {
    const auto giveUp = Clock::now() + kConnectBound;
    while (Clock::now() < giveUp) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // TCP settles the window scale in the handshake, so a small buffer must be in place before
        // connect.
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

Received ReadFrom(int fd, std::size_t want, int boundMs) {
    Received got;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(boundMs);
    while ((want == 0 || got.bytes.size() < want) && Clock::now() < giveUp) {
        pollfd pfd{fd, POLLIN, 0};
        // Slices of 50 ms bring the loop back to its time check on a silent connection.
        if (::poll(&pfd, 1, 50) <= 0) continue;
        char chunk[4096];
        // With want 5000 and 4096 bytes held, room is 904, so bytes past want stay in the socket
        // for the next call.
        const std::size_t room = want == 0 ? sizeof chunk : want - got.bytes.size();
        const ssize_t n = ::recv(fd, chunk, room < sizeof chunk ? room : sizeof chunk, 0);
        if (n > 0) {
            got.bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            got.ended = true;
            break;
        } else if (errno != EINTR) {
            got.reset = true;
            break;
        }
    }
    return got;
}

bool Attached(int boundMs) {
    const auto giveUp = Clock::now() + std::chrono::milliseconds(boundMs);
    while (ClientSocket.load() == net::kNoSocket) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace norvane::test
#endif
