// One status record per host server connection, indexed by handler id.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct TS3StatusData {
    std::atomic<std::uint8_t> active{0};
    std::atomic<std::uint8_t> connected{0};
    // Written only on the controller connection thread and read by no one else.
    std::string gateUid;
    std::atomic<std::uint32_t> lastPingTime{0};
    std::atomic<std::int64_t> handlerId{-1};
    std::atomic<std::int32_t> speakerCount{0};
    std::atomic<std::int32_t> userCount{0};
    std::atomic<std::int32_t> ownChannelId{0};
    std::atomic<std::int32_t> ownClientId{0};
    std::atomic<std::int32_t> returnChannelId{0};
    std::atomic<std::int32_t> pingErrorCount{0};

    bool IsActive() const { return active.load() == 1; }
    bool IsConnected() const { return connected.load() == 1; }
};

namespace norvane {
constexpr int kSlotCount = 200;
}

extern TS3StatusData TabArray[norvane::kSlotCount];

namespace norvane {
// The slot of a handler id, or null when the id has none (0, negative, 200
// and above). A host's unsigned id passes as its two's-complement value, so
// one beyond the signed range is negative and has no slot either.
TS3StatusData* SlotOf(std::int64_t handler);
// For readers: the slot, or a record in its initial state that nobody writes.
const TS3StatusData& SlotOrBlank(std::int64_t handler);

// Stored channel ids are the low 32 bits, widened back with their sign.
inline std::uint64_t WidenChannelId(std::int32_t stored) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(stored));
}
inline std::int32_t StoreChannelId(std::uint64_t channel) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(channel));
}
}  // namespace norvane
