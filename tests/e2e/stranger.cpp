#include "stranger.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <regex>

namespace norvane::e2e {

std::size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}


namespace {
long ElapsedMs(const timespec& since) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// In the child, between fork and _exit: system calls only. Writes the count
// of connections that were made to report.
[[noreturn]] void StrangerInChild(int port, const StrangerPlan& plan, int report) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(10);
    sockaddr_in listener{};
    listener.sin_family = AF_INET;
    listener.sin_port = htons(static_cast<uint16_t>(port));
    listener.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const linger resetOnClose{1, 0};
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    long made = 0;
    for (long tried = 0; plan.tries > 0 ? tried < plan.tries : ElapsedMs(start) < plan.durationMs;) {
        int fds[64];
        int open = 0;
        for (; open < plan.burst && open < 64 && (plan.tries == 0 || tried < plan.tries); ++tried) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&listener), sizeof listener) != 0) {
                ::close(fd);
                continue;
            }
            fds[open++] = fd;
        }
        for (int i = 0; i < open; ++i) {
            if (plan.command != nullptr) ::send(fds[i], plan.command, std::strlen(plan.command), MSG_NOSIGNAL);
            if (plan.reset) ::setsockopt(fds[i], SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
            ::close(fds[i]);
        }
        made += open;
        if (plan.perSecond > 0) {
            // Paced: the next burst once the connections made so far are due.
            const long dueMs = made * 1000 / plan.perSecond;
            const long aheadMs = dueMs - ElapsedMs(start);
            if (aheadMs > 0) {
                const timespec pause{aheadMs / 1000, (aheadMs % 1000) * 1000000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    ::_exit(::write(report, &made, sizeof made) == sizeof made ? 0 : 13);
}

}  // namespace

Stranger::Stranger(int port, const StrangerPlan& plan) {
    int channel[2];
    if (::pipe(channel) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) StrangerInChild(port, plan, channel[1]);
    ::close(channel[1]);
    report_ = channel[0];
}

Stranger::~Stranger() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Made();
    }
    if (report_ >= 0) ::close(report_);
}

long Stranger::Made() {
    if (pid_ <= 0) return -1;
    long made = -1;
    if (::read(report_, &made, sizeof made) != sizeof made) made = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? made : -1;
}

// Refusal lines and the connections they stand for: the first line of a kind
// stands for one, a later one for one and "N more like it".
long ConnectionsInRefusalLines(const std::vector<std::string>& lines) {
    static const std::regex more(R"(\(and (\d+) more like it since the last such line\)$)");
    long count = 0;
    for (const std::string& line : lines) {
        if (line.rfind("LOG: 2 Norvane[LINK] 300 Controller link refused", 0) != 0) continue;
        std::smatch match;
        count += 1 + (std::regex_search(line, match, more) ? std::stol(match[1]) : 0);
    }
    return count;
}

}  // namespace norvane::e2e
