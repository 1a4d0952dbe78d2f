// Counting the own channel: who else is in it and who of them talks.
#pragma once

#include <cstdint>

#include "ts3_host_api.h"

namespace norvane {

struct ChannelCounts {
    std::int32_t users = 0;     // entries other than the own client
    std::int32_t speakers = 0;  // of those, the ones that talk (the talker left out)
};

// Walks a 0-terminated client list. talking(client) tells whether a client
// talks; it is asked only for clients other than self and talker (pass
// talker = self when no client is to be left out).
template <typename Talking>
ChannelCounts CountChannel(const anyID* list, std::int32_t self, std::int32_t talker, Talking talking) {
    ChannelCounts counts;
    for (const anyID* c = list; c != nullptr && *c != 0; ++c) {
        if (*c == self) continue;
        ++counts.users;
        if (*c != talker && talking(*c)) ++counts.speakers;
    }
    return counts;
}

// The speaker count of an RXVOICE line: the recount when the list could be
// had, else the stored count, plus 1 for a talker that reports status 1.
// Only a recount is stored, so failed lists never raise the stored count.
struct SpeakerReport {
    std::int32_t speakers;
    bool store;
};
inline SpeakerReport ReportSpeakers(bool recounted, std::int32_t recount, std::int32_t stored, int status) {
    const std::int32_t base = recounted ? recount : stored;
    return {status == STATUS_TALKING ? base + 1 : base, recounted};
}

}  // namespace norvane
