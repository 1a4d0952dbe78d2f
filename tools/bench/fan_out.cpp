// Talk events from 8 host threads of the simulator on a controlled connection
// with a 20-client own channel while a Commander reads, against a raw loop that
// sends the same lines from 8 threads through one mutex and send. A second
// loop batches as the link does (a thread that finds another sending leaves its
// line queued behind it, the sender sends what has queued in one call), which
// is the limit for a sender of that kind. Every line is checked whole and in
// its thread's order.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace norvane::bench {
namespace {

constexpr int kFirstClient = 101;
constexpr int kOwnChannelOthers = 19;  // with the own client, 20 in the channel
constexpr int kHandler = 2;

// The event i of thread k, as the simulator's talk burst fires it.
int ClientOf(int k, long i) { return kFirstClient + 2 * k + static_cast<int>(i % 2); }
int StatusOf(long i) { return i % 4 < 2 ? 1 : 0; }

std::string RxVoiceLine(int speakers, int users, int status, int client) {
    char line[256];
    std::snprintf(line, sizeof line, "RXVOICE scHandler=%d speakers=%d users=%d status=%d whisper=0 clientID=%d clientUID=Uid%d \r",
                  kHandler, speakers, users, status, client, client);
    return line;
}

struct ReadResult {
    long lines = 0;
    long bad = 0;         // torn, malformed or out of its thread's order
    std::string firstBad;
    Clock::time_point last{};
};

// Receives until every expected line came (and the link was quiet a moment
// after), or the deadline, which another thread may bring forward; then
// checks each line. Receiving does nothing else, so the reader keeps up.
ReadResult ReadLines(int fd, int threads, long perThread, const std::atomic<Clock::rep>* deadlineTicks) {
    ReadResult result;
    std::vector<long> next(static_cast<std::size_t>(threads), 0);
    const long expected = threads * perThread;
    std::string received;
    received.reserve(static_cast<std::size_t>(expected) * 110);
    std::vector<char> buffer(1 << 20);
    long lineEnds = 0;
    for (;;) {
        const Clock::time_point deadline{Clock::duration(deadlineTicks->load())};
        const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
        if (left <= 0) break;
        const long long wait = lineEnds >= expected ? 100 : std::min<long long>(left, 1000);
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(wait));
        if (ready == 0 && lineEnds >= expected) break;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        result.last = Clock::now();
        lineEnds += std::count(buffer.data(), buffer.data() + n, '\r');
        received.append(buffer.data(), static_cast<std::size_t>(n));
    }
    {
        const std::string& pending = received;
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\r', start)) != std::string::npos; start = end + 1) {
            const std::string line = pending.substr(start, end + 1 - start);
            // The supervision pass's lines come at their own time.
            if (line.rfind("STATUS ", 0) == 0 || line.rfind("PING_ERROR ", 0) == 0) continue;
            int handler = 0, speakers = -1, users = -1, status = -1, whisper = -1, client = 0;
            const bool parsed = std::sscanf(line.c_str(), "RXVOICE scHandler=%d speakers=%d users=%d status=%d whisper=%d clientID=%d",
                                            &handler, &speakers, &users, &status, &whisper, &client) == 6;
            const int k = (client - kFirstClient) / 2;
            bool good = parsed && line == RxVoiceLine(speakers, users, status, client) && users == kOwnChannelOthers &&
                        speakers >= 0 && speakers <= kOwnChannelOthers + 1 && k >= 0 && k < threads;
            if (good) {
                long& i = next[static_cast<std::size_t>(k)];
                good = client == ClientOf(k, i) && status == StatusOf(i);
                ++i;
            }
            if (good) {
                ++result.lines;
            } else {
                if (result.bad++ == 0) result.firstBad = line;
            }
        }
    }
    return result;
}

double LinesPerSecond(long lines, Clock::time_point start, Clock::time_point last) {
    const double seconds = std::chrono::duration<double>(last - start).count();
    return seconds > 0 ? static_cast<double>(lines) / seconds : 0;
}

// The baseline: the same lines from the same number of threads, each through
// one mutex and one send on a loopback connection, or batched behind a sender.
struct RawRun {
    double linesPerSecond = 0;
    ReadResult read;
};

// Lines queued while one thread sends; that thread sends them after its own.
class BatchingSender {
public:
    explicit BatchingSender(int fd) : fd_(fd) {}
    void Send(const std::string& line) {
        std::unique_lock<std::mutex> lock(mutex_);
        queued_ += line;
        if (sending_) return;
        sending_ = true;
        while (!queued_.empty()) {
            std::string batch;
            batch.swap(queued_);
            lock.unlock();
            SendFully(fd_, batch.data(), batch.size());
            lock.lock();
        }
        sending_ = false;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::string queued_;
    bool sending_ = false;
};

RawRun RunRawLoop(int threads, long perThread, bool batched) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("raw loop: no listening socket");
    }
    const int reader = ConnectLoopback(ntohs(address.sin_port));
    const int writer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (reader < 0 || writer < 0) throw std::runtime_error("raw loop: no connection");

    std::mutex sendMutex;
    BatchingSender batching(writer);
    const auto start = Clock::now();
    std::vector<std::thread> senders;
    for (int k = 0; k < threads; ++k) {
        senders.emplace_back([&, k] {
            for (long i = 0; i < perThread; ++i) {
                const std::string line = RxVoiceLine(1, kOwnChannelOthers, StatusOf(i), ClientOf(k, i));
                if (batched) {
                    batching.Send(line);
                } else {
                    std::lock_guard<std::mutex> lock(sendMutex);
                    SendFully(writer, line.data(), line.size());
                }
            }
        });
    }
    RawRun run;
    const std::atomic<Clock::rep> deadline{(Clock::now() + Ms(120000)).time_since_epoch().count()};
    run.read = ReadLines(reader, threads, perThread, &deadline);
    for (std::thread& t : senders) t.join();
    run.linesPerSecond = LinesPerSecond(run.read.lines + run.read.bad, start, run.read.last);
    ::close(writer);
    ::close(reader);
    return run;
}
}  // namespace

std::vector<Figure> MeasureFanOut(int rounds, int threads, int eventsPerThread) {
    testkit::SimOptions options;
    options.world = BenchWorld(kOwnChannelOthers);
    testkit::SimProcess sim(options);
    if (!sim.Start()) throw std::runtime_error("simulator: " + sim.Error());
    const int commander = ConnectCommander(sim.Port());
    if (commander < 0 || OpenControlledConnection(sim, commander) != kHandler) {
        throw std::runtime_error("fan-out: no controlled connection\n" + sim.Transcript());
    }
    const int big = 4 << 20;
    ::setsockopt(commander, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);

    std::vector<double> pluginRates, rawRates, batchedRates;
    long torn = 0, lines = 0, rawTorn = 0;
    std::string firstBad, slowest = "0";
    for (int round = 0; round < rounds; ++round) {
        const std::size_t from = sim.LineCount();
        const auto start = Clock::now();
        sim.Send("event talk_burst " + std::to_string(kHandler) + " " + std::to_string(threads) + " " +
                 std::to_string(eventsPerThread) + " " + std::to_string(kFirstClient));
        std::atomic<Clock::rep> deadline{(Clock::now() + Ms(120000)).time_since_epoch().count()};
        auto reading = std::async(std::launch::async, ReadLines, commander, threads, eventsPerThread, &deadline);
        const auto burst = sim.WaitForLine("SIM: talk_burst", Ms(120000), from);
        // Lines still on their way get a moment once every event has returned.
        deadline = (Clock::now() + Ms(3000)).time_since_epoch().count();
        const ReadResult read = reading.get();
        if (burst) slowest = burst->substr(burst->find("longest callback ") + 17);
        pluginRates.push_back(LinesPerSecond(read.lines + read.bad, start, read.last));
        lines += read.lines;
        torn += read.bad + (threads * static_cast<long>(eventsPerThread) - read.lines - read.bad);
        if (firstBad.empty()) firstBad = read.firstBad;

        for (const bool batched : {false, true}) {
            const RawRun raw = RunRawLoop(threads, eventsPerThread, batched);
            (batched ? batchedRates : rawRates).push_back(raw.linesPerSecond);
            rawTorn += raw.read.bad + (threads * static_cast<long>(eventsPerThread) - raw.read.lines - raw.read.bad);
        }
    }
    // With fewer cores than host threads plus the reader, the reader falls
    // behind and the link closes it at its queue limit, as it closes any
    // Commander that does not keep up; the figures after that are not the link's.
    const bool closed = sim.WaitForLine(testkit::Contains("Controller link closed: the Commander left"), Ms(0)).has_value();
    ::close(commander);
    sim.CloseInput();
    sim.WaitExit(Ms(30000));

    const double ratio = Median(pluginRates) / Median(rawRates);
    const std::string shape = std::to_string(threads) + " threads x " + std::to_string(eventsPerThread) + ", " +
                              std::to_string(rounds) + " rounds";
    std::vector<Figure> figures = {
        {"Event fan-out RXVOICE, lines/s, " + shape, Fixed(Median(pluginRates), 0), Fixed(Median(rawRates), 0),
         Fixed(ratio, 3), "ratio >= 0.90", ratio >= 0.90},
        {"Event fan-out against a raw loop that batches as the link does", Fixed(Median(pluginRates), 0),
         Fixed(Median(batchedRates), 0), Fixed(Median(pluginRates) / Median(batchedRates), 3), "", true},
        {"Event fan-out, lines torn/missing/out of order", std::to_string(torn) + " of " +
                                                                std::to_string(lines + torn),
         std::to_string(rawTorn), "", "0", torn == 0},
        {"Event fan-out, longest callback", slowest, "", "", "", true},
        {"Event fan-out, reading Commander kept (not closed at its queue limit)", closed ? "closed" : "kept", "", "",
         "kept", !closed},
    };
    if (!firstBad.empty()) figures.push_back({"  first bad line: " + firstBad, "", "", "", "", false});
    return figures;
}

}  // namespace norvane::bench
