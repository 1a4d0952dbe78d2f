// Server errors, permission errors, permission list entries, the database id
// step of a client permission request, and own-property changes.
#include <cstdint>
#include <exception>

#include "state/exception_guard.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/host_globals.h"
#include "state/host_results.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
// Answers of the two error callbacks: kHandled tells the host that the error is dealt with,
// kHostHandles leaves it to the host's own handling.
constexpr int kHandled = 1;
constexpr int kHostHandles = 0;

// Null and "" count alike as no text.
bool HasText(const char* text) { return text != nullptr && *text != '\0'; }
// Number fields are written signed, so an unsigned value above 2147483647 comes out negative:
// 4294967295 is sent as -1.
std::int32_t Signed(unsigned int value) { return static_cast<std::int32_t>(value); }

// A connection without a slot is treated like one that is not active, so callers need no null test
// of their own.
bool Controlled(uint64 handler) {
    const TS3StatusData* slot = SlotOf(handler);
    return slot != nullptr && slot->IsActive();
}

// Starts a line with the keyword and the connection, the head shared by the events of this part.
// The caller appends its own fields and must call Finish to get the text to send.
LineBuilder EventLine(const char* keyword, uint64 handler) {
    LineBuilder line(kEventLine, keyword);
    line.Id(" scHandler=", handler);
    return line;
}

// Every callback here ends in the host: nothing may be thrown back into it.
}  // namespace
}  // namespace norvane

using namespace norvane;

// The connection is tested before the error, so an uncontrolled one leaves even an empty error to
// the host. On a controlled one the answer is kHandled with or without a line.
int ts3plugin_onServerErrorEvent(uint64 serverConnectionHandlerID, const char* errorMessage, unsigned int error,
                                 const char* returnCode, const char* extraMessage) {
    return Guarded(
        [&] {
            if (!Controlled(serverConnectionHandlerID)) return kHostHandles;
            // ERROR_ok reports a success, and an error without text has nothing to show: both are
            // swallowed, with no line sent.
            if (error == ERROR_ok || !HasText(errorMessage)) return kHandled;
            SendToSocket(EventLine("ERRORMSG", serverConnectionHandlerID)
                             .Number(" error=", Signed(error))
                             .Text(" errorMSG=", errorMessage)
                             .Text(" returnCode=", TextOrEmpty(returnCode))
                             .Text(" extraMSG=", TextOrEmpty(extraMessage))
                             .Finish(kEventTerminator));
            return kHandled;
        },
        kHostHandles);
}

// Differs from the server error above in two ways: a missing text leaves the error to the host
// instead of swallowing it, and ERROR_ok is not filtered out. The line carries the failed
// permission's id in place of an extra message.
int ts3plugin_onServerPermissionErrorEvent(uint64 serverConnectionHandlerID, const char* errorMessage,
                                           unsigned int error, const char* returnCode,
                                           unsigned int failedPermissionID) {
    return Guarded(
        [&] {
            if (!Controlled(serverConnectionHandlerID) || !HasText(errorMessage)) return kHostHandles;
            SendToSocket(EventLine("PERMERROR", serverConnectionHandlerID)
                             .Number(" error=", Signed(error))
                             .Text(" errorMSG=", errorMessage)
                             .Text(" returnCode=", TextOrEmpty(returnCode))
                             .Number(" permID=", Signed(failedPermissionID))
                             .Finish(kEventTerminator));
            return kHandled;
        },
        kHostHandles);
}

namespace {
// Filled by position in the two list callbacks, so the field order matters: handler and id share a
// type, as do value, negated and skip, and swapping two of them would compile and send wrong
// fields.
struct PermEntry {
    const char* keyword;
    // The key under which id is sent, blank and equals sign included; it tells a channel id from a
    // client database id.
    const char* idKey;
    uint64 handler;
    uint64 id;
    unsigned int permissionID;
    int value;
    int negated;
    int skip;
};

// One entry of a permission list; sent on every connection, controlled or not.
void SendPermEntry(const PermEntry& entry) {
    SendToSocket(EventLine(entry.keyword, entry.handler)
                     .Id(entry.idKey, entry.id)
                     .Number(" permID=", Signed(entry.permissionID))
                     .Number(" permValue=", entry.value)
                     .Number(" permNega=", entry.negated)
                     .Number(" permSkip=", entry.skip)
                     .Finish(kEventTerminator));
}
}  // namespace

void ts3plugin_onChannelPermListEvent(uint64 serverConnectionHandlerID, uint64 channelID, unsigned int permissionID,
                                      int permissionValue, int permissionNegated, int permissionSkip) {
    const PermEntry entry{"CHPERM",     " chID=",        serverConnectionHandlerID, channelID,
                          permissionID, permissionValue, permissionNegated,         permissionSkip};
    Guarded([&] { SendPermEntry(entry); });
}

void ts3plugin_onClientPermListEvent(uint64 serverConnectionHandlerID, uint64 clientDatabaseID,
                                     unsigned int permissionID, int permissionValue, int permissionNegated,
                                     int permissionSkip) {
    const PermEntry entry{"CLIENTPERM", " userDBID=",    serverConnectionHandlerID, clientDatabaseID,
                          permissionID, permissionValue, permissionNegated,         permissionSkip};
    Guarded([&] { SendPermEntry(entry); });
}

void ts3plugin_onClientDBIDfromUIDEvent(uint64 serverConnectionHandlerID, const char*, uint64 clientDatabaseID) {
    Guarded([&] {
        ts3Functions.requestClientPermList(serverConnectionHandlerID, clientDatabaseID, MakeReturnCode().c_str());
    });
}

void ts3plugin_onClientSelfVariableUpdateEvent(uint64 serverConnectionHandlerID, int flag, const char* oldValue,
                                               const char* newValue) {
    Guarded([&] {
        if (!Controlled(serverConnectionHandlerID) || flag == CLIENT_FLAG_TALKING) return;
        SendToSocket(EventLine("SELFVAR", serverConnectionHandlerID)
                         .Number(" flag=", flag)
                         .Text(" oldValue=", TextOrEmpty(oldValue))
                         .Text(" newValue=", TextOrEmpty(newValue))
                         .Finish(kEventTerminator));
    });
}
