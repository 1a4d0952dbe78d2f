#include "link/peer_guard.h"

#include <algorithm>
#include <atomic>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "plugin/state/host_globals.h"

namespace norvane {
namespace {
std::atomic<bool> allowOtherUsers{false};
}  // namespace

PeerAdmission AdmitPeer(net::Socket accepted, bool allowOthers, PeerOwnerLookup lookup) {
    if (allowOthers) return {true, {}};
    const net::PeerOwner owner = lookup(accepted);
    switch (owner.user) {
        case net::PeerUser::Same: return {true, {}};
        case net::PeerUser::Other:
            return {false, "Controller link refused a Commander of another user: " + owner.detail};
        case net::PeerUser::Closed:
            // What it sent before closing would still run: a closed end whose
            // user cannot be told is not served.
            return {false, "Controller link refused a Commander that closed before its user could be told"};
        case net::PeerUser::Unknown: break;
    }
    return {true, "Controller link cannot tell which user connected (" + owner.detail + "); served as any Commander"};
}

bool AllowsOtherUsers(const std::string& value) {
    static const char* const kYes[] = {"1", "true", "yes", "on"};
    const std::string lowered = boost::algorithm::to_lower_copy(boost::algorithm::trim_copy(value));
    return std::any_of(std::begin(kYes), std::end(kYes), [&](const char* yes) { return lowered == yes; });
}

void AllowOtherUsers(bool allow) { allowOtherUsers.store(allow); }

bool PeerMayConnect(net::Socket accepted) {
    const PeerAdmission admission = AdmitPeer(accepted, allowOtherUsers.load(), &net::FindPeerOwner);
    if (!admission.logLine.empty()) {
        LogLine(admission.logLine, kLogIdCommands, admission.serve ? LogLevel_INFO : LogLevel_WARNING);
    }
    return admission.serve;
}

}  // namespace norvane
