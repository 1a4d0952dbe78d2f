// Connection status changes: keep the status table current and, for a
// connection under control, prepare it and report it to the Commander.
#include <exception>
#include <string>

#include "events/channel_counts.h"
#include "events/host_reads.h"
#include "link/controller_socket.h"
#include "link/line_builder.h"
#include "plugin/host_globals.h"
#include "plugin/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
constexpr const char* kPreprocessorKeys[] = {"vad", "denoise", "agc", "echo_canceling"};

void ResetConnectionFields(TS3StatusData& slot) {
    slot.ownClientId.store(0);
    slot.ownChannelId.store(0);
    slot.userCount.store(0);
    slot.speakerCount.store(0);
    slot.pingErrorCount.store(0);
    slot.connected.store(0);
}

void PrepareForUnattendedUse(uint64 h) {
    for (const char* key : kPreprocessorKeys) ts3Functions.setPreProcessorConfigValue(h, key, "false");
    if (ts3Functions.setClientSelfVariableAsInt(h, CLIENT_INPUT_DEACTIVATED, 1) == ERROR_ok) {
        ts3Functions.flushClientSelfUpdates(h, MakeReturnCode().c_str());
    }
    ts3Functions.requestChannelUnsubscribeAll(h, MakeReturnCode().c_str());
}

// Counts the other clients of the own channel and those of them who talk;
// unmutes the whole channel when nobody talks.
void CountOwnChannel(uint64 h, TS3StatusData& slot) {
    const ChannelClients clients(h, WidenChannelId(slot.ownChannelId.load()));
    if (!clients.Known()) return;
    const std::int32_t self = slot.ownClientId.load();
    const ChannelCounts counts = CountChannel(clients.List(), self, self, [h](anyID c) { return ClientTalks(h, c); });
    slot.userCount.store(counts.users);
    slot.speakerCount.store(counts.speakers);
    if (counts.speakers < 1) ts3Functions.requestUnmuteClients(h, clients.List(), MakeReturnCode().c_str());
}

void ReportEstablished(uint64 h, int newStatus, LineBuilder& connect, TS3StatusData& slot) {
    PrepareForUnattendedUse(h);
    LineBuilder serverInfo(kEventLine, "SERVERINFO");
    auto both = [&](auto&& add) {
        add(connect);
        add(serverInfo);
    };

    std::string serverName;
    if (ReadHostText([h](char** text) { return ts3Functions.getServerVariableAsString(h, VIRTUALSERVER_NAME, text); },
                     serverName)) {
        serverInfo.Id(" scHandler=", h).Number(" connected=", newStatus);
        both([&](LineBuilder& line) { line.Text(" serverName=", serverName); });
    }

    anyID ownId = 0;
    if (ts3Functions.getClientID(h, &ownId) == ERROR_ok) {
        slot.ownClientId.store(ownId);
        both([&](LineBuilder& line) { line.Number(" myClID=", ownId); });
    } else {
        ownId = 0;
    }

    uint64 channel = 0;
    if (ts3Functions.getChannelOfClient(h, ownId, &channel) == ERROR_ok) {
        slot.ownChannelId.store(StoreChannelId(channel));
        both([&](LineBuilder& line) { line.Id(" myChID=", channel); });
        std::string channelName;
        if (ReadHostText(
                [h, channel](char** text) { return ts3Functions.getChannelVariableAsString(h, channel, CHANNEL_NAME, text); },
                channelName)) {
            both([&](LineBuilder& line) { line.Text(" channelName=", channelName); });
        }
    }

    std::string nickname;
    if (ReadHostText([h](char** text) { return ts3Functions.getClientSelfVariableAsString(h, CLIENT_NICKNAME, text); },
                     nickname)) {
        both([&](LineBuilder& line) { line.Text(" myNickname=", nickname); });
    }

    CountOwnChannel(h, slot);
    SendToSocket(connect.Finish(kEventTerminator));
    SendToSocket(serverInfo.Finish(kEventTerminator));
    slot.pingErrorCount.store(0);
    slot.connected.store(1);
}

void ControlledStatusChange(uint64 h, int newStatus, unsigned int errorNumber, TS3StatusData& slot) {
    slot.speakerCount.store(0);
    LineBuilder connect(kEventLine, "CONNECT");
    connect.Id(" scHandler=", h).Number(" status=", newStatus).Number(" error=", static_cast<std::int32_t>(errorNumber));
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) {
        ReportEstablished(h, newStatus, connect, slot);
    } else if (newStatus == STATUS_DISCONNECTED) {
        ResetConnectionFields(slot);
        SendToSocket(connect.Finish(kEventTerminator));
    }
}

void UncontrolledStatusChange(uint64 h, int newStatus, TS3StatusData& slot) {
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) {
        anyID ownId = 0;
        if (ts3Functions.getClientID(h, &ownId) == ERROR_ok) {
            slot.ownClientId.store(ownId);
        } else {
            ownId = 0;
        }
        uint64 channel = 0;
        if (ts3Functions.getChannelOfClient(h, ownId, &channel) == ERROR_ok) {
            slot.ownChannelId.store(StoreChannelId(channel));
        }
        slot.userCount.store(0);
        slot.speakerCount.store(0);
        slot.pingErrorCount.store(0);
        slot.connected.store(1);
    } else if (newStatus == STATUS_DISCONNECTED) {
        ResetConnectionFields(slot);
    }
}
}  // namespace
}  // namespace norvane

void ts3plugin_onConnectStatusChangeEvent(uint64 serverConnectionHandlerID, int newStatus, unsigned int errorNumber) {
    using namespace norvane;
    try {
        TS3StatusData* slot = HostSlot(serverConnectionHandlerID);
        if (slot == nullptr) return;  // no slot: nothing to keep or report
        if (slot->IsActive()) {
            ControlledStatusChange(serverConnectionHandlerID, newStatus, errorNumber, *slot);
        } else {
            UncontrolledStatusChange(serverConnectionHandlerID, newStatus, *slot);
        }
    } catch (const std::exception& e) {
        LogLine(e.what(), kLogIdCommands);
    } catch (...) {
        LogLine("unknown exception", kLogIdCommands);
    }
}
