#include "events/established_report.h"

#include <optional>
#include <string>

#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "events/own_channel.h"
#include "state/host_globals.h"
#include "state/host_results.h"

namespace norvane {
namespace {
constexpr const char* kPreprocessorKeys[] = {"vad", "denoise", "agc", "echo_canceling"};

// What both lines report, each fact read from the host once; a fact the host
// could not give is left out of both.
struct EstablishedFacts {
    std::optional<std::string> serverName;
    std::optional<anyID> ownClient;
    std::optional<uint64> ownChannel;
    std::optional<std::string> channelName;
    std::optional<std::string> nickname;
};

void PrepareForUnattendedUse(uint64 h) {
    for (const char* key : kPreprocessorKeys) ts3Functions.setPreProcessorConfigValue(h, key, "false");
    if (ts3Functions.setClientSelfVariableAsInt(h, CLIENT_INPUT_DEACTIVATED, 1) == ERROR_ok) {
        ts3Functions.flushClientSelfUpdates(h, MakeReturnCode().c_str());
    }
    ts3Functions.requestChannelUnsubscribeAll(h, MakeReturnCode().c_str());
}

std::optional<std::string> HostText(uint64 h, unsigned int (*read)(uint64, char**)) {
    std::string text;
    if (!ReadHostText([&](char** out) { return read(h, out); }, text)) return std::nullopt;
    return text;
}

// Reads the facts in the host's order; the own client and channel are kept
// in the slot as they are learnt.
EstablishedFacts ReadFacts(uint64 h, TS3StatusData& slot) {
    EstablishedFacts facts;
    facts.serverName = HostText(h, [](uint64 c, char** text) {
        return ts3Functions.getServerVariableAsString(c, VIRTUALSERVER_NAME, text);
    });
    const OwnPlace place = LearnOwnPlace(h, slot);
    facts.ownClient = place.client;
    facts.ownChannel = place.channel;
    if (place.channel) {
        const uint64 channel = *place.channel;
        std::string name;
        if (ReadHostText(
                [&](char** text) { return ts3Functions.getChannelVariableAsString(h, channel, CHANNEL_NAME, text); },
                name)) {
            facts.channelName = name;
        }
    }
    facts.nickname = HostText(h, [](uint64 c, char** text) {
        return ts3Functions.getClientSelfVariableAsString(c, CLIENT_NICKNAME, text);
    });
    return facts;
}

// The facts' fields, the same in both lines.
void AddFacts(LineBuilder& line, const EstablishedFacts& facts) {
    if (facts.serverName) line.Text(" serverName=", *facts.serverName);
    if (facts.ownClient) line.Number(" myClID=", *facts.ownClient);
    if (facts.ownChannel) line.Id(" myChID=", *facts.ownChannel);
    if (facts.channelName) line.Text(" channelName=", *facts.channelName);
    if (facts.nickname) line.Text(" myNickname=", *facts.nickname);
}

}  // namespace

OwnPlace LearnOwnPlace(uint64 h, TS3StatusData& slot) {
    OwnPlace place;
    anyID ownId = 0;
    if (ts3Functions.getClientID(h, &ownId) == ERROR_ok) {
        slot.LearnOwnClient(ownId);
        place.client = ownId;
    } else {
        ownId = 0;  // the channel is then asked of client 0
    }
    uint64 channel = 0;
    if (ts3Functions.getChannelOfClient(h, ownId, &channel) == ERROR_ok) {
        slot.LearnOwnChannel(channel);
        place.channel = channel;
    }
    return place;
}

EstablishedReport& EstablishedReport::Of() {
    static auto* report = new EstablishedReport;  // never destroyed: host threads may outlive static destruction
    return *report;
}

std::atomic<std::uint8_t>* EstablishedReport::StateOf(uint64 h) {
    return h < static_cast<uint64>(kSlotCount) ? &state_[h] : nullptr;
}

bool EstablishedReport::Claim(std::atomic<std::uint8_t>& state) {
    std::uint8_t expected = kUnreported;
    return state.compare_exchange_strong(expected, kReported);
}

bool EstablishedReport::DeferToSetup(std::atomic<std::uint8_t>& state) {
    std::uint8_t expected = kInSetup;
    return state.compare_exchange_strong(expected, kEstablishedInSetup) || expected == kEstablishedInSetup;
}

void EstablishedReport::BeginSetup(uint64 h) {
    if (auto* state = StateOf(h)) state->store(kInSetup);
}

void EstablishedReport::EndSetup(uint64 h) {
    TS3StatusData* slot = SlotOf(h);
    std::atomic<std::uint8_t>* state = StateOf(h);
    if (slot == nullptr || state == nullptr) return;
    bool report = false;
    if (state->exchange(kUnreported) == kEstablishedInSetup) {
        state->store(kReported);
        report = true;
    } else {
        // Established before the set-up began, or the host's status 4 event
        // is still to come: the status tells, and the claim makes it once.
        int status = 0;
        report = ts3Functions.getConnectionStatus(h, &status) == ERROR_ok && status == STATUS_CONNECTION_ESTABLISHED &&
                 Claim(*state);
    }
    if (!report || !slot->IsActive()) return;
    Report(h, 0, *slot);
}

void EstablishedReport::Established(uint64 h, unsigned int errorNumber, TS3StatusData& slot) {
    std::atomic<std::uint8_t>& state = *StateOf(h);
    if (Claim(state)) {
        Report(h, errorNumber, slot);
    } else {
        DeferToSetup(state);
    }
}

bool EstablishedReport::LeftToSetup(uint64 h) { return DeferToSetup(*StateOf(h)); }

void EstablishedReport::Forget(uint64 h) { StateOf(h)->store(kUnreported); }

void EstablishedReport::Report(uint64 h, unsigned int errorNumber, TS3StatusData& slot) {
    PrepareForUnattendedUse(h);
    const EstablishedFacts facts = ReadFacts(h, slot);
    RecountOwnChannel(h, slot);

    LineBuilder connect(kEventLine, "CONNECT");
    connect.Id(" scHandler=", h)
        .Number(" status=", STATUS_CONNECTION_ESTABLISHED)
        .Number(" error=", static_cast<std::int32_t>(errorNumber));
    AddFacts(connect, facts);
    LineBuilder serverInfo(kEventLine, "SERVERINFO");
    // Without the server's name the line is its keyword and the other facts.
    if (facts.serverName) serverInfo.Id(" scHandler=", h).Number(" connected=", STATUS_CONNECTION_ESTABLISHED);
    AddFacts(serverInfo, facts);

    SendToSocket(connect.Finish(kEventTerminator));
    SendToSocket(serverInfo.Finish(kEventTerminator));
    slot.Established();
}

}  // namespace norvane
