// Talk status: "TXVOICE" for the own client, "RXVOICE" with the recounted
// own channel for others on a controlled connection; a whisperer is muted on
// every connection.
#include <string>

#include "events/own_channel.h"
#include "state/host_results.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
// The one value of isReceivedWhisper that leads to muting; other nonzero values only keep the
// event from being reported.
constexpr int kWhisper = 1;

void MuteWhisperer(uint64 h, anyID client) {
    // The host takes a list of client ids ended by 0, so a single client still needs the second
    // element.
    const anyID list[] = {client, 0};
    ts3Functions.requestMuteClients(h, list, MakeReturnCode().c_str());
}

void ReportOwnTransmission(uint64 h, int status, const TS3StatusData& slot) {
    const OwnChannel own(h, slot);
    SendToSocket(LineBuilder(kEventLine, "TXVOICE")
                     .Id(" scHandler=", h)
                     .Number(" status=", status)
                     .Number(" users=", own.Users())
                     .Line(kEventTerminator));
}

void ReportOtherTalker(uint64 h, int status, anyID client, TS3StatusData& slot) {
    // Escaped into the line straight from the host's text, released after.
    const HostText uniqueId(
        [&](char** text) { return ts3Functions.getClientVariableAsString(h, client, CLIENT_UNIQUE_IDENTIFIER, text); });
    const OwnChannel own(h, slot);
    const ChannelCounts counts = own.Count(client);
    if (own.Known()) slot.StoreUsers(counts.users);
    // The event's own client counts from the status it reports.
    // The stored count, on a line every host thread writes, is read only
    // when there is no recount.
    const std::int32_t stored = own.Known() ? 0 : slot.speakerCount.load();
    const SpeakerReport report = ReportSpeakers(own.Known(), counts.speakers, stored, status);
    if (report.store) slot.StoreSpeakers(report.speakers);
    SendToSocket(LineBuilder(kEventLine, "RXVOICE")
                     .Id(" scHandler=", h)
                     .Number(" speakers=", report.speakers)
                     .Number(" users=", slot.userCount.load())
                     .Number(" status=", status)
                     .Number(" whisper=", 0)
                     .Number(" clientID=", client)
                     .Text(" clientUID=", uniqueId.View())
                     .Line(kEventTerminator));
}

// Whispers are sorted out before any reporting, so both report functions see ordinary talk on an
// active connection only, and RXVOICE can send a fixed whisper=0.
void OnTalkStatus(uint64 h, int status, int isReceivedWhisper, anyID client) {
    TS3StatusData* slot = SlotOf(h);
    // Muting also works on a connection without a slot, so the own id is read through a reference
    // that then refers to a blank record.
    const TS3StatusData& fields = slot != nullptr ? *slot : SlotOrBlank(h);
    if (slot == nullptr || !slot->IsActive() || isReceivedWhisper != 0) {
        // The own client is left out so that it is never muted by its own whisper.
        if (isReceivedWhisper == kWhisper && client != fields.ownClientId.load()) MuteWhisperer(h, client);
        return;
    }
    if (client == slot->ownClientId.load()) {
        ReportOwnTransmission(h, status, *slot);
    } else {
        ReportOtherTalker(h, status, client, *slot);
    }
}
}  // namespace
}  // namespace norvane

void ts3plugin_onTalkStatusChangeEvent(uint64 serverConnectionHandlerID, int status, int isReceivedWhisper,
                                       anyID clientID) {
    using namespace norvane;
    Guarded([&] { OnTalkStatus(serverConnectionHandlerID, status, isReceivedWhisper, clientID); });
}
