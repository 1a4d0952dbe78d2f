// PING -> PONG through the plug-in in the simulator, against a minimal blocking
// line server on loopback (one recv, one send, TCP_NODELAY), in two placements
// measured in the same run: everything on one CPU, and the servers on that CPU
// with the client on another. Blocks of round trips alternate between the
// placements, and within a block the plug-in and the line server take turns;
// the blocks come in runs, each with a simulator and line servers of their own.
// The line server serves on a thread of its own, as a plug-in must in the
// voice client's many-threaded process; beside it, for reference, the same
// server in a process of one thread, which the kernel and the C library serve
// more cheaply (no shared descriptor table, no cancellation points).
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace norvane::bench {
namespace {

const std::string kRequest = "PING abc\r";
constexpr int kWarmUp = 2000;
// Round trips one side makes before the other takes its turn: enough that a
// turn meets warm caches, few enough that the host changes little in one.
constexpr int kTurn = 100;

const std::string kReply = "PONG abc\r\r";

// The limit: what one blocking loop of recv and send costs on loopback, in a
// process of its own as the plug-in's simulator is, so that on one CPU
// switching to either leaves the benchmark's process alike.
class LineServer {
public:
    LineServer(int cpu, bool threaded) {
        const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 1) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            if (listening >= 0) ::close(listening);
            throw std::runtime_error("line server: no listening socket");
        }
        port_ = ntohs(address.sin_port);
        // The child makes system calls only (and starts its serving thread,
        // which the C library supports after a fork): nothing of the parent's
        // other threads (locks, the allocator) is touched after it.
        pid_ = ::fork();
        if (pid_ == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            ::sched_setaffinity(0, sizeof set, &set);
            if (!threaded) {
                Serve(listening);
                ::_exit(0);
            }
            // The process's first thread waits for the serving one, as a
            // voice client's threads go on beside its plug-in's.
            pthread_t serving;
            auto serve = [](void* fd) -> void* {
                Serve(static_cast<int>(reinterpret_cast<std::intptr_t>(fd)));
                return nullptr;
            };
            if (::pthread_create(&serving, nullptr, serve, reinterpret_cast<void*>(std::intptr_t{listening})) == 0) {
                ::pthread_join(serving, nullptr);
            }
            ::_exit(0);
        }
        ::close(listening);
        if (pid_ < 0) throw std::runtime_error("line server: no process");
    }
    ~LineServer() {
        // It ends when its connection does; one that was never connected is ended here.
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    int Port() const { return port_; }
    // Waits, a bounded time, for the server to end after its connection closed.
    void Join() {
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    }

private:
    static void Serve(int listening) {
        const int fd = ::accept(listening, nullptr, nullptr);
        ::close(listening);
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

    pid_t pid_ = -1;
    int port_ = 0;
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

struct Placement {
    std::string name;
    int clientCpu;
    double goal;          // the most each run's median ratio may be; 0: a figure for reference
    bool singleThreaded;  // against the line server of one thread
    // Per run: block medians (us) and their ratios.
    std::vector<std::vector<double>> plugin, server, ratios;
};

std::vector<double> Joined(const std::vector<std::vector<double>>& runs) {
    std::vector<double> all;
    for (const auto& run : runs) all.insert(all.end(), run.begin(), run.end());
    return all;
}

std::vector<Figure> PlacementFigures(const Placement& p, int serverCpu, int blocks, int roundTrips) {
    std::vector<double> runMedians;
    std::string perRun;
    for (const auto& run : p.ratios) {
        runMedians.push_back(Median(run));
        perRun += (perRun.empty() ? "" : ", ") + Fixed(runMedians.back(), 3);
    }
    const bool met =
        p.goal <= 0 || (!runMedians.empty() && *std::max_element(runMedians.begin(), runMedians.end()) <= p.goal);
    const std::string server = p.singleThreaded ? "of one thread" : "serving on a thread of its own";
    const std::string runs = std::to_string(p.ratios.size()) + (p.ratios.size() == 1 ? " run" : " runs");
    return {
        {"Round trip PING/PONG, " + p.name + ", median (us)", Spread(Joined(p.plugin), 1), Spread(Joined(p.server), 1),
         Spread(runMedians, 3), p.goal <= 0 ? "" : "ratio <= " + Fixed(p.goal, 2) + " each run", met,
         runs + " of " + std::to_string(blocks) + " blocks of " + std::to_string(roundTrips) +
             " round trips each on the plug-in and on the limit, a blocking loopback line server in a process of "
             "its own, " +
             server + " (one recv and one send per line), taking turns of " + std::to_string(kTurn) +
             " round trips through each block, each run with a new "
             "simulator and line server; times: the block medians; ratio: each run's median of its block ratios (lowest..highest "
             "run); simulator and line server on CPU " +
             std::to_string(serverCpu) + ", client on CPU " + std::to_string(p.clientCpu)},
        {"Round trip, " + p.name + ", each run's ratio; all blocks", perRun, "", Spread(Joined(p.ratios), 3), "", true,
         "each run's median block ratio in order; then the median (lowest..highest) of every block of every run"},
    };
}

// One run: a new simulator and line server, warmed up, then the blocks.
void MeasureRun(std::vector<Placement>& placements, int serverCpu, int blocks, int roundTrips) {
    testkit::SimOptions options;
    options.world = BenchWorld(0);
    options.wrapper = {"taskset", "-c", std::to_string(serverCpu)};
    testkit::SimProcess sim(options);
    if (!sim.Start()) throw std::runtime_error("simulator: " + sim.Error());
    const int plugin = ConnectCommander(sim.Port());
    LineServer server(serverCpu, true);
    LineServer single(serverCpu, false);
    const int raw = ConnectLoopback(server.Port());
    const int rawSingle = ConnectLoopback(single.Port());
    if (plugin < 0 || raw < 0 || rawSingle < 0) throw std::runtime_error("round trip: no connection");
    // A lost answer ends the step rather than hanging it: a bound on each
    // blocking receive, which costs the timed loop nothing.
    const timeval bound{10, 0};
    for (const int fd : {plugin, raw, rawSingle}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

    for (Placement& p : placements) {
        PinThisThread(p.clientCpu);
        RoundTrips(plugin, kWarmUp);
        RoundTrips(p.singleThreaded ? rawSingle : raw, kWarmUp);
        p.plugin.emplace_back();
        p.server.emplace_back();
        p.ratios.emplace_back();
    }
    for (int block = 0; block < blocks; ++block) {
        for (Placement& p : placements) {
            PinThisThread(p.clientCpu);
            const int limit = p.singleThreaded ? rawSingle : raw;
            // Plug-in and limit take turns of a few round trips through the
            // block, so that both meet the host as it was in the same tenths
            // of a second: a shared host's load drifts within a block. Who
            // goes first alternates, so neither always meets a warmer machine.
            std::vector<double> a, b;
            for (int done = 0; done < roundTrips; done += kTurn) {
                const int count = std::min(kTurn, roundTrips - done);
                const bool pluginFirst = (block + done / kTurn) % 2 == 0;
                for (const bool onPlugin : {pluginFirst, !pluginFirst}) {
                    std::vector<double>& samples = onPlugin ? a : b;
                    const std::vector<double> turn = RoundTrips(onPlugin ? plugin : limit, count);
                    samples.insert(samples.end(), turn.begin(), turn.end());
                }
            }
            p.plugin.back().push_back(Median(a));
            p.server.back().push_back(Median(b));
            p.ratios.back().push_back(Median(a) / Median(b));
        }
    }
    ::close(plugin);
    ::close(raw);
    ::close(rawSingle);
    server.Join();
    single.Join();
    sim.CloseInput();
    sim.WaitExit(Ms(30000));
}
}  // namespace

std::vector<Figure> MeasureRoundTrip(int runs, int blocks, int roundTrips) {
    const std::vector<int> cpus = AllowedCpus();
    if (cpus.size() < 2) throw std::runtime_error("round trip: two CPUs needed for the placements");
    // The last CPUs of the machine: on a shared one, often the least busy.
    const int serverCpu = cpus.back();
    std::vector<Placement> placements = {{"one CPU", serverCpu, 1.03, false, {}, {}, {}},
                                         {"client on another CPU", cpus[cpus.size() - 2], 1.05, false, {}, {}, {}},
                                         {"one CPU, a line server of one thread", serverCpu, 0, true, {}, {}, {}}};
    for (int run = 0; run < runs; ++run) MeasureRun(placements, serverCpu, blocks, roundTrips);
    PinThisThread(cpus);

    std::vector<Figure> figures;
    for (const Placement& p : placements) {
        const std::vector<Figure> some = PlacementFigures(p, serverCpu, blocks, roundTrips);
        figures.insert(figures.end(), some.begin(), some.end());
    }
    return figures;
}

}  // namespace norvane::bench
