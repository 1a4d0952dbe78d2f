// Instructions the plug-in runs per command and per talk event (at four sizes
// of the own channel), and its allocations per line, counted by valgrind's
// callgrind, one run after the other.
// Collection is on only inside the framer's Feed (which runs each command,
// dispatch and answer included, as it finds it) and the
// talk event callback, and off again inside the host's table entries, so the
// count is the plug-in's own (with the C and C++ libraries it calls). Each
// figure is the difference of two runs with different counts, so start-up,
// shutdown and the connect drop out.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench.h"

namespace norvane::bench {
namespace {

// RxVoiceQueued: talk events for a Commander that reads too slowly, so that
// the lines wait in the link's queue.
enum class Kind {
    Ping,
    GatePing,
    RxVoice,
    RxVoiceQueued
};

// The library a run loads: the plug-in, or the fan-out's raw limit
// (raw_plugin.cpp), which makes the same host calls per talk event and sends
// the same line.
enum class Library {
    Plugin,
    RawLimit
};

std::vector<std::string> Callgrind() {
    return {"valgrind", "--tool=callgrind", "--quiet", "--callgrind-out-file=callgrind.out", "--compress-strings=no",
            "--separate-threads=yes", "--collect-atstart=no", "--toggle-collect=norvane::LineFramer::Feed*",
            "--toggle-collect=ts3plugin_onTalkStatusChangeEvent*",
            // The simulator's table entries, where every host call enters it.
            "--toggle-collect=*OnGate<*", "--toggle-collect=*::stub<*"};
}

struct Count {
    long long instructions = -1;
    long long allocations = -1;  // calls of the C library's allocator
};

bool StartsWithAny(const std::string& name, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// A request for memory: operator new, or the C allocator called by anything
// but operator new (which ends in malloc).
bool IsAllocation(const std::string& caller, const std::string& callee) {
    if (StartsWithAny(callee, {"operator new"})) return !StartsWithAny(caller, {"operator new"});
    if (StartsWithAny(callee, {"malloc", "calloc", "realloc", "aligned_alloc", "posix_memalign"})) {
        return !StartsWithAny(caller, {"operator new", "malloc", "calloc", "realloc"});
    }
    return false;
}

// The entry points whose threads a kind of run measures. Another thread that
// ran an entry point (the serving thread of a talk run, which took the
// connect) holds counts that do not grow with the run's events, and under
// load its allocations differ from one run to the next.
std::vector<const char*> EntryPoints(Kind kind) {
    if (kind == Kind::RxVoice || kind == Kind::RxVoiceQueued) return {"ts3plugin_onTalkStatusChangeEvent"};
    return {"LineFramer::Feed", "ProcessRecvCommand"};
}

// Sums what callgrind wrote for the threads that ran the kind's entry points:
// the total of their events ("totals:" or "summary:") and their requests for
// memory ("fn=" the caller, "cfn=" the callee, then "calls=" their count and
// on the next line the position and the instructions they took).
// One file per thread: the toggles flip collection per thread, so a host call
// a thread makes outside the entry points turns collection on for that call,
// and such threads (the event thread, the timer) are left out. A request
// counts only where callgrind collected it (no allocator call takes less
// than an instruction): calls made while collection was off are written too,
// with next to no instructions (the host's copy of a client's identifier in
// its table entry was, once for each talk event while lines queued).
Count Totals(const std::string& dir, Kind kind) {
    const std::vector<const char*> entries = EntryPoints(kind);
    Count count;
    long long instructions = 0, allocations = 0;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("callgrind.out", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string line, caller, callee;
        bool measured = false;
        long long total = 0, requests = 0;
        long long pendingCalls = 0;  // of an allocator, waiting for their cost line
        while (std::getline(in, line)) {
            if (pendingCalls > 0) {
                long long position = 0, cost = 0;
                std::istringstream(line) >> position >> cost;
                if (cost >= pendingCalls) requests += pendingCalls;
                pendingCalls = 0;
            } else if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
                std::istringstream(line.substr(line.find(':') + 1)) >> total;
            } else if (line.rfind("fn=", 0) == 0) {
                caller = line.substr(3);
                for (const char* name : entries) measured = measured || caller.find(name) != std::string::npos;
            } else if (line.rfind("cfn=", 0) == 0) {
                callee = line.substr(4);
            } else if (line.rfind("calls=", 0) == 0 && IsAllocation(caller, callee)) {
                pendingCalls = std::atoll(line.c_str() + 6);
            }
        }
        if (!measured) continue;
        any = true;
        instructions += total;
        allocations += requests;
    }
    if (any) {
        count.instructions = instructions;
        count.allocations = allocations;
    }
    return count;
}

// With NORVANE_BENCH_CALLGRIND_DIR set, callgrind's files of each run are
// copied there (for callgrind_annotate), named by the run.
void KeepFiles(const std::string& dir, Kind kind, int clients, long count, Library library) {
    const char* keep = std::getenv("NORVANE_BENCH_CALLGRIND_DIR");
    if (keep == nullptr || *keep == '\0') return;
    const char* kindName = kind == Kind::Ping            ? "ping"
                           : kind == Kind::GatePing      ? "gate_ping"
                           : kind == Kind::RxVoiceQueued ? "talk_queued"
                                                         : "talk";
    const std::string run = std::string(kindName) + (library == Library::RawLimit ? "-raw" : "") + "-" +
                            std::to_string(clients) + "-" + std::to_string(count);
    std::error_code error;
    std::filesystem::create_directories(keep, error);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("callgrind.out", 0) != 0) continue;
        std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / (run + "." + name),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
}

// The queued run's Commander has a receive buffer of its own size (so the
// system's buffers stay small), and while slow takes kSlowTake bytes every
// kSlowPause.
constexpr int kSlowReceiveBuffer = 64 * 1024;
constexpr std::size_t kSlowTake = 4096;
constexpr Ms kSlowPause{500};

// A Commander's reader: one that takes every line the plug-in sends, so the
// link never backs up, or a slow one until told to drain; it counts the line
// ends it got.
class Reader {
public:
    Reader(int fd, bool slow) : fd_(fd), draining_(!slow), thread_([this] { Run(); }) {}
    ~Reader() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    void Drain() { draining_ = true; }
    // Waits, a bounded time, until lines line ends have come; false if not.
    bool AwaitLines(long lines, Ms bound) {
        const auto end = Clock::now() + bound;
        while (lineEnds_.load() < lines) {
            if (Clock::now() > end || ended_.load()) return false;
            std::this_thread::sleep_for(Ms(20));
        }
        return true;
    }

private:
    void Run() {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const bool draining = draining_.load();
            if (!draining) std::this_thread::sleep_for(kSlowPause);
            const ssize_t n = ::recv(fd_, buffer.data(), draining ? buffer.size() : kSlowTake, 0);
            if (n <= 0) break;
            lineEnds_ += std::count(buffer.data(), buffer.data() + n, '\r');
        }
        ended_ = true;
    }
    int fd_;
    std::atomic<bool> draining_;
    std::atomic<bool> ended_{false};
    std::atomic<long> lineEnds_{0};
    std::thread thread_;
};

Count RunOnce(Kind kind, int channelClients, long count, Library library = Library::Plugin) {
    testkit::SimOptions options;
    options.world = BenchWorld(channelClients - 1);
    options.wrapper = Callgrind();
    if (library == Library::RawLimit) {
        options.world.push_back("world handler 2 4 7");
        options.arguments = {"--plugin", NORVANE_BENCH_RAW_PLUGIN};
    }
    testkit::SimProcess sim(options);
    if (!sim.Start(Ms(120000))) throw std::runtime_error("callgrind simulator: " + sim.Error());
    int fd = -1;
    if (library == Library::RawLimit) {
        fd = ConnectRawLimit(sim, 2, 101);
        if (fd < 0) throw std::runtime_error("callgrind: the raw limit sends nothing");
    } else {
        fd = ConnectCommander(sim.Port(), kind == Kind::RxVoiceQueued ? kSlowReceiveBuffer : 0);
        if (fd < 0) throw std::runtime_error("callgrind: no Commander connection");
        if (kind != Kind::Ping && OpenControlledConnection(sim, fd) != 2) {
            throw std::runtime_error("callgrind: no controlled connection");
        }
    }
    const std::string ping = "PING abc\r";
    char reply[10];
    if (kind == Kind::Ping) {
        for (long i = 0; i < count; ++i) {
            if (!SendFully(fd, ping.data(), ping.size()) || !ReadFully(fd, reply, sizeof reply)) {
                throw std::runtime_error("callgrind: PING lost");
            }
        }
    } else if (kind == Kind::GatePing) {
        // No answer on an established connection; one PING behind them shows
        // they have all run.
        const std::string gatePing = "GW_PQNG scHandler=2\r";
        for (long i = 0; i < count; ++i) {
            if (!SendFully(fd, gatePing.data(), gatePing.size()) ||
                (i % 50 == 49 && (!SendFully(fd, ping.data(), ping.size()) || !ReadFully(fd, reply, sizeof reply)))) {
                throw std::runtime_error("callgrind: GW_PQNG lost");
            }
        }
    } else if (kind == Kind::RxVoiceQueued) {
        Reader reader(fd, true);
        fd = -1;
        const std::size_t from = sim.LineCount();
        sim.Send("event talk_burst 2 1 " + std::to_string(count) + " 101");
        if (!sim.WaitForLine("SIM: talk_burst", Ms(600000), from)) throw std::runtime_error("callgrind: burst lost");
        reader.Drain();
        // Every line whole: the queue was neither dropped nor cut.
        if (!reader.AwaitLines(count, Ms(120000))) throw std::runtime_error("callgrind: queued lines lost");
        if (sim.WaitForLine(testkit::Contains("Controller link closed"), Ms(0), from)) {
            throw std::runtime_error("callgrind: the slow Commander was closed");
        }
    } else {
        Reader sink(fd, false);
        fd = -1;
        const std::size_t from = sim.LineCount();
        sim.Send("event talk_burst 2 1 " + std::to_string(count) + " 101");
        if (!sim.WaitForLine("SIM: talk_burst", Ms(600000), from)) throw std::runtime_error("callgrind: burst lost");
    }
    if (fd >= 0) ::close(fd);
    sim.CloseInput();
    if (!sim.WaitExit(Ms(120000))) throw std::runtime_error("callgrind: simulator did not end");
    KeepFiles(sim.Dir(), kind, channelClients, count, library);
    return Totals(sim.Dir(), kind);
}

struct PerEvent {
    long long instructions = -1;
    double allocations = -1;
};

// The difference of two runs with different counts, so start-up, shutdown
// and the connect drop out. Counts are multiples of 4, the burst's period.
PerEvent Measure(Kind kind, int channelClients, long few, long many, Library library = Library::Plugin) {
    const Count a = RunOnce(kind, channelClients, few, library);
    const Count b = RunOnce(kind, channelClients, many, library);
    PerEvent per;
    if (a.instructions < 0 || b.instructions < a.instructions) return per;
    per.instructions = (b.instructions - a.instructions) / (many - few);
    per.allocations = static_cast<double>(b.allocations - a.allocations) / static_cast<double>(many - few);
    return per;
}

std::string Counted(long long value) { return value >= 0 ? std::to_string(value) : "not counted"; }
}  // namespace

std::vector<Figure> MeasureInstructions() {
    const std::string how =
        "callgrind, collecting only inside the framer (which runs the dispatch and the answer) and the talk callback "
        "and not inside the "
        "host's table entries, on the threads that ran them: the plug-in's own instructions with the C and C++ "
        "libraries it calls; the difference of two runs with different counts, one run after the other";
    std::vector<Figure> figures;
    const PerEvent ping = Measure(Kind::Ping, 100, 200, 1200);
    figures.push_back({"Instructions per PING", Counted(ping.instructions), "", "", "<= 1000",
                       ping.instructions >= 0 && ping.instructions <= 1000, how});
    figures.push_back({"Allocations per PING", ping.allocations >= 0 ? Fixed(ping.allocations, 2) : "not counted", "",
                       "", "0", ping.allocations >= 0 && ping.allocations < 0.005,
                       "calls of operator new, malloc, calloc and realloc in the framer, the dispatch and the answer"});
    const PerEvent gatePing = Measure(Kind::GatePing, 100, 200, 1200);
    figures.push_back(
        {"Instructions per GW_PQNG", Counted(gatePing.instructions), "", "", "", gatePing.instructions >= 0, ""});

    // The talk event's work grows with the own channel: one talking flag per client.
    const struct {
        int clients;
        long few, many;
    } sizes[] = {{10, 200, 1200}, {100, 200, 1200}, {1000, 40, 240}, {5000, 20, 120}};
    std::vector<PerEvent> scaling;
    for (const auto& size : sizes) scaling.push_back(Measure(Kind::RxVoice, size.clients, size.few, size.many));
    const PerEvent rawTen = Measure(Kind::RxVoice, 10, 200, 1200, Library::RawLimit);
    const PerEvent rawHundred = Measure(Kind::RxVoice, 100, 200, 1200, Library::RawLimit);
    const auto slope = [](const PerEvent& a, const PerEvent& b, int clientsA, int clientsB) {
        return static_cast<double>(b.instructions - a.instructions) / static_cast<double>(clientsB - clientsA);
    };
    const PerEvent& ten = scaling[0];
    const bool tenCounted = ten.instructions >= 0 && rawTen.instructions > 0;
    const double tenRatio =
        tenCounted ? static_cast<double>(ten.instructions) / static_cast<double>(rawTen.instructions) : 0;
    figures.push_back({"Instructions per talk event, 10 clients, against the raw limit", Counted(ten.instructions),
                       Counted(rawTen.instructions), tenCounted ? Fixed(tenRatio, 2) : "", "ratio <= 1.5",
                       tenCounted && tenRatio <= 1.5,
                       "limit: the fan-out's raw library (same host calls, the same line, escaping by a table, the "
                       "link's batching), counted as the plug-in is; 28-byte unique identifiers"});
    const bool slopes = scaling[3].instructions >= 0 && ten.instructions >= 0 && rawHundred.instructions >= 0 &&
                        rawTen.instructions >= 0;
    const double pluginSlope = slopes ? slope(ten, scaling[3], sizes[0].clients, sizes[3].clients) : 0;
    const double rawSlope = slopes ? slope(rawTen, rawHundred, 10, 100) : 0;
    // The goal is the slope before the cost of a line came down, 20.0 as shown (one decimal).
    figures.push_back({"Instructions per further client in the channel", slopes ? Fixed(pluginSlope, 3) : "not counted",
                       slopes ? Fixed(rawSlope, 3) : "not counted", "", "<= 20.0", slopes && pluginSlope < 20.05,
                       "the plug-in from 10 to 5000 clients, the raw limit from 10 to 100; the goal: no steeper than "
                       "before (20.0)"});
    const PerEvent& hundred = scaling[1];
    figures.push_back({"Instructions per RXVOICE, 100-client channel", Counted(hundred.instructions), "", "", "",
                       hundred.instructions >= 0, ""});
    figures.push_back({"Allocations per RXVOICE line, 100-client channel",
                       hundred.allocations >= 0 ? Fixed(hundred.allocations, 2) : "not counted",
                       rawHundred.allocations >= 0 ? Fixed(rawHundred.allocations, 2) : "not counted", "", "0",
                       hundred.allocations >= 0 && hundred.allocations < 0.005,
                       "calls of operator new, malloc, calloc and realloc made by the plug-in (and the C++ "
                       "library for it) in the talk callback, per event; callgrind, a reader that keeps up, so the "
                       "lines go straight out"});
    // Lines queue once the socket buffers are full: at most the system's
    // largest send buffer and the Commander's receive buffer (which the
    // system doubles). Both runs pass that, so every event of their
    // difference is queued. The longer burst ends well within the stall
    // bound of the first line queued: the system does not report room for
    // what the slow Commander takes, so output it has not taken for that
    // long ends the connection (under callgrind 100000 events outlasted it).
    constexpr long kQueuedFew = 50000, kQueuedMany = 80000;
    constexpr long kShortestLine = 100;  // the RXVOICE line is some 110 bytes
    long sendBufferMax = -1;
    {
        std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
        long least = 0, initial = 0;
        wmem >> least >> initial >> sendBufferMax;
    }
    const bool passesBuffers =
        sendBufferMax > 0 && sendBufferMax + 2L * kSlowReceiveBuffer < kQueuedFew * kShortestLine;
    const PerEvent queued = passesBuffers ? Measure(Kind::RxVoiceQueued, 10, kQueuedFew, kQueuedMany) : PerEvent{};
    figures.push_back({"Allocations per queued RXVOICE line, 10-client channel",
                       queued.allocations >= 0 ? Fixed(queued.allocations, 3)
                       : passesBuffers         ? "not counted"
                                               : "not counted: socket buffers too large",
                       "", "", "<= 1", queued.allocations >= 0 && queued.allocations <= 1.0,
                       "calls of operator new, malloc, calloc and realloc in the talk callback, per event; callgrind, "
                       "a Commander with a " +
                           std::to_string(kSlowReceiveBuffer / 1024) + " KiB receive buffer that takes " +
                           std::to_string(kSlowTake) + " bytes every " + std::to_string(kSlowPause.count()) +
                           " ms during the burst and then all of it, every line "
                           "checked come; the difference of a burst of " +
                           std::to_string(kQueuedFew) + " and one of " + std::to_string(kQueuedMany) +
                           " events, both more than the socket buffers hold (the "
                           "system's largest send buffer, " +
                           std::to_string(sendBufferMax) +
                           " bytes, and the receive "
                           "buffer), so every event of the difference queued its line"});
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string note;
        if (i + 1 == std::size(sizes) && scaling[0].instructions >= 0 && scaling[i].instructions >= 0) {
            const double perClient = static_cast<double>(scaling[i].instructions - scaling[0].instructions) /
                                     static_cast<double>(sizes[i].clients - sizes[0].clients);
            note = "linear in the channel, as the host calls it must make: about " +
                   Fixed(static_cast<double>(scaling[0].instructions) - perClient * sizes[0].clients, 0) + " plus " +
                   Fixed(perClient, 1) + " per client";
        }
        figures.push_back(
            {"Instructions per talk event, " + std::to_string(sizes[i].clients) + " clients in the channel",
             Counted(scaling[i].instructions), "", "", "", scaling[i].instructions >= 0, note});
    }
    return figures;
}

}  // namespace norvane::bench
