// Talk events from the simulator's host threads on a controlled connection
// with a 20-client own channel while a Commander reads, against the fair
// limit: a library the simulator loads in the plug-in's place, which makes the
// same host calls per event, sends the same line and batches as the link does
// (raw_plugin.cpp). Both run under the same simulator, world and burst, in
// alternating rounds, with new simulators every few rounds. Every line is
// checked whole and in its thread's order; a round in which the Commander was
// closed or a line is torn, missing or out of order gives no rate and fails
// the figure.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace norvane::bench {
namespace {

constexpr int kFirstClient = 101;
constexpr int kOwnChannelOthers = 19;  // with the own client, 20 in the channel
constexpr int kHandler = 2;
constexpr auto kBurstBound = Ms(120000);
constexpr int kRoundsPerProcess = 5;

// The event i of thread k, as the simulator's talk burst fires it.
int ClientOf(int k, long i) { return kFirstClient + 2 * k + static_cast<int>(i % 2); }
int StatusOf(long i) { return i % 4 < 2 ? 1 : 0; }

std::string RxVoiceLine(int speakers, int users, int status, int client) {
    // The identifier as the link sends it: caret-escaped.
    static const std::vector<std::string> escapedIds = [] {
        std::vector<std::string> ids;
        for (int c = 0; c <= kFirstClient + 2 * 16; ++c) ids.push_back(CaretEscaped(UniqueIdOf(c)));
        return ids;
    }();
    const std::string& uid = client >= 0 && client < static_cast<int>(escapedIds.size())
                                 ? escapedIds[static_cast<std::size_t>(client)]
                                 : CaretEscaped(UniqueIdOf(client));
    char line[256];
    std::snprintf(line, sizeof line,
                  "RXVOICE scHandler=%d speakers=%d users=%d status=%d whisper=0 clientID=%d clientUID=%s \r", kHandler,
                  speakers, users, status, client, uid.c_str());
    return line;
}

struct ReadResult {
    long lines = 0;
    long bad = 0;         // torn, malformed or out of its thread's order
    bool closed = false;  // the connection ended before every line came
    std::string firstBad;
    // When the first bytes of the burst came and how many lines ended in
    // them, and when the last came: the burst's clock runs from its first
    // line, not from the command that starts it.
    Clock::time_point first{};
    long firstLines = 0;
    Clock::time_point last{};
};

// Receives until every expected line came (and the link was quiet a moment
// after), the connection ends, or the deadline, which another thread may
// bring forward; then checks each line. Receiving does nothing else, so the
// reader keeps up.
ReadResult ReadLines(int fd, int threads, long perThread, const std::atomic<Clock::rep>* deadlineTicks, int readerCpu) {
    if (readerCpu >= 0) PinThisThread(readerCpu);
    ReadResult result;
    std::vector<long> next(static_cast<std::size_t>(threads), 0);
    const long expected = threads * perThread;
    std::string received;
    received.reserve(static_cast<std::size_t>(expected) * 130);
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
        if (n <= 0) {
            result.closed = true;
            break;
        }
        result.last = Clock::now();
        const long ends = std::count(buffer.data(), buffer.data() + n, '\r');
        if (lineEnds == 0) {
            result.first = result.last;
            result.firstLines = ends;
        }
        lineEnds += ends;
        received.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    for (std::size_t end; (end = received.find('\r', start)) != std::string::npos; start = end + 1) {
        const std::string line = received.substr(start, end + 1 - start);
        // The supervision pass's lines come at their own time.
        if (line.rfind("STATUS ", 0) == 0 || line.rfind("PING_ERROR ", 0) == 0) continue;
        int handler = 0, speakers = -1, users = -1, status = -1, whisper = -1, client = 0;
        const bool parsed =
            std::sscanf(line.c_str(), "RXVOICE scHandler=%d speakers=%d users=%d status=%d whisper=%d clientID=%d",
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
        } else if (result.bad++ == 0) {
            result.firstBad = line;
        }
    }
    if (start < received.size()) ++result.bad;  // a torn last line
    return result;
}

// One simulator and the connection its lines come to: the plug-in with a
// Commander on a controlled connection, or the limit's library.
class Target {
public:
    // The simulator runs on simCpus, the Commander's reader on readerCpu
    // (none given: anywhere), the same for the plug-in and the limit.
    Target(bool limit, std::vector<int> simCpus, int readerCpu)
        : limit_(limit), simCpus_(std::move(simCpus)), readerCpu_(readerCpu) {}
    ~Target() { Close(); }

    void Open() {
        Close();
        testkit::SimOptions options;
        options.world = BenchWorld(kOwnChannelOthers);
        if (!simCpus_.empty()) options.wrapper = {"taskset", "-c", CpuList(simCpus_)};
        if (limit_) {
            options.world.push_back("world handler " + std::to_string(kHandler) + " 4 7");
            options.arguments = {"--plugin", NORVANE_BENCH_RAW_PLUGIN};
        }
        sim_ = std::make_unique<testkit::SimProcess>(options);
        if (!sim_->Start()) throw std::runtime_error("simulator: " + sim_->Error());
        if (limit_) {
            fd_ = ConnectRawLimit(*sim_, kHandler, kFirstClient);
            if (fd_ < 0) throw std::runtime_error("fan-out: the limit's library sends nothing\n" + sim_->Transcript());
        } else {
            fd_ = ConnectCommander(sim_->Port());
            if (fd_ < 0 || OpenControlledConnection(*sim_, fd_) != kHandler) {
                throw std::runtime_error("fan-out: no controlled connection\n" + sim_->Transcript());
            }
        }
        const int big = 4 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (sim_) {
            sim_->CloseInput();
            sim_->WaitExit(Ms(30000));
            sim_.reset();
        }
    }

    struct Round {
        bool good = false;
        double rate = 0;  // lines per second, good rounds only
        std::string verdict;
        long longestUs = -1;
    };

    Round Run(int threads, long perThread) {
        if (!sim_) Open();
        const std::size_t from = sim_->LineCount();
        std::atomic<Clock::rep> deadline{(Clock::now() + kBurstBound).time_since_epoch().count()};
        auto reading = std::async(std::launch::async, ReadLines, fd_, threads, perThread, &deadline, readerCpu_);
        sim_->Send("event talk_burst " + std::to_string(kHandler) + " " + std::to_string(threads) + " " +
                   std::to_string(perThread) + " " + std::to_string(kFirstClient));
        const auto burst = sim_->WaitForLine("SIM: talk_burst", kBurstBound, from);
        // Lines still on their way get a moment once every event has returned.
        deadline = (Clock::now() + Ms(3000)).time_since_epoch().count();
        const ReadResult read = reading.get();
        const bool closed =
            read.closed || sim_->WaitForLine(testkit::Contains("Controller link closed"), Ms(0), from).has_value();
        const long missing = threads * perThread - read.lines - read.bad;
        Round round;
        round.good = burst.has_value() && !closed && read.bad == 0 && missing == 0;
        if (burst) round.longestUs = std::atol(burst->c_str() + burst->find("longest callback ") + 17);
        if (round.good) {
            round.rate = static_cast<double>(read.lines - read.firstLines) /
                         std::chrono::duration<double>(read.last - read.first).count();
            round.verdict = "ok " + Fixed(round.rate, 0) + "/s";
        } else {
            round.verdict = std::string(closed ? "closed, " : "") + std::to_string(missing) + " lost";
            if (read.bad > 0) round.verdict += ", " + std::to_string(read.bad) + " bad: " + read.firstBad.substr(0, 40);
            if (!burst) round.verdict += ", burst unfinished";
            // What the link has closed or lost is gone: the next round starts afresh.
            Close();
        }
        return round;
    }

private:
    bool limit_;
    std::vector<int> simCpus_;
    int readerCpu_;
    std::unique_ptr<testkit::SimProcess> sim_;
    int fd_ = -1;
};

std::string Verdicts(const std::vector<Target::Round>& rounds) {
    std::string text;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        text += (i == 0 ? "" : "; ") + std::to_string(i + 1) + ": " + rounds[i].verdict;
    }
    return text;
}

std::vector<Figure> FanOutFigures(int threads, long perThread, const std::vector<Target::Round>& plugin,
                                  const std::vector<Target::Round>& limit, const std::string& goal, double goalRatio,
                                  const std::string& placement) {
    std::vector<double> pluginRates, limitRates, ratios, longest;
    bool allGood = true;
    for (std::size_t i = 0; i < plugin.size(); ++i) {
        if (plugin[i].good) pluginRates.push_back(plugin[i].rate);
        if (limit[i].good) limitRates.push_back(limit[i].rate);
        if (plugin[i].good && limit[i].good) ratios.push_back(plugin[i].rate / limit[i].rate);
        if (plugin[i].longestUs >= 0) longest.push_back(static_cast<double>(plugin[i].longestUs));
        allGood = allGood && plugin[i].good && limit[i].good;
    }
    const std::string shape = std::to_string(threads) + (threads == 1 ? " host thread" : " host threads");
    const bool met = allGood && !ratios.empty() && (goal.empty() || Median(ratios) >= goalRatio);
    return {
        {"Event fan-out RXVOICE, " + shape + ", lines/s", Spread(pluginRates, 0), Spread(limitRates, 0),
         allGood ? Spread(ratios, 3) : "failed: a round lost lines", goal.empty() ? "all rounds whole" : goal, met,
         std::to_string(plugin.size()) + " rounds of " + shape + " x " + std::to_string(perThread) +
             " talk events (20-client own channel), plug-in and limit alternating, new simulators every " +
             std::to_string(kRoundsPerProcess) +
             " rounds and one round of each new pair not counted; limit: a library loaded in the "
             "plug-in's place with the same host calls per event (client list, each talking flag, the talker's "
             "identifier) and the link's batching; rate: the lines checked whole and in order after the first receive / the time from the first receive to the last; ratio: median (lowest..highest) of the rounds' ratios; " +
             placement},
        {"Event fan-out, " + shape + ", verdict per round", Verdicts(plugin), Verdicts(limit), "", "ok", allGood,
         "a round in which the Commander was closed or a line is torn, missing or out of order gives no rate"},
        {"Event fan-out, " + shape + ", longest callback (us)", Spread(longest, 0), "", "", "", true,
         "the slowest talk callback of each round, as the simulator timed it"},
    };
}
}  // namespace

std::vector<Figure> MeasureFanOut(int rounds, bool quick) {
    // The Commander's reader on a CPU of its own, the simulator on the
    // others, alike for both: a reader that shares CPUs with the host threads
    // is preempted at random and makes the rates vary.
    std::vector<int> simCpus = AllowedCpus();
    int readerCpu = -1;
    std::string placement = "simulator and reader on CPUs " + CpuList(simCpus);
    if (simCpus.size() >= 3) {
        readerCpu = simCpus.back();
        simCpus.pop_back();
        placement =
            "simulator on CPUs " + CpuList(simCpus) + ", the Commander's reader on CPU " + std::to_string(readerCpu);
    }
    Target plugin(false, simCpus, readerCpu), limit(true, simCpus, readerCpu);
    std::vector<Figure> figures;
    const struct {
        int threads;
        long perThread;
        const char* goal;
    } shapes[] = {{8, quick ? 5000 : 40000, "ratio >= 0.95"}, {1, quick ? 10000 : 80000, "ratio >= 0.95"}};
    for (const auto& shape : shapes) {
        std::vector<Target::Round> pluginRounds, limitRounds;
        for (int round = 0; round < rounds; ++round) {
            // New simulators every few rounds: where a process's threads
            // come to run, and so its rate, holds for its life, and one
            // pair of processes would make that luck the ratio. Of each
            // new pair one round of each not counted: the first run after
            // the start finds the machine otherwise than all later ones.
            if (round % kRoundsPerProcess == 0) {
                plugin.Open();
                limit.Open();
                plugin.Run(shape.threads, shape.perThread);
                limit.Run(shape.threads, shape.perThread);
            }
            // Then strictly alternating, so that every measured run follows
            // one of the other: a run that follows one of its own finds its
            // own code and data still warm in the caches and was seen to be
            // some 10% faster.
            pluginRounds.push_back(plugin.Run(shape.threads, shape.perThread));
            limitRounds.push_back(limit.Run(shape.threads, shape.perThread));
        }
        const std::vector<Figure> some =
            FanOutFigures(shape.threads, shape.perThread, pluginRounds, limitRounds, shape.goal, 0.95, placement);
        figures.insert(figures.end(), some.begin(), some.end());
    }
    return figures;
}

}  // namespace norvane::bench
