// Another operating-system user's connections, made from a child process
// that drops to an unprivileged user: for the tests of the same-user guard,
// which run as root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace norvane::e2e {

constexpr unsigned kOtherUid = 65534;
constexpr unsigned kOtherGid = 65534;

std::size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// What a stranger's child process does: connections in bursts, each closed
// plainly or reset (SO_LINGER 0), optionally after sending a command; for a
// number of tries or for a time.
struct StrangerPlan {
    int burst = 1;
    bool reset = true;
    const char* command = nullptr;
    long tries = 0;  // with 0: for durationMs
    long durationMs = 0;
    long perSecond = 0;  // connections a second at most; 0: as fast as they go
};

class Stranger {
public:
    Stranger(int port, const StrangerPlan& plan);
    ~Stranger();
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    // Waits for the child's end: the connections it made, -1 when it failed.
    long Made();

private:
    pid_t pid_ = -1;
    int report_ = -1;
};

// Refusal lines and the connections they stand for: the first line of a kind
// stands for one, a later one for one and "N more like it".
long ConnectionsInRefusalLines(const std::vector<std::string>& lines);

}  // namespace norvane::e2e
