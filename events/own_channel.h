// The own channel of a connection, counted: the one recount that the
// connection, move and talk events and "GETSPEAKER" share, and the one rule
// that unmutes the channel while nobody in it talks.
#pragma once

#include <cstdint>

#include "state/channel_counts.h"
#include "state/host_results.h"
#include "state/status_table.h"

namespace norvane {

// The client list of the channel the slot names as the own one, asked of
// the host once and counted from there.
class OwnChannel {
public:
    OwnChannel(uint64 h, const TS3StatusData& slot)
        : h_(h), self_(slot.ownClientId.load()), clients_(h, WidenChannelId(slot.ownChannelId.load())) {}

    // False when the host could not list the channel; every count is 0 then.
    bool Known() const { return clients_.Known(); }

    // The other clients; nobody is asked whether they talk.
    std::int32_t Users() const {
        return CountChannel(clients_.List(), self_, self_, [](anyID) { return false; }).users;
    }
    // The other clients and those of them that talk, each asked once; the
    // talker an event reports (its status is the event's) is not asked.
    ChannelCounts Count(std::int32_t talker) const {
        const uint64 h = h_;
        return CountChannel(clients_.List(), self_, talker, [h](anyID c) { return ClientTalks(h, c); });
    }
    ChannelCounts Count() const { return Count(self_); }

    // Everybody in the channel, the own client too, is unmuted while nobody
    // in it talks.
    void UnmuteWhenNobodyTalks(std::int32_t speakers) const;

private:
    uint64 h_;
    std::int32_t self_;
    ChannelClients clients_;
};

// Counts the own channel anew into the slot's userCount and speakerCount
// and unmutes it when nobody talks; a channel the host cannot list counts 0.
// For the establishment and every move of the own client, after which the
// counts of the channel left are no longer true.
ChannelCounts RecountOwnChannel(uint64 h, TS3StatusData& slot);

}  // namespace norvane
