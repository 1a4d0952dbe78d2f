#include "testkit/ports.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace norvane::testkit {

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose an unused port at bind; getsockname then reads the choice
    // back into address.
    address.sin_port = 0;
    int port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

namespace {
constexpr int kReservationTries = 64;

// Kept apart from -1 because callers retry on -1, while on this value they go on with an unlocked
// port.
constexpr int kNoLockFile = -2;

// Locks byte `port` of the machine's reservation file through a descriptor of
// its own; open file description locks conflict even within one process and
// go with the descriptor's close. -1: another holds it; kNoLockFile: no file
// can be had, so nothing can be reserved.
// Ports are a network namespace's own: a run in a namespace of its own (as the
// test script makes for each flavour) reserves them in a file of its own.
std::string NetworkNamespace() {
    char target[64];
    const ssize_t n = ::readlink("/proc/self/ns/net", target, sizeof target - 1);
    if (n <= 0) return "";
    const std::string text(target, static_cast<std::size_t>(n));
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return "";
    return "-net" + text.substr(open + 1, close - open - 1);
}

int LockPortByte(int port) {
    std::error_code ignored;
    const auto dir = std::filesystem::temp_directory_path(ignored);
    static const std::string space = NetworkNamespace();
    const std::string shared = (dir / ("norvane-testkit-ports" + space + ".lock")).string();
    int fd = ::open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);  // whoever made it lets every user of the machine lock in it (past the umask)
    } else {
        // Made by another user without that: a file of this user's own.
        const std::string own =
            (dir / ("norvane-testkit-ports" + space + "-" + std::to_string(::getuid()) + ".lock")).string();
        fd = ::open(own.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) return kNoLockFile;
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = port;
    byte.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &byte) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Inodes of sockets listening on 127.0.0.1:port, from the kernel's table.
std::set<std::string> ListeningInodes(int port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // State 0A is LISTEN; connections that use the same local port have other states.
        if (local == wanted && state == "0A") inodes.insert(inode);
    }
    return inodes;
}

// Whether process pid holds one of the sockets.
bool HoldsSocket(const std::string& pid, const std::set<std::string>& inodes) {
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fdDir.c_str());
    // The directory cannot be opened when the process is gone or belongs to another user; that
    // counts as not holding.
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        char target[128];
        const std::string link = fdDir + "/" + entry->d_name;
        // readlink adds no terminator, so one byte is kept back for it.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const std::string text = target;
        // For "socket:[12345]", 14 characters long, substr(8, 5) leaves "12345".
        if (text.rfind("socket:[", 0) == 0 && inodes.count(text.substr(8, text.size() - 9)) > 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Processes named like wine's server, which holds the sockets of the Windows
// programs it runs.
std::vector<std::string> WineServers() {
    std::vector<std::string> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        // Entries of /proc that are all digits are processes; the rest are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("wineserver", 0) == 0) pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
}
}  // namespace

PortReservation PortReservation::Take() {
    for (int i = 0; i < kReservationTries; ++i) {
        const int port = FreeLoopbackPort();
        // Each round asks for a new port, since one that is free to bind may still be reserved by
        // a simulator that has not bound it yet.
        if (port == 0) continue;
        const int fd = LockPortByte(port);
        if (fd >= 0 || fd == kNoLockFile) return PortReservation(port, fd);
    }
    return PortReservation();
}

// The lock is tried before the clock is read, so even a wait of zero makes one attempt. Later
// attempts come about 20 ms apart.
PortReservation PortReservation::Hold(int port, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = LockPortByte(port);
        if (fd >= 0 || fd == kNoLockFile) return PortReservation(port, fd);
        if (std::chrono::steady_clock::now() >= deadline) return PortReservation();
        ::usleep(20000);
    }
}

// The source is left with port 0 and descriptor -1, so one object alone closes the descriptor and
// thereby drops the lock.
PortReservation::PortReservation(PortReservation&& other) noexcept : port_(other.port_), fd_(other.fd_) {
    other.port_ = 0;
    other.fd_ = -1;
}

PortReservation& PortReservation::operator=(PortReservation&& other) noexcept {
    if (this != &other) {
        // The lock held so far is released before the other one is taken over.
        if (fd_ >= 0) ::close(fd_);
        port_ = other.port_;
        fd_ = other.fd_;
        other.port_ = 0;
        other.fd_ = -1;
    }
    return *this;
}

PortReservation::~PortReservation() {
    if (fd_ >= 0) ::close(fd_);
}

// Under wine a true result says that some wineserver holds the listener, not which Windows program
// asked for it. An empty inode set returns early and spares the walk through /proc.
bool ListensOnLoopback(pid_t pid, int port) {
    const std::set<std::string> inodes = ListeningInodes(port);
    if (inodes.empty()) return false;
    if (HoldsSocket(std::to_string(pid), inodes)) return true;
    for (const std::string& server : WineServers()) {
        if (HoldsSocket(server, inodes)) return true;
    }
    return false;
}

std::vector<std::string> NonLoopbackIpv4Addresses() {
    std::vector<std::string> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        // Interfaces without an address are listed with a null ifa_addr.
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) result.push_back(text);
    }
    ::freeifaddrs(list);
    return result;
}

}  // namespace norvane::testkit
