// Who may be the Commander: the decision on a looked-up owner (with a fake
// lookup), the setting's values, and the system's lookup itself on real
// loopback connections of this process.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "link/peer_guard.h"
#include "link/peer_owner.h"
#include "settings/link_settings.h"

namespace {

using norvane::AdmitPeer;
using norvane::net::PeerOwner;
using norvane::net::PeerUser;
using norvane::net::Socket;

// The fake lookup's answer and how often it was asked.
PeerOwner fakeAnswer;
// Set back to 0 before each case, so a count of 1 or 0 speaks for that case alone.
int fakeCalls = 0;
Socket fakeAskedFor = norvane::net::kNoSocket;
// Takes the place of FindPeerOwner in AdmitPeer. A plain function captures nothing, so the answer
// goes in and the record of the call comes out through the variables above.
PeerOwner FakeLookup(Socket accepted) {
    ++fakeCalls;
    fakeAskedFor = accepted;
    return fakeAnswer;
}

// The owner's detail reaches the log in two forms: after a colon for another user, and in
// brackets, followed by the setting that lifts the refusal, for an unknown one. For a closed
// connection the detail is dropped, so the three closed rows with different details expect the
// same line.
TEST(PeerGuard, ServesTheOwnUserOnlyAndRefusesAnotherAGoneAndAnUnknownOwnerWithOneLogLineEach) {
    const struct {
        PeerOwner owner;
        bool serve;
        const char* logLine;
    } cases[] = {
        {{PeerUser::Same, ""}, true, ""},
        {{PeerUser::Other, "uid 65534 (nobody)"},
         false,
         "Controller link refused a Commander of another user: uid 65534 (nobody)"},
        {{PeerUser::Other, "SID S-1-5-21-1-2-3-1001 (HOST\\guest), process 4242"},
         false,
         "Controller link refused a Commander of another user: SID S-1-5-21-1-2-3-1001 (HOST\\guest), process 4242"},
        {{PeerUser::Closed, ""},
         false,
         "Controller link refused a Commander that closed before its user could be told"},
        // Reset before or during the lookup: gone, and refused as closed.
        {{PeerUser::Closed, "the system's socket table has no row for the other end"},
         false,
         "Controller link refused a Commander that closed before its user could be told"},
        {{PeerUser::Closed, "the connection has no addresses any more"},
         false,
         "Controller link refused a Commander that closed before its user could be told"},
        {{PeerUser::Unknown, "the system's socket table cannot be asked: Permission denied"},
         false,
         "Controller link refused a Commander whose user cannot be told (the system's socket table cannot be "
         "asked: Permission denied); ALLOW_OTHER_USERS=1 in [LINKSettings] serves every user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logLine);
        fakeAnswer = c.owner;
        fakeCalls = 0;
        // 17 is merely a value to recognise again in fakeAskedFor; the fake does no socket call on
        // it. The false means that other users are not allowed.
        const norvane::PeerAdmission admission = AdmitPeer(Socket{17}, false, &FakeLookup);
        EXPECT_EQ(admission.serve, c.serve);
        EXPECT_EQ(admission.logLine, c.logLine);
        EXPECT_EQ(admission.user, c.owner.user) << "the kind of the line";
        EXPECT_EQ(fakeCalls, 1);
        EXPECT_EQ(fakeAskedFor, Socket{17}) << "the accepted connection is the one looked up";
    }
}

TEST(PeerGuard, WithOtherUsersAllowedNobodyIsLookedUpAndEveryoneIsServedSilently) {
    for (const PeerUser user : {PeerUser::Same, PeerUser::Other, PeerUser::Unknown, PeerUser::Closed}) {
        // The answer carries a detail even for kinds that would be refused, so a lookup that
        // slipped in would show in the log line or in serve as well as in the count.
        fakeAnswer = {user, "uid 65534 (nobody)"};
        fakeCalls = 0;
        const norvane::PeerAdmission admission = AdmitPeer(Socket{17}, true, &FakeLookup);
        EXPECT_TRUE(admission.serve);
        EXPECT_EQ(admission.logLine, "");
        EXPECT_EQ(fakeCalls, 0);
    }
}

// Spaces around the value and the case of its letters do not matter, but the whole value must
// match: "truely" and "1 1" begin like accepted values and are still off, and so is the number 2.
TEST(PeerGuard, TheSettingAllowsOtherUsersOnlyWhenPlainlySwitchedOn) {
    const struct {
        const char* value;
        bool allows;
    } cases[] = {
        {"1", true}, {" 1 ", true}, {"true", true}, {"YES", true},    {"On", true},      {"0", false},
        {"", false}, {"2", false},  {"no", false},  {"false", false}, {"truely", false}, {"1 1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(norvane::AllowsOtherUsers(c.value), c.allows) << '"' << c.value << '"';
}

// A loopback TCP connection of this process: the accepted end through the
// link's own socket calls, the connecting end a plain socket of the given
// family (AF_INET6 connects to ::ffff:127.0.0.1, as a dual-stack socket does).
class LoopbackConnection {
public:
    // Each failing step returns early and leaves accepted_ at kNoSocket, which is why the tests
    // assert on Accepted() before anything else. The object counts as constructed even then, so
    // the destructor still runs and balances StartSockets.
    explicit LoopbackConnection(int family) {
        norvane::net::StartSockets();
        norvane::net::ListenFailure failure = norvane::net::ListenFailure::None;
        // Port "0" lets the system choose a free port; getsockname below finds out which one.
        listener_ = norvane::net::OpenListener("0", &failure);
        if (listener_ == norvane::net::kNoSocket) return;
        sockaddr_in listening{};
        socklen_t size = sizeof listening;
        if (::getsockname(static_cast<SocketHandle>(listener_), reinterpret_cast<sockaddr*>(&listening), &size) != 0)
            return;
        client_ = static_cast<Socket>(::socket(family, SOCK_STREAM, IPPROTO_TCP));
        if (client_ == static_cast<Socket>(kInvalid)) return;
        int connected = -1;
        if (family == AF_INET6) {
            sockaddr_in6 target{};
            target.sin6_family = AF_INET6;
            // Copied as it is, because both fields hold the port in network byte order.
            target.sin6_port = listening.sin_port;
            const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
            std::memcpy(&target.sin6_addr, mapped, sizeof mapped);
            // Windows switches IPV6_V6ONLY on by default, and a socket limited to IPv6 cannot
            // connect to a mapped IPv4 address.
            const int off = 0;
            ::setsockopt(static_cast<SocketHandle>(client_), IPPROTO_IPV6, IPV6_V6ONLY,
                         reinterpret_cast<const char*>(&off), sizeof off);
            connected =
                ::connect(static_cast<SocketHandle>(client_), reinterpret_cast<sockaddr*>(&target), sizeof target);
        } else {
            connected = ::connect(static_cast<SocketHandle>(client_), reinterpret_cast<sockaddr*>(&listening),
                                  sizeof listening);
        }
        if (connected != 0) return;
        // The client's connect can succeed before the listener has a connection to hand out, so
        // Accept is tried up to 200 times with a wait on the listener before each try.
        for (int attempt = 0; attempt < 200 && accepted_ == norvane::net::kNoSocket; ++attempt) {
            norvane::net::Watch watch{listener_, true, false, false, false};
            norvane::net::Wait(&watch, 1, nullptr, 20);
            accepted_ = norvane::net::Accept(listener_);
        }
    }
    // StopSockets comes last, once the three sockets have been dealt with. After ResetClient or an
    // earlier CloseClient the first call does nothing.
    ~LoopbackConnection() {
        CloseClient();
        norvane::net::Close(accepted_);
        norvane::net::Close(listener_);
        norvane::net::StopSockets();
    }
    // The socket stays owned by this object, so a caller must not close it or use it after the
    // object is gone.
    Socket Accepted() const { return accepted_; }
    // Closes the connecting end with a reset (SO_LINGER 0).
    void ResetClient() {
        if (client_ == static_cast<Socket>(kInvalid)) return;
        // Lingering switched on with a time of zero makes the close drop the connection with an
        // RST where a normal close sends a FIN.
        const linger resetOnClose{1, 0};
        ::setsockopt(static_cast<SocketHandle>(client_), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char*>(&resetOnClose), sizeof resetOnClose);
        CloseClient();
    }
    void CloseClient() {
        if (client_ == static_cast<Socket>(kInvalid)) return;
#if defined(_WIN32)
        ::closesocket(static_cast<SocketHandle>(client_));
#else
        ::close(static_cast<int>(client_));
#endif
        // Forgetting the handle makes a second call harmless; the system may since have given the
        // same number to another socket.
        client_ = static_cast<Socket>(kInvalid);
    }

private:
#if defined(_WIN32)
    using SocketHandle = SOCKET;
    using socklen_t = int;
    static constexpr SOCKET kInvalid = INVALID_SOCKET;
#else
    using SocketHandle = int;
    static constexpr int kInvalid = -1;
#endif
    Socket listener_ = norvane::net::kNoSocket;
    // Uses the platform's own invalid value, since it is filled straight from ::socket and
    // compared with what that call returns on failure.
    Socket client_ = static_cast<Socket>(kInvalid);
    Socket accepted_ = norvane::net::kNoSocket;
};

// Wine gives every process the same made-up user and names no process for
// a socket in its TCP table, so the lookup does not ask there.
bool UnderWine() {
#if defined(_WIN32)
    // ntdll.dll is loaded in every Windows process, and GetModuleHandleW takes no reference, so
    // there is nothing to free.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and the one of Windows does not.
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

TEST(PeerOwnerLookup, ThisProcessOwnsTheOtherEndOfItsOwnLoopbackConnection) {
    // The listener is reached over IPv4 both times; what changes is the family of the connecting
    // socket, and with it how the system lists that end.
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4 socket" : "dual-stack IPv6 socket");
        LoopbackConnection connection(family);
        ASSERT_NE(connection.Accepted(), norvane::net::kNoSocket) << "no loopback connection";
        const PeerOwner owner = norvane::net::FindPeerOwner(connection.Accepted());
        if (UnderWine()) {
            // Under Wine the expected outcome is Unknown together with its reason, so this branch
            // checks the lookup's early answer and skips the comparison with the own user.
            EXPECT_EQ(owner.user, PeerUser::Unknown);
            EXPECT_EQ(owner.detail, "under wine the system names no user for the other end");
            continue;
        }
        EXPECT_EQ(owner.user, PeerUser::Same) << owner.detail;
        EXPECT_EQ(owner.detail, "");
    }
}

#if !defined(_WIN32)
// The kernel sends the FIN or the reset a moment before it detaches the
// closed socket from its owner: until then the lookup still names the owner.
PeerOwner OwnerOnceDetached(Socket accepted) {
    PeerOwner owner = norvane::net::FindPeerOwner(accepted);
    for (int tries = 0; owner.user == PeerUser::Same && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        owner = norvane::net::FindPeerOwner(accepted);
    }
    return owner;
}

TEST(PeerOwnerLookup, AnOtherEndResetBeforeTheLookupIsGone) {
    LoopbackConnection connection(AF_INET);
    ASSERT_NE(connection.Accepted(), norvane::net::kNoSocket) << "no loopback connection";
    connection.ResetClient();
    // poll reports errors and hang-ups whether or not they were asked for, so a reset ends the
    // wait although only POLLIN is named. Waiting here makes sure that the reset has reached the
    // accepted end before the lookup starts.
    pollfd reset{static_cast<int>(connection.Accepted()), POLLIN, 0};
    ASSERT_EQ(::poll(&reset, 1, 2000), 1) << "the reset did not arrive";
    const PeerOwner owner = OwnerOnceDetached(connection.Accepted());
    EXPECT_EQ(owner.user, PeerUser::Closed) << owner.detail;
}

TEST(PeerOwnerLookup, AnOtherEndClosedBeforeTheLookupIsToldApart) {
    LoopbackConnection connection(AF_INET);
    ASSERT_NE(connection.Accepted(), norvane::net::kNoSocket) << "no loopback connection";
    connection.CloseClient();
    // The FIN makes the accepted end readable as an end of stream, so POLLIN is reported although
    // no data was sent.
    pollfd closed{static_cast<int>(connection.Accepted()), POLLIN, 0};
    ASSERT_EQ(::poll(&closed, 1, 2000), 1) << "the close did not arrive";
    const PeerOwner owner = OwnerOnceDetached(connection.Accepted());
    EXPECT_EQ(owner.user, PeerUser::Closed) << owner.detail;
}
#endif

// As a connection reset before the lookup has no addresses any more.
TEST(PeerOwnerLookup, ASocketThatIsNoConnectionHasNoOwnerAndIsTakenForGone) {
    norvane::net::StartSockets();
    norvane::net::ListenFailure failure = norvane::net::ListenFailure::None;
    const Socket listener = norvane::net::OpenListener("0", &failure);
    ASSERT_NE(listener, norvane::net::kNoSocket);
    // A listening socket has a local address but no remote one, so there is no other end whose
    // owner could be found.
    const PeerOwner owner = norvane::net::FindPeerOwner(listener);
    EXPECT_EQ(owner.user, PeerUser::Closed);
    EXPECT_EQ(owner.detail, "the connection has no addresses any more");
    norvane::net::Close(listener);
    norvane::net::StopSockets();
}

}  // namespace
