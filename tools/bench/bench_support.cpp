/*
 * Shared groundwork for the benchmarks: it builds a repeatable simulated world, brings a loopback
 * connection to the state a run is measured from, and turns samples into printed figures. Both
 * ways of opening a connection first wait for the greeting, then cause an event and drain what it
 * left, so that a measured burst starts on an empty stream. Sockets are plain blocking
 * descriptors, and whoever receives one closes it. Failures come back as -1, 0 or false rather
 * than as exceptions.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench.h"

namespace norvane::bench {

void PinThisThread(int cpu) { PinThisThread(std::vector<int>{cpu}); }

// The mask replaces the thread's earlier one, so CPUs not listed are given up.
void PinThisThread(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

// Ascending order matters to the fan-out, which takes the last entry for its reader. A failed
// query gives an empty list.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// Joins with commas and no spaces, the form taskset -c takes: {0, 2, 3} becomes "0,2,3".
std::string CpuList(const std::vector<int>& cpus) {
    std::string list;
    for (const int cpu : cpus) list += (list.empty() ? "" : ",") + std::to_string(cpu);
    return list;
}

// The same client must give the same text in every call, because the fan-out's reader rebuilds
// each expected line from it.
std::string UniqueIdOf(int client) {
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 20 bytes of a splitmix sequence seeded by the client: hash-like, fixed.
    unsigned char hash[21] = {};
    std::uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(client + 1);
    for (int i = 0; i < 20; i += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Each 64-bit word fills eight bytes, lowest first; the third starts at byte 16 and gives
        // only four.
        for (int b = 0; b < 8 && i + b < 20; ++b) hash[i + b] = static_cast<unsigned char>(z >> (8 * b));
    }
    std::string id;
    // Seven groups of three bytes make 28 characters. Byte 20 stays zero as padding, so the last
    // character carries no data and can be overwritten.
    for (int i = 0; i < 21; i += 3) {
        const unsigned v = (hash[i] << 16) | (hash[i + 1] << 8) | hash[i + 2];
        id += kBase64[(v >> 18) & 63];
        id += kBase64[(v >> 12) & 63];
        id += kBase64[(v >> 6) & 63];
        id += kBase64[v & 63];
    }
    id.back() = '=';  // 20 bytes: 27 characters and one "="
    return id;
}

std::string CaretEscaped(const std::string& text) {
    // The two strings are matched by position, so an entry added to one needs its partner at the
    // same index in the other: "=" is at index 11, as is "g", and is written "^g".
    static constexpr char kEscaped[] = " |\r\n\t\v\\/\f\b\a=";
    static constexpr char kCodes[] = "sprntvbcfdag";
    std::string result;
    for (const char c : text) {
        // strchr also finds the terminating null, so a null character must be kept from it; it is
        // copied unchanged.
        const char* at = c != '\0' ? std::strchr(kEscaped, c) : nullptr;
        if (at != nullptr) {
            result += '^';
            result += kCodes[at - kEscaped];
        } else {
            result += c;
        }
    }
    return result;
}

// The own client is not among the others, so a channel of 20 needs 19 here. Ids run from 101, the
// first client the talk bursts name.
std::vector<std::string> BenchWorld(int others) {
    static constexpr const char* kFirstNames[] = {"Mira", "Jonas", "Ilse", "Tomasz", "Aiko", "Ruben", "Lena", "Oskar"};
    static constexpr const char* kLastNames[] = {"Hollenbeck", "Varga", "Lindqvist", "Okafor", "Brandt", "Sorensen"};
    std::vector<std::string> world = {
        "world server_name \"Bench Server\"",
        "world channel 12 0 \"Main Lobby\"",
        "world default_channel 12",
        "world next_handler 2",
        "world next_client 7",
        "world connect_delay 0",
    };
    for (int i = 0; i < others; ++i) {
        const std::string id = std::to_string(101 + i);
        // First names change fastest: i = 8 gives "Mira Varga 109". The pairs repeat after 48
        // clients, and the id keeps nicknames distinct.
        const std::string nickname = std::string(kFirstNames[i % 8]) + " " + kLastNames[(i / 8) % 6] + " " + id;
        world.push_back("world client " + id + " " + UniqueIdOf(101 + i) + " \"" + nickname + "\" 12");
    }
    return world;
}

// A receiveBuffer of 0 keeps the system's default size.
int ConnectLoopback(int port, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Before the connect, so that the window offered is this small from the start.
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, small commands could be held back until earlier data is acknowledged, which
    // would distort the timing.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Has no time limit. False means the peer closed or the read failed, and bytes taken before that
// are gone from the stream.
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

bool ReadWithin(int fd, char* data, std::size_t n, Ms bound) {
    // One deadline covers the whole read, so a peer that trickles bytes cannot extend it.
    const auto end = Clock::now() + bound;
    std::size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::duration_cast<Ms>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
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
        // With MSG_NOSIGNAL a closed peer shows up as a failed send instead of a SIGPIPE, which
        // would end the benchmark by default.
        const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

int ConnectCommander(int port, int receiveBuffer) {
    // When connects fail at once, the 200 attempts last about four seconds; a listener that
    // accepts but stays silent can hold each one for ten more.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ConnectLoopback(port, receiveBuffer);
        if (fd < 0) {
            std::this_thread::sleep_for(Ms(20));
            continue;
        }
        // The greeting's ninth byte is a null. It has to be read here, or it would stand before
        // the first reply.
        char greeting[9];
        if (ReadWithin(fd, greeting, sizeof greeting, Ms(10000)) &&
            std::string(greeting, 9) == std::string("<HELLO>\r\0", 9)) {
            return fd;
        }
        ::close(fd);  // refused: the link has not seen the last Commander leave yet
        std::this_thread::sleep_for(Ms(20));
    }
    return -1;
}

int ConnectRawLimit(testkit::SimProcess& sim, int handler, int talker) {
    // The greeting shows the library's accept thread took the connection:
    // an event fired before that would send its line nowhere.
    const int fd = ConnectCommander(sim.Port());
    if (fd < 0) return -1;
    const std::string h = std::to_string(handler);
    sim.Send("event connect_status " + h + " 4");
    sim.Send("event talk_status " + h + " 0 0 " + std::to_string(talker));
    char first[8];
    if (!ReadWithin(fd, first, sizeof first, Ms(20000)) || std::string(first, 8) != "RXVOICE ") {
        ::close(fd);
        return -1;
    }
    // Only the first eight bytes of the line were read; the rest must go too, or the burst's first
    // line would look malformed.
    Drain(fd, Ms(200));
    return fd;
}

// Runs for the whole period even when nothing arrives, and ends early only when the connection
// closes or fails.
void Drain(int fd, Ms period) {
    const auto end = Clock::now() + period;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<Ms>(end - Clock::now()).count();
        if (left <= 0) return;
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

int OpenControlledConnection(testkit::SimProcess& sim, int fd) {
    // Taken before the command goes out, so that the wait below neither misses a quick answer nor
    // matches an older line.
    const std::size_t from = sim.LineCount();
    const std::string connect = "GW_CONNECT gateUID=bench host=127.0.0.1 nick=Bench^sOperator channel=Main^sLobby\r";
    if (!SendFully(fd, connect.data(), connect.size())) return 0;
    if (!sim.WaitForLine(testkit::Contains("onConnectStatusChangeEvent(2, 4, 0)"), Ms(20000), from)) return 0;
    if (!sim.Sync(Ms(20000))) return 0;
    Drain(fd, Ms(300));
    return 2;
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 50.0); }

// Nearest rank, without interpolation: for four values and p = 50 the rank is 2, index 1, so the
// lower middle value is returned, not a mean. The copy is sorted, leaving the caller's order
// alone.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Median first, then the range: 10, 12 and 15 with no decimals give "12 (10..15)". The empty case
// is caught here because the median of nothing would read as 0.
std::string Spread(const std::vector<double>& values, int decimals) {
    if (values.empty()) return "none";
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return Fixed(Median(values), decimals) + " (" + Fixed(*lowest, decimals) + ".." + Fixed(*highest, decimals) + ")";
}

}  // namespace norvane::bench
