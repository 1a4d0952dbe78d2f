// Reading what the host hands out: texts and client lists it allocates and
// the plug-in must give back with freeMemory.
#pragma once

#include <string>

#include "plugin/host_globals.h"

namespace norvane {

// Reads a host-allocated text through call(&text) and releases it.
template <typename HostCall>
bool ReadHostText(HostCall call, std::string& out) {
    char* text = nullptr;
    if (call(&text) != ERROR_ok || text == nullptr) return false;
    out = text;
    ts3Functions.freeMemory(text);
    return true;
}

// Whether the host reports the client talking (its talking flag is 1).
inline bool ClientTalks(uint64 h, anyID client) {
    int talking = 0;
    return ts3Functions.getClientVariableAsInt(h, client, CLIENT_FLAG_TALKING, &talking) == ERROR_ok && talking == 1;
}

// The 0-terminated client list of a channel, released when it goes.
class ChannelClients {
public:
    ChannelClients(uint64 h, uint64 channel) {
        if (ts3Functions.getChannelClientList(h, channel, &list_) != ERROR_ok) list_ = nullptr;
    }
    ~ChannelClients() {
        if (list_ != nullptr) ts3Functions.freeMemory(list_);
    }
    ChannelClients(const ChannelClients&) = delete;
    ChannelClients& operator=(const ChannelClients&) = delete;

    bool Known() const { return list_ != nullptr; }
    const anyID* List() const { return list_; }
    // Entries other than self, up to the terminating 0.
    int CountOthers(std::int32_t self) const {
        int count = 0;
        for (const anyID* c = list_; c != nullptr && *c != 0; ++c) count += *c != self ? 1 : 0;
        return count;
    }

private:
    anyID* list_ = nullptr;
};

}  // namespace norvane
