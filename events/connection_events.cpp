// Connection status changes: keep the status table current and, for a
// connection under control, report them to the Commander; "established" is
// EstablishedReport's to report.
#include <cstdint>

#include "events/established_report.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
void ControlledStatusChange(uint64 h, int newStatus, unsigned int errorNumber, TS3StatusData& slot) {
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) {
        // The report counts the own channel anew; a repeated status 4 that
        // is not reported again keeps the counts it has.
        EstablishedReport::Of().Established(h, errorNumber, slot);
        return;
    }
    slot.StoreSpeakers(0);
    if (newStatus == STATUS_DISCONNECTED) {
        EstablishedReport::Of().Forget(h);
        slot.Disconnected();
        SendToSocket(LineBuilder(kEventLine, "CONNECT")
                         .Id(" scHandler=", h)
                         .Number(" status=", newStatus)
                         .Number(" error=", static_cast<std::int32_t>(errorNumber))
                         .Finish(kEventTerminator));
    }
}

void UncontrolledStatusChange(uint64 h, int newStatus, TS3StatusData& slot) {
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) {
        if (EstablishedReport::Of().LeftToSetup(h)) return;
        LearnOwnPlace(h, slot);
        slot.StoreCounts(0, 0);
        slot.Established();
    } else if (newStatus == STATUS_DISCONNECTED) {
        EstablishedReport::Of().Forget(h);
        slot.Disconnected();
    }
}
}  // namespace
}  // namespace norvane

void ts3plugin_onConnectStatusChangeEvent(uint64 serverConnectionHandlerID, int newStatus, unsigned int errorNumber) {
    using namespace norvane;
    Guarded([&] {
        // The calls into EstablishedReport further down use the per-slot state without a check of
        // their own and rely on this one.
        TS3StatusData* slot = SlotOf(serverConnectionHandlerID);
        if (slot == nullptr) return;  // no slot: nothing to keep or report
        // Control is read once per event, so a single event takes one route even if a command
        // changes the flag meanwhile.
        if (slot->IsActive()) {
            ControlledStatusChange(serverConnectionHandlerID, newStatus, errorNumber, *slot);
        } else {
            UncontrolledStatusChange(serverConnectionHandlerID, newStatus, *slot);
        }
    });
}
