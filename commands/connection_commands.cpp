#include "commands/connection_commands.h"

#include "events/established_report.h"
#include "state/wall_clock.h"
#include "link/controller_socket.h"
#include "state/host_results.h"
#include "state/host_globals.h"

namespace norvane {
namespace {
constexpr const char* kGateQuitMessage = "*** Norvane Commander / QRT ***";
constexpr const char* kServerLabel = "GATEWAY-TAB";
constexpr const char* kPhoneticNickname = "Norvane";
constexpr const char* kBookmarkType = "bookmark";
// A shorter bookmark id connects by address instead: the Commander relies on it.
constexpr std::size_t kMinBookmarkIdLength = 4;
constexpr const char* kCustomDeviceId = "TEST111";
constexpr const char* kCustomDeviceName = "NorvaneDevice";
constexpr int kCustomDeviceRate = 44100;
constexpr int kCustomDeviceChannels = 1;
constexpr uint64 kTestConnectionHandler = 1;

// Asks the host to refresh the server variables of the first disconnected tab.
void RefreshIdleTabVariables() {
    // Returning true goes on to the next handler, so a tab whose status cannot be read is passed
    // over; false ends the walk after the first match.
    ForEachHandler([](uint64 h) {
        int status = 0;
        if (ts3Functions.getConnectionStatus(h, &status) != ERROR_ok || status != STATUS_DISCONNECTED) return true;
        ts3Functions.requestServerVariables(h);
        return false;
    });
}

unsigned int Connect(const ParamMap& params, uint64* newHandler) {
    const std::string bookmark = params.Text("bookUID");
    if (params.Raw("type") == kBookmarkType && bookmark.size() >= kMinBookmarkIdLength) {
        return ts3Functions.guiConnectBookmark(PLUGIN_CONNECT_TAB_NEW_IF_CURRENT_CONNECTED, bookmark.c_str(),
                                               newHandler);
    }
    const std::string host = params.Text("host");
    const std::string serverPassword = params.Text("servPass");
    const std::string nick = params.Text("nick");
    const std::string channel = ChannelPathToUtf8(params.Text("channel"));
    const std::string channelPassword = params.Text("chanPass");
    const std::string captureProfile = params.Text("SndIn");
    const std::string playbackProfile = params.Text("SndOut");
    const std::string identity = params.Text("ident");
    return ts3Functions.guiConnect(PLUGIN_CONNECT_TAB_NEW_IF_CURRENT_CONNECTED, kServerLabel, host.c_str(),
                                   serverPassword.c_str(), nick.c_str(), channel.c_str(), channelPassword.c_str(),
                                   captureProfile.c_str(), playbackProfile.c_str(), "", "", identity.c_str(), "",
                                   kPhoneticNickname, newHandler);
}

void SendConnectFailure(const CommandContext& ctx) {
    SendToSocket(AnswerLine("GW_ERROR")
                     .Verbatim(" gateUID=", ctx.params.Raw("gateUID"))
                     .Piece(" errorCode=1")
                     .Finish(kTerminator));
}
}  // namespace

std::string ChannelPathToUtf8(const std::string& path) { return IsUtf8(path) ? path : Latin1ToUtf8(path); }

void GateStartCommand(const CommandContext& ctx) {
    SendToSocket(
        AnswerLine("GW_START").Text(" gateUID=", ctx.params.Raw("gateUID")).Piece(" scHandler=0").Finish(kTerminator));
}

void GateConnectCommand(const CommandContext& ctx) {
    RefreshIdleTabVariables();
    uint64 newHandler = 0;
    if (Connect(ctx.params, &newHandler) != ERROR_ok) {
        SendConnectFailure(ctx);
        return;
    }
    TS3StatusData* slot = SlotOf(newHandler);
    if (slot == nullptr) {
        // A connection without a slot cannot be put under control; the
        // Commander must not be told of a connection it cannot drive.
        ts3Functions.stopConnection(newHandler, kGateQuitMessage);
        SendConnectFailure(ctx);
        return;
    }
    EstablishedReport::Of().BeginSetup(newHandler);
    slot->TakeControl(static_cast<std::int64_t>(newHandler), ctx.params.Text("gateUID"),
                      static_cast<std::uint32_t>(GetTimestamp()));
    SendToSocket(AnswerLine("GW_CONNECT")
                     .Verbatim(" gateUID=", ctx.params.Raw("gateUID"))
                     .Id(" scHandler=", newHandler)
                     .Finish(kTerminator));
    // The host may have reported the connection established before the slot
    // was marked; then it is reported here, after the answer.
    EstablishedReport::Of().EndSetup(newHandler);
}

void GateStopCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    const std::string gateUid = ctx.params.Text("gateUID");
    if (handler == 0 || gateUid.empty()) return;
    const uint64 hostHandler = HostHandler(handler);
    int status = 0;
    if (ts3Functions.getConnectionStatus(hostHandler, &status) != ERROR_ok) return;
    if (status > STATUS_DISCONNECTED) ts3Functions.stopConnection(hostHandler, kGateQuitMessage);
    if (TS3StatusData* slot = SlotOf(handler)) slot->Free();
    SendToSocket(AnswerLine("GW_STOP").Text(" gateUID=", gateUid).Piece(" scHandler=-1").Finish(kTerminator));
}

void TestConnectCommand(const CommandContext&) {
    ts3Functions.startConnection(kTestConnectionHandler, "", kTestServerAddress, 0, "TEST", nullptr, nullptr, nullptr);
}

void TestStopCommand(const CommandContext&) {}

void CustomCaptureCommand(const CommandContext& ctx) {
    const uint64 handler = HostHandler(ctx.handler);
    ts3Functions.registerCustomDevice(kCustomDeviceId, kCustomDeviceName, kCustomDeviceRate, kCustomDeviceChannels,
                                      kCustomDeviceRate, kCustomDeviceChannels);
    ts3Functions.openCaptureDevice(handler, nullptr, kCustomDeviceId);
    ts3Functions.processCustomCaptureData(kCustomDeviceId, nullptr, 0);
}

}  // namespace norvane
