/*
 * Yields a handler's slot only when it is active and connected, otherwise null.
 */
#include "commands/command_context.h"

namespace norvane {

TS3StatusData* PassHandlerTest(std::int64_t handler) {
    TS3StatusData* slot = SlotOf(handler);
    if (slot == nullptr || !slot->IsActive() || !slot->IsConnected()) return nullptr;
    return slot;
}

}  // namespace norvane
