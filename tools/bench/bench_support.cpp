/*
 * Builds the simulated world, opens and greets loopback connections, and reduces samples to the
 * text the benchmark tables print. A measurement starts its simulator with the world, gets a
 * greeted socket from ConnectCommander, and may pass it to OpenControlledConnection before timing
 * anything. Failures come back as -1, false or 0 for the caller to check, and a returned socket is
 * the caller's to close.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>

#include "bench.h"

namespace norvane::bench {

std::vector<std::string> BenchWorld(int others) {
    std::vector<std::string> world = {
        "world server_name \"Bench Server\"", "world channel 12 0 Lobby", "world default_channel 12",
        "world next_handler 2",               "world next_client 7",      "world connect_delay 0",
    };
    for (int i = 0; i < others; ++i) {
        const std::string id = std::to_string(101 + i);
        world.push_back("world client " + id + " Uid" + id + " Client" + id + " 12");
    }
    return world;
}

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, a small command could be held back until earlier data is acknowledged, and
    // that delay would enter the timings.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool ReadFully(int fd, char* data, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, data + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool SendFully(int fd, const char* data, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the benchmark.
        const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

int ConnectCommander(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ConnectLoopback(port);
        if (fd < 0) {
            std::this_thread::sleep_for(Ms(20));
            continue;
        }
        char greeting[9];
        // The explicit length keeps the trailing NUL: seven characters, CR and NUL make 9, while a
        // plain literal would stop at 8 and never match.
        if (ReadFully(fd, greeting, sizeof greeting) && std::string(greeting, 9) == std::string("<HELLO>\r\0", 9)) {
            return fd;
        }
        ::close(fd);  // refused: the link has not seen the last Commander leave yet
        std::this_thread::sleep_for(Ms(20));
    }
    return -1;
}

void Drain(int fd, Ms period) {
    const auto end = Clock::now() + period;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<Ms>(end - Clock::now()).count();
        if (left <= 0) return;
        pollfd pfd{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which alone ends a
        // quiet drain.
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

int OpenControlledConnection(testkit::SimProcess& sim, int fd) {
    // Taken before the command is sent, so a status event reported quickly still falls within the
    // wait.
    const std::size_t from = sim.LineCount();
    const std::string connect = "GW_CONNECT gateUID=bench host=127.0.0.1 nick=Bench channel=Lobby\r";
    if (!SendFully(fd, connect.data(), connect.size())) return 0;
    if (!sim.WaitForLine(testkit::Contains("onConnectStatusChangeEvent(2, 4, 0)"), Ms(20000), from)) return 0;
    if (!sim.Sync(Ms(20000))) return 0;
    Drain(fd, Ms(300));
    return 2;
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 50.0); }

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation: for four values and p = 50, ceil(2) - 1 gives index 1,
    // the lower of the middle two.
    const std::size_t index = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Spread(const std::vector<double>& values, int decimals) {
    if (values.empty()) return "none";
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return Fixed(Median(values), decimals) + " (" + Fixed(*lowest, decimals) + ".." + Fixed(*highest, decimals) + ")";
}

}  // namespace norvane::bench
