// Instructions the plug-in runs per command, counted by valgrind's callgrind.
// Collection is on only inside the framer's Feed, ProcessRecvCommand and the
// talk event callback, and off again inside the host's table entries, so the
// count is the plug-in's own (with the C and C++ libraries it calls). Each
// figure is the difference of two runs with different counts, so start-up,
// shutdown and the connect drop out.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace norvane::bench {
namespace {

constexpr int kChannelOthers = 99;  // a 100-client own channel
constexpr long kFew = 200;
constexpr long kMany = 1200;

enum class Kind { Ping, GatePing, RxVoice };

std::vector<std::string> Callgrind() {
    return {"valgrind",
            "--tool=callgrind",
            "--quiet",
            "--callgrind-out-file=callgrind.out",
            "--collect-atstart=no",
            "--toggle-collect=norvane::LineFramer::Feed*",
            "--toggle-collect=ProcessRecvCommand*",
            "--toggle-collect=ts3plugin_onTalkStatusChangeEvent*",
            // The simulator's table entries, where every host call enters it.
            "--toggle-collect=*OnGate<*",
            "--toggle-collect=*::stub<*"};
}

// Reads the total of the events that callgrind wrote ("totals:" or "summary:").
long long Total(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    long long total = -1;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
            std::istringstream(line.substr(line.find(':') + 1)) >> total;
        }
    }
    return total;
}

// A reader that takes every line the plug-in sends, so the link never backs up.
class Sink {
public:
    explicit Sink(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Sink() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

private:
    void Run() {
        char buffer[65536];
        while (::recv(fd_, buffer, sizeof buffer, 0) > 0) {
        }
    }
    int fd_;
    std::thread thread_;
};

long long RunOnce(Kind kind, long count) {
    testkit::SimOptions options;
    options.world = BenchWorld(kChannelOthers);
    options.wrapper = Callgrind();
    testkit::SimProcess sim(options);
    if (!sim.Start(Ms(60000))) throw std::runtime_error("callgrind simulator: " + sim.Error());
    int fd = ConnectCommander(sim.Port());
    if (fd < 0) throw std::runtime_error("callgrind: no Commander connection");
    if (kind != Kind::Ping && OpenControlledConnection(sim, fd) != 2) {
        throw std::runtime_error("callgrind: no controlled connection");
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
    } else {
        Sink sink(fd);
        fd = -1;
        const std::size_t from = sim.LineCount();
        sim.Send("event talk_burst 2 1 " + std::to_string(count) + " 101");
        if (!sim.WaitForLine("SIM: talk_burst", Ms(300000), from)) throw std::runtime_error("callgrind: burst lost");
    }
    if (fd >= 0) ::close(fd);
    sim.CloseInput();
    if (!sim.WaitExit(Ms(120000))) throw std::runtime_error("callgrind: simulator did not end");
    return Total(sim.Dir() + "/callgrind.out");
}
}  // namespace

std::vector<Figure> MeasureInstructions() {
    struct Job {
        const char* name;
        Kind kind;
    };
    const Job jobs[] = {{"Instructions per PING", Kind::Ping},
                        {"Instructions per GW_PQNG", Kind::GatePing},
                        {"Instructions per RXVOICE, 100-client channel", Kind::RxVoice}};
    std::vector<std::future<long long>> few, many;
    for (const Job& job : jobs) {
        few.push_back(std::async(std::launch::async, RunOnce, job.kind, kFew));
        many.push_back(std::async(std::launch::async, RunOnce, job.kind, kMany));
    }
    std::vector<Figure> figures;
    for (std::size_t i = 0; i < std::size(jobs); ++i) {
        const long long a = few[i].get(), b = many[i].get();
        const bool counted = a >= 0 && b >= a;
        figures.push_back({jobs[i].name,
                           counted ? std::to_string((b - a) / (kMany - kFew)) : "not counted",
                           "", "", "", counted});
    }
    return figures;
}

}  // namespace norvane::bench
