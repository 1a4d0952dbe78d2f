// Connection status changes: keep the status table current and, for a
// connection under control, prepare it and report it to the Commander.
#include "events/connection_events.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "plugin/channel_counts.h"
#include "plugin/host_results.h"
#include "link/controller_socket.h"
#include "link/line_builder.h"
#include "plugin/exception_guard.h"
#include "plugin/host_globals.h"
#include "plugin/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
constexpr const char* kPreprocessorKeys[] = {"vad", "denoise", "agc", "echo_canceling"};

// Who reports a controlled connection as established, per slot.
enum ReportState : std::uint8_t {
    kUnreported = 0,          // an event with status 4 reports it
    kInSetup = 1,             // "GW_CONNECT" is marking the slot
    kEstablishedInSetup = 2,  // status 4 came meanwhile: the set-up's end reports it
    kReported = 3,
};
std::atomic<std::uint8_t> reportState[kSlotCount];

std::atomic<std::uint8_t>* ReportStateOf(uint64 h) {
    return h < static_cast<uint64>(kSlotCount) ? &reportState[h] : nullptr;
}

bool ClaimReport(std::atomic<std::uint8_t>& state) {
    std::uint8_t expected = kUnreported;
    return state.compare_exchange_strong(expected, kReported);
}

// A status 4 while "GW_CONNECT" sets the slot up is left to it.
bool DeferToSetup(std::atomic<std::uint8_t>& state) {
    std::uint8_t expected = kInSetup;
    return state.compare_exchange_strong(expected, kEstablishedInSetup) || expected == kEstablishedInSetup;
}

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

LineBuilder ConnectLine(uint64 h, int newStatus, unsigned int errorNumber) {
    LineBuilder connect(kEventLine, "CONNECT");
    connect.Id(" scHandler=", h).Number(" status=", newStatus).Number(" error=", static_cast<std::int32_t>(errorNumber));
    return connect;
}

void ControlledStatusChange(uint64 h, int newStatus, unsigned int errorNumber, TS3StatusData& slot) {
    slot.speakerCount.store(0);
    LineBuilder connect = ConnectLine(h, newStatus, errorNumber);
    std::atomic<std::uint8_t>& state = *ReportStateOf(h);
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) {
        if (ClaimReport(state)) {
            ReportEstablished(h, newStatus, connect, slot);
        } else {
            DeferToSetup(state);
        }
    } else if (newStatus == STATUS_DISCONNECTED) {
        state.store(kUnreported);
        ResetConnectionFields(slot);
        SendToSocket(connect.Finish(kEventTerminator));
    }
}

void UncontrolledStatusChange(uint64 h, int newStatus, TS3StatusData& slot) {
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) {
        if (DeferToSetup(*ReportStateOf(h))) return;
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
        ReportStateOf(h)->store(kUnreported);
        ResetConnectionFields(slot);
    }
}
}  // namespace

void BeginConnectSetup(uint64 h) {
    if (auto* state = ReportStateOf(h)) state->store(kInSetup);
}

void EndConnectSetup(uint64 h) {
    TS3StatusData* slot = SlotOf(h);
    std::atomic<std::uint8_t>* state = ReportStateOf(h);
    if (slot == nullptr || state == nullptr) return;
    bool report = false;
    if (state->exchange(kUnreported) == kEstablishedInSetup) {
        state->store(kReported);
        report = true;
    } else {
        // Established before the set-up began, or the host's status 4 event
        // is still to come: the status tells, and the claim makes it once.
        int status = 0;
        report = ts3Functions.getConnectionStatus(h, &status) == ERROR_ok &&
                 status == STATUS_CONNECTION_ESTABLISHED && ClaimReport(*state);
    }
    if (!report || !slot->IsActive()) return;
    slot->speakerCount.store(0);
    LineBuilder connect = ConnectLine(h, STATUS_CONNECTION_ESTABLISHED, 0);
    ReportEstablished(h, STATUS_CONNECTION_ESTABLISHED, connect, *slot);
}
}  // namespace norvane

void ts3plugin_onConnectStatusChangeEvent(uint64 serverConnectionHandlerID, int newStatus, unsigned int errorNumber) {
    using namespace norvane;
    Guarded([&] {
        TS3StatusData* slot = SlotOf(serverConnectionHandlerID);
        if (slot == nullptr) return;  // no slot: nothing to keep or report
        if (slot->IsActive()) {
            ControlledStatusChange(serverConnectionHandlerID, newStatus, errorNumber, *slot);
        } else {
            UncontrolledStatusChange(serverConnectionHandlerID, newStatus, *slot);
        }
    });
}
