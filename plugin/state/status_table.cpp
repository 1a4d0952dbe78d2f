/*
 * Owns the slot array and maps handler ids to it, with the range check in SlotOf alone.
 */
#include "plugin/state/status_table.h"

TS3StatusData TabArray[norvane::kSlotCount];

namespace norvane {
namespace {
const TS3StatusData blankSlot;
}

TS3StatusData* SlotOf(std::int64_t handler) {
    // Index 0 stays unused, so valid ids are 1 to 199.
    if (handler <= 0 || handler >= kSlotCount) return nullptr;
    return &TabArray[handler];
}

const TS3StatusData& SlotOrBlank(std::int64_t handler) {
    const TS3StatusData* slot = SlotOf(handler);
    return slot != nullptr ? *slot : blankSlot;
}
}  // namespace norvane
