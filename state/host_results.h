// The one way to read what the host hands out. Texts and lists the host
// allocates: the out-pointer is cleared before the call, and a block is
// released exactly once, only when the call succeeded.
#pragma once

#include <string>
#include <string_view>

#include "state/host_globals.h"

namespace norvane {

template <typename T>
class HostResult {
public:
    HostResult() = default;
    ~HostResult() {
        if (block_ != nullptr) ts3Functions.freeMemory(block_);
    }
    HostResult(const HostResult&) = delete;
    HostResult& operator=(const HostResult&) = delete;

    // The out-pointer for one host call, cleared first.
    T** Out() {
        block_ = nullptr;
        return &block_;
    }
    // Keeps the block only if the call succeeded; true when there is one.
    bool Accept(unsigned int error) {
        if (error != ERROR_ok) block_ = nullptr;
        return block_ != nullptr;
    }
    T* Get() const { return block_; }

private:
    T* block_ = nullptr;
};

// A host text read by call(char**), held until it goes: for a text used
// where it lies (escaped straight into a line) before it is released.
class HostText {
public:
    template <typename HostCall>
    explicit HostText(HostCall call) {
        text_.Accept(call(text_.Out()));
    }
    bool Known() const { return text_.Get() != nullptr; }
    // The text, or the empty text when the call failed.
    std::string_view View() const { return Known() ? std::string_view(text_.Get()) : std::string_view(); }

private:
    HostResult<char> text_;
};

// A host text read by call(char**) and released; false when the call failed.
template <typename HostCall>
bool ReadHostText(HostCall call, std::string& out) {
    const HostText text(call);
    if (!text.Known()) return false;
    out = text.View();
    return true;
}

// A text the host passes in, where null stands for none.
inline std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Calls visit(handler) for each of the host's server connection handlers in
// its order, up to the list's terminating 0; visit returns false to stop
// early. False when the host could not give the list.
template <typename Visit>
bool ForEachHandler(Visit visit) {
    HostResult<uint64> handlers;
    if (!handlers.Accept(ts3Functions.getServerConnectionHandlerList(handlers.Out()))) return false;
    for (const uint64* h = handlers.Get(); *h != 0; ++h) {
        if (!visit(*h)) break;
    }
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
        list_.Accept(ts3Functions.getChannelClientList(h, channel, list_.Out()));
    }

    bool Known() const { return list_.Get() != nullptr; }
    const anyID* List() const { return list_.Get(); }

private:
    HostResult<anyID> list_;
};

}  // namespace norvane
