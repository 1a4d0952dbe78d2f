#include "link/peer_guard.h"

#include "state/host_globals.h"

namespace norvane {
namespace {
// One line per kind each five seconds at most: a stranger's flood at the
// listener's full accept rate (some 15,000 connections a second) writes twelve
// lines a minute, while whoever reads the log still sees within seconds that
// refusals go on and how many. A console's retries after its refusal (about
// 1.5 s of them) come down to its first line and one count.
constexpr std::chrono::milliseconds kRefusalLogInterval{5000};

void WriteRefusalLine(const std::string& line) { LogLine(line, kLogIdCommands, LogLevel_WARNING); }
}  // namespace

PeerAdmission AdmitPeer(net::Socket accepted, bool allowOthers, PeerOwnerLookup lookup) {
    if (allowOthers) return {true, {}, net::PeerUser::Same};
    const net::PeerOwner owner = lookup(accepted);
    switch (owner.user) {
        case net::PeerUser::Same: return {true, {}, owner.user};
        case net::PeerUser::Other:
            return {false, "Controller link refused a Commander of another user: " + owner.detail, owner.user};
        case net::PeerUser::Closed:
            // Gone before its user could be told: what it sent would still run.
            return {false, "Controller link refused a Commander that closed before its user could be told", owner.user};
        case net::PeerUser::Unknown: break;
    }
    return {false,
            "Controller link refused a Commander whose user cannot be told (" + owner.detail +
                "); ALLOW_OTHER_USERS=1 in [LINKSettings] serves every user",
            net::PeerUser::Unknown};
}

PeerGuard::PeerGuard() : refusalLog_(kRefusalLogInterval) {}

void PeerGuard::AllowOtherUsers(bool allow) {
    const std::string neverTold = allow ? std::string() : net::PeerOwnersNeverTold();
    if (!neverTold.empty()) {
        LogLine("Controller link cannot tell which user connects (" + neverTold + "); serves every Commander",
                kLogIdCommands, LogLevel_INFO);
    }
    allowOtherUsers_ = allow || !neverTold.empty();
}

bool PeerGuard::PeerMayConnect(net::Socket accepted) {
    const PeerAdmission admission = AdmitPeer(accepted, allowOtherUsers_, &net::FindPeerOwner);
    if (!admission.logLine.empty()) {
        const std::string now =
            refusalLog_.Note(static_cast<std::size_t>(admission.user), admission.logLine, SteadyNow());
        if (!now.empty()) WriteRefusalLine(now);
    }
    return admission.serve;
}

std::optional<SteadyTime> PeerGuard::WriteDueRefusalLines(bool flushAll) {
    for (const std::string& line : refusalLog_.Due(SteadyNow(), flushAll)) WriteRefusalLine(line);
    return refusalLog_.NextDue();
}

}  // namespace norvane
