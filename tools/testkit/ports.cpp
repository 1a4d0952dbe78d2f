#include "testkit/ports.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
        if (local == wanted && state == "0A") inodes.insert(inode);
    }
    return inodes;
}

// Whether process pid holds one of the sockets.
bool HoldsSocket(const std::string& pid, const std::set<std::string>& inodes) {
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fdDir.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        char target[128];
        const std::string link = fdDir + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const std::string text = target;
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
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("wineserver", 0) == 0) pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
}
}  // namespace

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
