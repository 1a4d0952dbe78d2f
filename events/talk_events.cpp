// Talk status: "TXVOICE" for the own client, "RXVOICE" with the recounted
// own channel for others on a controlled connection; a whisperer is muted on
// every connection.
#include <exception>
#include <string>

#include "events/host_reads.h"
#include "link/controller_socket.h"
#include "link/line_builder.h"
#include "plugin/host_globals.h"
#include "plugin/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
constexpr int kWhisper = 1;

void MuteWhisperer(uint64 h, anyID client) {
    const anyID list[] = {client, 0};
    ts3Functions.requestMuteClients(h, list, MakeReturnCode().c_str());
}

void ReportOwnTransmission(uint64 h, int status, const TS3StatusData& slot) {
    const ChannelClients clients(h, WidenChannelId(slot.ownChannelId.load()));
    SendToSocket(LineBuilder(kEventLine, "TXVOICE")
                     .Id(" scHandler=", h)
                     .Number(" status=", status)
                     .Number(" users=", clients.CountOthers(slot.ownClientId.load()))
                     .Finish(kEventTerminator));
}

void ReportOtherTalker(uint64 h, int status, anyID client, TS3StatusData& slot) {
    std::string uniqueId;
    ReadHostText([&](char** text) { return ts3Functions.getClientVariableAsString(h, client, CLIENT_UNIQUE_IDENTIFIER, text); },
                 uniqueId);
    const std::int32_t self = slot.ownClientId.load();
    const ChannelClients clients(h, WidenChannelId(slot.ownChannelId.load()));
    // Counted here and stored once, so a list that cannot be had leaves the
    // stored count as it was instead of raising it event by event.
    std::int32_t speakers = slot.speakerCount.load();
    if (clients.Known()) {
        speakers = 0;
        for (const anyID* c = clients.List(); *c != 0; ++c) {
            if (*c == self || *c == client) continue;
            int talking = 0;
            if (ts3Functions.getClientVariableAsInt(h, *c, CLIENT_FLAG_TALKING, &talking) == ERROR_ok && talking == 1) {
                ++speakers;
            }
        }
        slot.userCount.store(clients.CountOthers(self));
    }
    // The event's own client counts from the status it reports.
    if (status == STATUS_TALKING) ++speakers;
    if (clients.Known()) slot.speakerCount.store(speakers);
    SendToSocket(LineBuilder(kEventLine, "RXVOICE")
                     .Id(" scHandler=", h)
                     .Number(" speakers=", speakers)
                     .Number(" users=", slot.userCount.load())
                     .Number(" status=", status)
                     .Number(" whisper=", 0)
                     .Number(" clientID=", client)
                     .Text(" clientUID=", uniqueId)
                     .Finish(kEventTerminator));
}

void OnTalkStatus(uint64 h, int status, int isReceivedWhisper, anyID client) {
    TS3StatusData* slot = HostSlot(h);
    const TS3StatusData& fields = slot != nullptr ? *slot : HostSlotOrBlank(h);
    if (slot == nullptr || !slot->IsActive() || isReceivedWhisper != 0) {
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
    try {
        OnTalkStatus(serverConnectionHandlerID, status, isReceivedWhisper, clientID);
    } catch (const std::exception& e) {
        LogLine(e.what(), kLogIdCommands);
    } catch (...) {
        LogLine("unknown exception", kLogIdCommands);
    }
}
