// What a user sees of the link's state: the line at start that says what runs
// and where it listens, a port that cannot be opened (named with the system's
// reason, tried again until it frees or the plug-in stops) and the info panel.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "e2e_fixture.h"
#include "testkit/ports.h"

namespace norvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Ms kRetryInterval{2000};
const std::string kBindChat = "CHAT: *BIND* Gateway-Socket failed!!!";
const std::string kRetrying = "; trying again every 2 s";
const std::string kStartupLog = "LOG: 2 Norvane[LINK] 100 ";
const std::string kListeningLog = "LOG: 4 Norvane[LINK] 100 ";

// The start of the line that says what runs.
std::string Runs() {
    return "Norvane [LINK] 3.1.21 (plug-in API " + std::to_string(testkit::SimPluginApi()) + ", " +
           std::to_string(testkit::SimPluginBits()) + "-bit)";
}

std::string InfoPanel(const std::string& linkLine) {
    return "SIM: info \"Norvane [LINK]\" \"Version: [b][color=#008000]\\\"3.1.21\\\" - " +
           std::to_string(testkit::SimPluginBits()) + "Bit[/color][/b]\\n" + linkLine + "\"";
}

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A loopback socket that listens on a port the kernel picks, as another
// program holding the link's port would.
class PortHolder {
public:
    PortHolder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            Free();
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~PortHolder() { Free(); }
    int Port() const { return port_; }
    void Free() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class ListenRetryTest : public E2eTest {
protected:
    // Starts the simulator on a port another socket holds, and waits for the
    // notice; returns it (without "CHAT: "), empty on failure.
    std::string StartOnHeldPort(PortHolder& holder, std::vector<std::string> arguments = {}) {
        SimOptions options;
        options.fixedPort = holder.Port();
        options.waitForListener = false;
        options.arguments = std::move(arguments);
        StartSim(options);
        if (HasFatalFailure()) return "";
        const std::string head = "CHAT: " + Runs() + ": not listening on 127.0.0.1:" + std::to_string(holder.Port()) +
                                 ": the port is in use by another program (";
        const auto notice = Sim().WaitForLine(StartsWith(head), kAnswer);
        if (!notice) {
            ADD_FAILURE() << "no notice beginning " << head;
            return "";
        }
        return notice->substr(6);
    }

    std::string Info() {
        const std::size_t from = Sim().LineCount();
        EXPECT_TRUE(Sim().Send("info 1 0 0"));
        return Sim().WaitForLine(StartsWith("SIM: info "), kAnswer, from).value_or("no info line");
    }
};

TEST_F(ListenRetryTest, AtStartOneLogLineSaysWhatRunsAndWhereItListens) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string line = kListeningLog + Runs() + ": listening on 127.0.0.1:" + std::to_string(Sim().Port());
    EXPECT_TRUE(Sim().WaitForLine(Equals(line), kAnswer).has_value()) << line;
    ASSERT_TRUE(Sim().Sync());
    for (const std::string& seen : Sim().Lines()) {
        EXPECT_EQ(seen.find("not listening"), std::string::npos) << seen;
        EXPECT_NE(seen.rfind("CHAT: *", 0), 0u) << "no set-up message in the chat tab: " << seen;
    }
    EXPECT_EQ(CountLines(Sim().Lines(), line), 1u);
}

// Each way the port was seen to fail: the set-up message kept as it was, then
// the port and the system's reason in the chat tab and, the same words, the
// log's start line.
TEST_F(ListenRetryTest, APortThatCannotBeOpenedIsNamedWithTheSystemsReason) {
    struct Case {
        const char* name;
        std::string portText;    // in the settings file
        int port;                // what it means
        std::string reason;      // up to the system's text
        std::string systemText;  // the Linux library's; a Windows one gives its error code and text
    };
    PortHolder holder;
    ASSERT_NE(holder.Port(), 0);
    const bool windows = SimulatorOnWindows();
    std::vector<Case> cases = {
        {"held by another program's socket", "{port}", holder.Port(), "the port is in use by another program (",
         windows ? "" : "Address already in use"},
        // protocol.md's own example of a port with zeros in front.
        {"below 1024 for a user without the privilege", " 0080", 80,
         windows ? "the system denies this port (held by another program, or reserved) ("
                 : "ports below 1024 need privileges (",
         windows ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.portText = c.portText;
        options.fixedPort = c.port;
        options.waitForListener = false;
        if (c.port == 80) {
            // Port 80 free for anyone with the privilege, and the simulator without it.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(80);
            const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (!bound && ::geteuid() == 0) GTEST_SKIP() << "port 80 is taken on this machine";
            if (windows && ::geteuid() == 0) {
                // Wine's server, which binds for the library, keeps root's privilege.
                std::cout << "[ SKIPPED  ] " << c.name << ": the simulator under wine runs as root\n";
                continue;
            }
            if (::geteuid() == 0) {
                options.wrapper = {"setpriv", "--bounding-set=-net_bind_service", "--inh-caps=-net_bind_service"};
            }
        }
        ASSERT_NO_FATAL_FAILURE(StartSim(options));
        const std::string head = Runs() + ": not listening on 127.0.0.1:" + std::to_string(c.port) + ": " + c.reason;
        const auto notice = Sim().WaitForLine(StartsWith("CHAT: " + head), kAnswer);
        ASSERT_TRUE(notice.has_value()) << head;
        const std::string text = notice->substr(6);
        if (!c.systemText.empty()) {
            EXPECT_EQ(text, head + c.systemText + ")" + kRetrying);
        } else {
            EXPECT_EQ(text.substr(head.size(), 6), "error ") << text;
            ASSERT_GT(text.size(), head.size() + kRetrying.size());
            EXPECT_EQ(text.substr(text.size() - kRetrying.size() - 1), ")" + kRetrying) << text;
        }
        ASSERT_TRUE(Sim().WaitForLine(Equals(kStartupLog + text), kAnswer).has_value());
        const std::vector<std::string> lines = Sim().Lines();
        const auto bind = std::find(lines.begin(), lines.end(), kBindChat);
        const auto chat = std::find(lines.begin(), lines.end(), *notice);
        EXPECT_LT(bind, chat) << "the set-up message comes first, unchanged";
        EXPECT_EQ(Info(), InfoPanel("Link: " + text.substr(text.find("not listening on "))));
        EXPECT_EQ(ShutDown(), 0);
    }
}

TEST_F(ListenRetryTest, APortFreedLaterIsListenedOnWithinTheRetryIntervalAndGreetsACommander) {
    PortHolder holder;
    ASSERT_NE(holder.Port(), 0);
    const std::string port = std::to_string(holder.Port());
    const std::string notice = StartOnHeldPort(holder);
    ASSERT_FALSE(notice.empty());
    // A retry or two fail without a word.
    std::this_thread::sleep_for(kRetryInterval + Ms(500));
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountLines(Sim().Lines(), kBindChat), 1u);
    EXPECT_EQ(CountLines(Sim().Lines(), "CHAT: " + notice), 1u);
    EXPECT_FALSE(testkit::ListensOnLoopback(Sim().Pid(), holder.Port()));

    const std::size_t from = Sim().LineCount();
    holder.Free();
    const auto freed = Clock::now();
    const auto bound = freed + testkit::Scaled(kRetryInterval + Ms(500));
    while (!testkit::ListensOnLoopback(Sim().Pid(), holder.Port()) && Clock::now() < bound) {
        std::this_thread::sleep_for(Ms(10));
    }
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - freed);
    ASSERT_TRUE(testkit::ListensOnLoopback(Sim().Pid(), holder.Port()))
        << "not listening " << took.count() << " ms after";
    const std::string now = Runs() + ": listening on 127.0.0.1:" + port + " now";
    EXPECT_TRUE(Sim().WaitForLine(Equals("CHAT: " + now), kAnswer, from).has_value()) << now;
    EXPECT_TRUE(Sim().WaitForLine(Equals(kListeningLog + now), kAnswer, from).has_value());
    EXPECT_EQ(Info(), InfoPanel("Link: listening on 127.0.0.1:" + port + ", no Commander connected"));

    {
        auto commander = CommanderClient::Connect(holder.Port(), kAnswer);
        ASSERT_TRUE(commander);
        EXPECT_EQ(commander->ReadExactly(kGreeting.size(), kAnswer).value_or("none"), kGreeting);
        ExpectAnswer(*commander, "PING after-retry\r", "PONG after-retry\r\r");
        EXPECT_EQ(Info(), InfoPanel("Link: listening on 127.0.0.1:" + port + ", a Commander is connected"));
    }
    // The Commander left: the panel says so once the link has seen it.
    std::string info;
    const auto until = Clock::now() + testkit::Scaled(kAnswer);
    do {
        info = Info();
    } while (info.find("no Commander") == std::string::npos && Clock::now() < until);
    EXPECT_EQ(info, InfoPanel("Link: listening on 127.0.0.1:" + port + ", no Commander connected"));
    ASSERT_TRUE(Sim().Sync());
    EXPECT_EQ(CountLines(Sim().Lines(), "CHAT: " + now), 1u);
}

// The listener's thread, found by its pause: a wait on its wake-up alone
// (one descriptor) for the retry interval. 0 when there is none.
pid_t RetryingThread(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream syscall(tasks + "/" + entry->d_name + "/syscall");
        std::string number, fds, count, timeout;
        if (syscall >> number >> fds >> count >> timeout && number == "7" && count == "0x1" && timeout == "0x7d0") {
            found = static_cast<pid_t>(std::stol(entry->d_name));
        }
    }
    ::closedir(dir);
    return found;
}

bool ThreadExists(pid_t pid, pid_t tid) {
    return ::access(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

long TimingNs(SimProcess& sim, const std::string& name) {
    const auto line = sim.WaitForLine(StartsWith("SIM: timing " + name + " "), kAnswer);
    return line ? std::stol(line->substr(line->rfind(' ') + 1)) : -1;
}

TEST_F(ListenRetryTest, ShutdownWhileRetryingEndsTheListenerAtOnceAndReturnsInItsBound) {
    wholeShutdown_ = true;  // the shutdown's five seconds are part of what it checks
    PortHolder holder;
    ASSERT_NE(holder.Port(), 0);
    ASSERT_FALSE(StartOnHeldPort(holder, {"--timing"}).empty());
    // The simulator's and this program's steady clocks are the same clock on Linux.
    const bool sameClock = !SimulatorOnWindows() && std::getenv("NORVANE_SIM_WRAPPER") == nullptr;
    pid_t listener = 0;
    for (int i = 0; sameClock && listener == 0 && i < 100; ++i) {
        listener = RetryingThread(Sim().Pid());
        if (listener == 0) std::this_thread::sleep_for(Ms(5));
    }
    if (sameClock) {
        ASSERT_NE(listener, 0) << "no thread pauses for the retry interval";
    }
    const std::size_t from = Sim().LineCount();
    Sim().CloseInput();
    ASSERT_TRUE(Sim().WaitForLine(Equals("SIM: shutdown"), kShutdown, from).has_value());
    if (listener != 0) {
        // Its pause began after init; unwoken it would last past init + 2 s.
        const long initNs = TimingNs(Sim(), "init_called_ns");
        const long shutdownNs = TimingNs(Sim(), "shutdown_called_ns");
        ASSERT_GT(initNs, 0);
        const auto pauseEnd = Clock::time_point(std::chrono::nanoseconds(initNs)) + kRetryInterval;
        if (Clock::time_point(std::chrono::nanoseconds(shutdownNs)) > pauseEnd - Ms(800)) {
            GTEST_SKIP() << "shutdown came too late to tell a woken pause from one that ran out";
        }
        while (ThreadExists(Sim().Pid(), listener) && Clock::now() < pauseEnd) std::this_thread::sleep_for(Ms(2));
        EXPECT_FALSE(ThreadExists(Sim().Pid(), listener)) << "the listener waited out its pause";
    }
    const auto status = Sim().WaitExit(kShutdown);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const auto took = Sim().WaitForLine(StartsWith("SIM: timing shutdown_took_us "), Ms(0));
    ASSERT_TRUE(took.has_value());
    const long us = std::stol(took->substr(took->rfind(' ') + 1));
    EXPECT_GE(us, 5000000) << "the shutdown's five seconds";
    EXPECT_LT(us, 5000000 + testkit::Scaled(Ms(500)).count() * 1000) << "and not the threads' join bound on top";
    for (const std::string& line : Sim().Lines()) {
        EXPECT_EQ(line.find("did not end"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace norvane::e2e
