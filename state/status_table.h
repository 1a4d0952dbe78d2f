// One status record per host server connection, indexed by handler id.
//
// Threads: the controller connection thread (commands), the host's event
// threads, the supervision timer and shutdown all read and write slots, and
// no lock is taken. Every field but gateUid is an atomic, read and written
// whole. The fields of a slot are written one at a time, so a reader sees
// each field's latest value but never a slot as of one moment: "GW_CONNECT"
// marks a slot active and connected before the host has reported its own
// client and channel, and an event may reset the counts between two reads.
// So readers take each field for itself and read a 0 id as "not known"; no
// reader relies on one field to vouch for another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "state/ids.h"  // StoreChannelId and WidenChannelId, the stored channel ids' widths

// A cache line on the machines the plug-in runs on.
inline constexpr std::size_t kStatusLineSize = 64;

// The fields keep the record's documented names and order, and stay public
// so that tests can set up a case; in the product only the moves below write
// them, each move the fields that change together.
struct TS3StatusData {
    // Under control: set and cleared by commands, cleared by shutdown's stop.
    std::atomic<std::uint8_t> active{0};
    // Set by commands and by the connection events, cleared by both.
    std::atomic<std::uint8_t> connected{0};
    // Written only on the controller connection thread and read by no one
    // else. Kept, with handlerId, because the two tell a free slot from a
    // released one (EXITCLIENT keeps both, GW_STOP clears them).
    std::string gateUid;
    // Written by commands, read by the timer.
    std::atomic<std::uint32_t> lastPingTime{0};
    // Written by commands; nothing in the plug-in reads it (see gateUid).
    std::atomic<std::int64_t> handlerId{-1};
    // Recounted by the talk, move and connection events; read by everyone.
    // The speaker count, which every host thread's talk event writes, on a
    // cache line of its own: a write there would otherwise take from every
    // other host thread the line of the fields each event only reads (the
    // user count, written only when it changes, and those below).
    alignas(kStatusLineSize) std::atomic<std::int32_t> speakerCount{0};
    alignas(kStatusLineSize) std::atomic<std::int32_t> userCount{0};
    // Learnt and reset by the connection and move events; reset too by a
    // failed gate ping.
    std::atomic<std::int32_t> ownChannelId{0};
    std::atomic<std::int32_t> ownClientId{0};
    // Set by a move command before its request and by the own client's move.
    std::atomic<std::int32_t> returnChannelId{0};
    // Counted up and reset by the timer, reset by the connection events.
    std::atomic<std::int32_t> pingErrorCount{0};

    bool IsActive() const { return active.load() == 1; }
    bool IsConnected() const { return connected.load() == 1; }

    // "GW_CONNECT": the connection is under control and connected, its ping
    // supervision starts at pingTime.
    void TakeControl(std::int64_t handler, std::string uid, std::uint32_t pingTime);
    // "EXITCLIENT" and shutdown stopped the connection: no longer under
    // control, but handlerId and gateUid stay (the slot is released).
    void Release();
    // "GW_STOP": the slot is free again.
    void Free();

    // The host told the own client or its channel (on establishment).
    void LearnOwnClient(std::int32_t client);
    void LearnOwnChannel(std::uint64_t channel);
    // The connection is established: connected, no ping error counted.
    void Established();
    // The connection ended: nothing of it is known any more.
    void Disconnected();
    // A gate ping found the connection not established: the own client and
    // channel are forgotten and the slot no longer reads connected.
    void ForgetPlace();

    // The own client moved: from oldChannel, which becomes the way back.
    void OwnMoved(std::uint64_t newChannel, std::uint64_t oldChannel);
    // The own client moved on a connection not under control: no way back
    // is kept there.
    void FollowOwnMove(std::uint64_t newChannel);
    // A move command, before its request: the channel to go back to.
    void MarkReturn(std::int32_t channel);

    // The own channel counted anew, or one count of it.
    void StoreCounts(std::int32_t users, std::int32_t speakers);
    void StoreUsers(std::int32_t users);
    void StoreSpeakers(std::int32_t speakers);

    // The gate pinged at time.
    void PingSeen(std::uint32_t time);
    // The timer found the gate ping stale: one more ping error.
    void PingMissed();
    // The timer found the gate ping fresh: no ping error.
    void PingOnTime();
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
}  // namespace norvane
