// PING -> PONG through the plug-in in the simulator, against a minimal blocking
// line server on loopback (one recv, one send, TCP_NODELAY), interleaved.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace norvane::bench {
namespace {

const std::string kRequest = "PING abc\r";
const std::string kReply = "PONG abc\r\r";

// The limit: what one blocking loop of recv and send costs on loopback.
class LineServer {
public:
    LineServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 1) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("line server: no listening socket");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LineServer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    int Port() const { return port_; }

private:
    void Serve() {
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char in[512];
        char out[520];
        for (;;) {
            const ssize_t n = ::recv(fd, in, sizeof in, 0);
            if (n <= 5) break;
            // The same answer the plug-in gives: PONG, the parameters, CR.
            std::memcpy(out, "PONG ", 5);
            std::memcpy(out + 5, in + 5, static_cast<std::size_t>(n) - 5);
            out[n] = '\r';
            if (::send(fd, out, static_cast<std::size_t>(n) + 1, MSG_NOSIGNAL) <= 0) break;
        }
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Round trips in microseconds.
std::vector<double> RoundTrips(int fd, int count) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(count));
    char reply[16];
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!SendFully(fd, kRequest.data(), kRequest.size()) || !ReadFully(fd, reply, kReply.size())) {
            throw std::runtime_error("round trip: connection lost");
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (std::memcmp(reply, kReply.data(), kReply.size()) != 0) throw std::runtime_error("round trip: wrong answer");
    }
    return samples;
}
}  // namespace

std::vector<Figure> MeasureRoundTrip(int rounds, int roundTrips) {
    testkit::SimOptions options;
    options.world = BenchWorld(0);
    testkit::SimProcess sim(options);
    if (!sim.Start()) throw std::runtime_error("simulator: " + sim.Error());
    const int plugin = ConnectCommander(sim.Port());
    LineServer server;
    const int raw = ConnectLoopback(server.Port());
    if (plugin < 0 || raw < 0) throw std::runtime_error("round trip: no connection");

    RoundTrips(plugin, 2000);  // warm-up
    RoundTrips(raw, 2000);
    std::vector<double> pluginAll, rawAll, ratios;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> p, r;
        // Alternate who goes first, so neither always meets a warmer machine.
        if (round % 2 == 0) {
            p = RoundTrips(plugin, roundTrips);
            r = RoundTrips(raw, roundTrips);
        } else {
            r = RoundTrips(raw, roundTrips);
            p = RoundTrips(plugin, roundTrips);
        }
        ratios.push_back(Median(p) / Median(r));
        pluginAll.insert(pluginAll.end(), p.begin(), p.end());
        rawAll.insert(rawAll.end(), r.begin(), r.end());
    }
    ::close(plugin);
    ::close(raw);
    sim.CloseInput();
    sim.WaitExit(Ms(30000));

    const double ratio = Median(pluginAll) / Median(rawAll);
    const double ratio99 = Percentile(pluginAll, 99) / Percentile(rawAll, 99);
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    const std::string count = std::to_string(rounds) + "x" + std::to_string(roundTrips);
    return {
        {"Round trip PING/PONG, median (us), " + count, Fixed(Median(pluginAll), 1), Fixed(Median(rawAll), 1),
         Fixed(ratio, 3) + " (rounds " + Fixed(*lowest, 2) + ".." + Fixed(*highest, 2) + ")", "ratio <= 1.10",
         ratio <= 1.10},
        {"Round trip PING/PONG, p99 (us)", Fixed(Percentile(pluginAll, 99), 1), Fixed(Percentile(rawAll, 99), 1),
         Fixed(ratio99, 3), "", true},
    };
}

}  // namespace norvane::bench
