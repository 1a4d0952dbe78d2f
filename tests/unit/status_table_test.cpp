#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "state/status_table.h"
#include "ts3_host_api.h"

namespace {

using norvane::kSlotCount;

bool InTable(const TS3StatusData* slot) {
    // Comparing unrelated pointers with the built-in < gives an unspecified result, and blank is
    // not part of TabArray; std::less guarantees a total order.
    const std::less<const TS3StatusData*> before;
    return !before(slot, &TabArray[0]) && before(slot, &TabArray[0] + kSlotCount);
}

// The handler id starts at -1, unlike the other numbers, which start at 0. ResetSlot in
// supervision_timer_test.cpp writes these same values and has to stay in step.
void ExpectInitial(const TS3StatusData& slot) {
    EXPECT_EQ(0, slot.active.load());
    EXPECT_EQ(0, slot.connected.load());
    EXPECT_TRUE(slot.gateUid.empty());
    EXPECT_EQ(0u, slot.lastPingTime.load());
    EXPECT_EQ(-1, slot.handlerId.load());
    EXPECT_EQ(0, slot.speakerCount.load());
    EXPECT_EQ(0, slot.userCount.load());
    EXPECT_EQ(0, slot.ownChannelId.load());
    EXPECT_EQ(0, slot.ownClientId.load());
    EXPECT_EQ(0, slot.returnChannelId.load());
    EXPECT_EQ(0, slot.pingErrorCount.load());
    EXPECT_FALSE(slot.IsActive());
    EXPECT_FALSE(slot.IsConnected());
}

// Other tests in this binary put every slot they touch back as it was.
TEST(StatusTable, EverySlotStartsInitial) {
    static_assert(sizeof TabArray / sizeof TabArray[0] == 200, "200 slots");
    for (int i = 0; i < kSlotCount; ++i) {
        SCOPED_TRACE(i);
        ExpectInitial(TabArray[i]);
    }
}

// The flags are bytes compared with exactly 1, so a plain test for non-zero would fail here on 2
// and 255.
TEST(StatusTable, OnlyTheValueOneCountsAsSet) {
    TS3StatusData slot;
    slot.active.store(2);
    slot.connected.store(255);
    EXPECT_FALSE(slot.IsActive());
    EXPECT_FALSE(slot.IsConnected());
    slot.active.store(1);
    slot.connected.store(1);
    EXPECT_TRUE(slot.IsActive());
    EXPECT_TRUE(slot.IsConnected());
}

// Id 0 has no slot although TabArray[0] exists, and 200 is one past the last entry. 4294967297 is
// 2^32 + 1: cut to 32 bits before the range check, it would wrongly reach slot 1.
TEST(StatusTable, CommandIdsWithoutSlot) {
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-199}, std::int64_t{200},
                                  std::int64_t{201}, std::int64_t{2147483647}, std::int64_t{4294967297},
                                  std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(nullptr, norvane::SlotOf(id)) << id;
        const TS3StatusData& blank = norvane::SlotOrBlank(id);
        EXPECT_FALSE(InTable(&blank)) << id;
        ExpectInitial(blank);
    }
}

TEST(StatusTable, HostIdsWithoutSlot) {
    for (const std::uint64_t id : {std::uint64_t{0}, std::uint64_t{200}, std::uint64_t{2147483647},
                                   std::uint64_t{4294967297},  // low bits 1: must not alias slot 1
                                   std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max()}) {
        EXPECT_EQ(nullptr, norvane::SlotOf(id)) << id;
        const TS3StatusData& blank = norvane::SlotOrBlank(id);
        EXPECT_FALSE(InTable(&blank)) << id;
        ExpectInitial(blank);
    }
}

TEST(StatusTable, IdsWithSlotIndexDirectly) {
    for (const int id : {1, 2, 100, 198, 199}) {
        EXPECT_EQ(&TabArray[id], norvane::SlotOf(id));
        EXPECT_EQ(&TabArray[id], norvane::SlotOf(static_cast<std::uint64_t>(id)));
        EXPECT_EQ(&TabArray[id], &norvane::SlotOrBlank(id));
        EXPECT_EQ(&TabArray[id], &norvane::SlotOrBlank(static_cast<std::uint64_t>(id)));
    }
}

// Storing keeps the low 32 bits and widening extends the sign. So 2147483648 (0x80000000) is
// stored as the smallest int32 and comes back as 0xFFFFFFFF80000000, while 0x100000007 comes back
// as 7: a widened id need not equal the channel it came from.
TEST(StatusTable, ChannelIdsKeepTheirLowBitsAndWidenWithSign) {
    const struct {
        std::uint64_t channel;
        std::int32_t stored;
        std::uint64_t widened;
    } cases[] = {
        {0, 0, 0},
        {5, 5, 5},
        {2147483647, 2147483647, 2147483647},
        {2147483648ull, std::numeric_limits<std::int32_t>::min(), 0xFFFFFFFF80000000ull},
        {0xFFFFFFFFull, -1, 0xFFFFFFFFFFFFFFFFull},
        {0x100000007ull, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        TS3StatusData slot;
        slot.ownChannelId.store(norvane::StoreChannelId(c.channel));
        slot.returnChannelId.store(norvane::StoreChannelId(c.channel));
        EXPECT_EQ(c.stored, slot.ownChannelId.load());
        EXPECT_EQ(c.widened, norvane::WidenChannelId(slot.ownChannelId.load()));
        EXPECT_EQ(c.widened, norvane::WidenChannelId(slot.returnChannelId.load()));
    }
}

TEST(StatusTable, FullWidthIdsSurviveTheirFields) {
    TS3StatusData slot;
    // The largest 16-bit id; a signed 16-bit field would return -1 and break the comparison with
    // the host's unsigned value.
    const anyID hostClient = 65535;
    slot.ownClientId.store(hostClient);
    EXPECT_EQ(65535, slot.ownClientId.load());
    EXPECT_TRUE(slot.ownClientId.load() == hostClient);
    EXPECT_EQ(hostClient, static_cast<anyID>(slot.ownClientId.load()));

    // Stored as -2 in the signed field; the cast back restores the same 64 bits.
    const std::uint64_t handler = 0xFFFFFFFFFFFFFFFEull;
    slot.handlerId.store(static_cast<std::int64_t>(handler));
    EXPECT_EQ(handler, static_cast<std::uint64_t>(slot.handlerId.load()));

    slot.lastPingTime.store(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFFFFFFu, slot.lastPingTime.load());
}

}  // namespace
