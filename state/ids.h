// The conversions of host ids, in one place. The host's handler and channel
// ids are unsigned 64-bit and its client ids unsigned 16-bit; the link and the
// status table carry them in 32 bits, so each crossing cuts or widens the
// same way everywhere.
#pragma once

#include <cstdint>

#include "ts3_host_api.h"

namespace norvane {

// Low 32 bits of a 64-bit id, read as a signed number: how a line writes it.
inline std::int32_t LowBits(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
// A handler id held signed, as a line's number field.
inline std::int32_t HandlerField(std::int64_t handler) { return LowBits(static_cast<std::uint64_t>(handler)); }
// A handler id held signed, as the host takes it: its two's-complement value.
inline uint64 HostHandler(std::int64_t handler) { return static_cast<uint64>(handler); }

// Stored channel ids are the low 32 bits, widened back with their sign; a
// channel id read from the link as a number is widened the same way.
inline std::uint64_t WidenChannelId(std::int32_t stored) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(stored));
}
inline std::int32_t StoreChannelId(std::uint64_t channel) { return LowBits(channel); }

// A client id read from the link as a number, cut to its low 16 bits.
inline anyID ClientIdOf(std::int32_t number) { return static_cast<anyID>(static_cast<std::uint32_t>(number)); }

}  // namespace norvane
