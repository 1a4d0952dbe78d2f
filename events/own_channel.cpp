#include "events/own_channel.h"

#include "state/host_globals.h"

namespace norvane {

void OwnChannel::UnmuteWhenNobodyTalks(std::int32_t speakers) const {
    if (Known() && speakers < 1) ts3Functions.requestUnmuteClients(h_, clients_.List(), MakeReturnCode().c_str());
}

ChannelCounts RecountOwnChannel(uint64 h, TS3StatusData& slot) {
    const OwnChannel own(h, slot);
    const ChannelCounts counts = own.Count();
    slot.StoreCounts(counts.users, counts.speakers);
    own.UnmuteWhenNobodyTalks(counts.speakers);
    return counts;
}

}  // namespace norvane
