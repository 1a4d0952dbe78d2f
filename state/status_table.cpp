/*
 * Holds the slots in one fixed array and writes them through small moves made of separate atomic
 * stores, without a lock. SlotOf checks a handler id's range before it indexes the array;
 * SlotOrBlank builds on it and gives readers a constant record in place of null. Channel ids that
 * arrive in 64 bits pass through StoreChannelId, so a slot holds their low 32 bits.
 */
#include "state/status_table.h"

#include <utility>

TS3StatusData TabArray[norvane::kSlotCount];

void TS3StatusData::TakeControl(std::int64_t handler, std::string uid, std::uint32_t pingTime) {
    active.store(1);
    connected.store(1);
    gateUid = std::move(uid);
    handlerId.store(handler);
    lastPingTime.store(pingTime);
}

void TS3StatusData::Release() { active.store(0); }

// gateUid is a plain string, so this must run on the same thread as TakeControl. The own ids, the
// counts and the ping fields keep their last values.
void TS3StatusData::Free() {
    gateUid.clear();
    handlerId.store(-1);
    active.store(0);
    connected.store(0);
}

void TS3StatusData::LearnOwnClient(std::int32_t client) { ownClientId.store(client); }

void TS3StatusData::LearnOwnChannel(std::uint64_t channel) { ownChannelId.store(norvane::StoreChannelId(channel)); }

void TS3StatusData::Established() {
    pingErrorCount.store(0);
    connected.store(1);
}

// active, gateUid, handlerId and returnChannelId are left alone, so a connection under control
// stays so after it ends.
void TS3StatusData::Disconnected() {
    ownClientId.store(0);
    ownChannelId.store(0);
    userCount.store(0);
    speakerCount.store(0);
    pingErrorCount.store(0);
    connected.store(0);
}

// Unlike Disconnected, leaves the counts and the ping errors standing.
void TS3StatusData::ForgetPlace() {
    ownClientId.store(0);
    ownChannelId.store(0);
    connected.store(0);
}

void TS3StatusData::OwnMoved(std::uint64_t newChannel, std::uint64_t oldChannel) {
    ownChannelId.store(norvane::StoreChannelId(newChannel));
    returnChannelId.store(norvane::StoreChannelId(oldChannel));
}

void TS3StatusData::FollowOwnMove(std::uint64_t newChannel) { ownChannelId.store(norvane::StoreChannelId(newChannel)); }

void TS3StatusData::MarkReturn(std::int32_t channel) { returnChannelId.store(channel); }

void TS3StatusData::StoreCounts(std::int32_t users, std::int32_t speakers) {
    userCount.store(users);
    speakerCount.store(speakers);
}

// Every host thread's talk event stores its recount: the user count, which
// rarely changes, only when it does, so that its line stays shared; the
// speaker count without waiting for its line (each field is read for itself).
void TS3StatusData::StoreUsers(std::int32_t users) {
    if (userCount.load() != users) userCount.store(users);
}

void TS3StatusData::StoreSpeakers(std::int32_t speakers) { speakerCount.store(speakers, std::memory_order_release); }

void TS3StatusData::PingSeen(std::uint32_t time) { lastPingTime.store(time); }

// One atomic step, so a reset from another thread is not overwritten by an older count plus one.
void TS3StatusData::PingMissed() { pingErrorCount.fetch_add(1); }

void TS3StatusData::PingOnTime() { pingErrorCount.store(0); }

namespace norvane {
namespace {
const TS3StatusData blankSlot;
}

TS3StatusData* SlotOf(std::int64_t handler) {
    // Ids 1 to 199 pass; element 0 of the array is never handed out here.
    if (handler <= 0 || handler >= kSlotCount) return nullptr;
    return &TabArray[handler];
}

const TS3StatusData& SlotOrBlank(std::int64_t handler) {
    const TS3StatusData* slot = SlotOf(handler);
    return slot != nullptr ? *slot : blankSlot;
}
}  // namespace norvane
