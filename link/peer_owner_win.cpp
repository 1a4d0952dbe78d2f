// The Windows side of the peer-owner lookup: the system's TCP table with
// owning processes names the process holding the peer's socket; that
// process's token names its user, compared with this process's token.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>

#include <cstring>
#include <vector>

#include "link/peer_owner.h"

namespace norvane::net {
namespace {
// The table may grow between asking for its size and reading it.
constexpr int kTableAttempts = 4;
constexpr DWORD kNoProcess = 0;

PeerOwner Unknown(std::string why) { return {PeerUser::Unknown, std::move(why)}; }
PeerOwner Gone(std::string how) { return {PeerUser::Closed, std::move(how)}; }

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool ReadTable(ULONG family, std::vector<unsigned char>& buffer) {
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < kTableAttempts && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size > buffer.size() ? size : buffer.size() + 4096);
        size = static_cast<DWORD>(buffer.size());
        result = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    return result == NO_ERROR;
}

// The rows of a table read into buffer, never beyond it.
template <typename Table, typename Row>
std::size_t RowCount(const std::vector<unsigned char>& buffer) {
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    const std::size_t room = (buffer.size() - offsetof(Table, table)) / sizeof(Row);
    return table->dwNumEntries < room ? table->dwNumEntries : room;
}

bool SamePort(DWORD rowPort, u_short port) { return static_cast<u_short>(rowPort & 0xFFFF) == port; }

// IPv4 as a dual-stack IPv6 socket sees it (::ffff:a.b.c.d).
bool IsMapped(const UCHAR* address, const in_addr& v4) {
    static const UCHAR kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address, kPrefix, sizeof kPrefix) == 0 && std::memcmp(address + 12, &v4, 4) == 0;
}

enum class Lookup {
    Found,
    NoRow,
    Failed
};

// The process whose socket has the peer's end as its local end and ours as
// its remote end: in the IPv4 table, or in the IPv6 one for a dual-stack socket.
Lookup OwningProcess(const sockaddr_in& peer, const sockaddr_in& ours, DWORD* pid, DWORD* state) {
    std::vector<unsigned char> buffer;
    if (!ReadTable(AF_INET, buffer)) return Lookup::Failed;
    const auto* v4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (std::size_t i = 0, n = RowCount<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(buffer); i < n; ++i) {
        const MIB_TCPROW_OWNER_PID& row = v4->table[i];
        if (row.dwLocalAddr == peer.sin_addr.s_addr && SamePort(row.dwLocalPort, peer.sin_port) &&
            row.dwRemoteAddr == ours.sin_addr.s_addr && SamePort(row.dwRemotePort, ours.sin_port)) {
            *pid = row.dwOwningPid;
            *state = row.dwState;
            return Lookup::Found;
        }
    }
    if (!ReadTable(AF_INET6, buffer)) return Lookup::NoRow;  // a system without IPv6 has no such row
    const auto* v6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (std::size_t i = 0, n = RowCount<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(buffer); i < n; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = v6->table[i];
        if (IsMapped(row.ucLocalAddr, peer.sin_addr) && SamePort(row.dwLocalPort, peer.sin_port) &&
            IsMapped(row.ucRemoteAddr, ours.sin_addr) && SamePort(row.dwRemotePort, ours.sin_port)) {
            *pid = row.dwOwningPid;
            *state = row.dwState;
            return Lookup::Found;
        }
    }
    return Lookup::NoRow;
}

// Reads the TOKEN_USER of a process's token into user; ERROR_SUCCESS or the
// system's error.
DWORD ReadTokenUser(HANDLE process, std::vector<unsigned char>& user) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return ::GetLastError();
    const OwnedHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    if (size == 0) return ::GetLastError();
    user.resize(size);
    if (!::GetTokenInformation(token, ::TokenUser, user.data(), size, &size)) return ::GetLastError();
    return ERROR_SUCCESS;
}

PSID SidOf(std::vector<unsigned char>& tokenUser) { return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid; }

// "S-1-5-21-... (DOMAIN\name)", the account name where the system has one.
std::string UserText(PSID sid) {
    std::string text = "SID ";
    char* sidText = nullptr;
    if (::ConvertSidToStringSidA(sid, &sidText)) {
        text += sidText;
        ::LocalFree(sidText);
    } else {
        text += "(unreadable)";
    }
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (::LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        text += std::string(" (") + domain + "\\" + name + ")";
    }
    return text;
}

std::string ProcessText(DWORD pid) { return "process " + std::to_string(pid); }

// Under wine every process carries the same made-up user, the TCP table
// names no process for a socket outside wine, and reading its owners scans
// every process of the machine (seconds on a busy one): there the owner
// cannot be told, and asking would hold up every Commander.
bool UnderWine() {
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}
}  // namespace

std::string PeerOwnersNeverTold() {
    return UnderWine() ? "under wine the system names no user for the other end" : std::string();
}

PeerOwner FindPeerOwner(Socket accepted) {
    const SOCKET handle = static_cast<SOCKET>(accepted);
    sockaddr_in peer{}, ours{};
    int peerSize = sizeof peer, ourSize = sizeof ours;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&ours), &ourSize) != 0) {
        return Gone("the connection has no addresses any more");  // reset before it could be looked at
    }
    if (peer.sin_family != AF_INET || ours.sin_family != AF_INET) return Unknown("the connection is not IPv4");
    if (UnderWine()) return Unknown(PeerOwnersNeverTold());

    DWORD pid = kNoProcess;
    DWORD state = 0;
    switch (OwningProcess(peer, ours, &pid, &state)) {
        case Lookup::Found: break;
        // A loopback peer that is alive has its row: without one it was reset meanwhile.
        case Lookup::NoRow: return Gone("the system's TCP table has no row for the other end");
        case Lookup::Failed: return Unknown("the system's TCP table cannot be read");
    }
    if (pid == kNoProcess) {
        // A socket closed by its program (TIME_WAIT and the like) has no process any more.
        if (state != MIB_TCP_STATE_ESTAB) return Gone({});
        return Unknown("the system's TCP table names no process for the other end");
    }

    std::vector<unsigned char> own, theirs;
    if (ReadTokenUser(::GetCurrentProcess(), own) != ERROR_SUCCESS)
        return Unknown("this process's own user cannot be read");
    // Windows keeps a user from even querying the processes of other users
    // (and the system's); such a process is not this user's.
    const std::string notReadable = ProcessText(pid) + ", whose user this account may not read";
    const OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (process.get() == nullptr) {
        if (::GetLastError() == ERROR_ACCESS_DENIED) return {PeerUser::Other, notReadable};
        return Gone(ProcessText(pid) + " that owned the other end has ended");
    }
    const DWORD error = ReadTokenUser(process.get(), theirs);
    if (error == ERROR_ACCESS_DENIED) return {PeerUser::Other, notReadable};
    if (error != ERROR_SUCCESS) return Unknown("the user of " + ProcessText(pid) + " cannot be read");
    if (::EqualSid(SidOf(own), SidOf(theirs))) return {PeerUser::Same, {}};
    return {PeerUser::Other, UserText(SidOf(theirs)) + ", " + ProcessText(pid)};
}

}  // namespace norvane::net

#endif  // _WIN32
