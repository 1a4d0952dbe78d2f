#include "commands/own_client_commands.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "link/controller_socket.h"
#include "state/host_globals.h"
#include "state/utf8.h"

namespace norvane {
namespace {
constexpr const char* kAudioCleanupKeys[] = {"denoise", "agc", "echo_canceling"};
constexpr const char* kPlaybackVolumeKey = "volume_factor_wave";

void Flush(uint64 h) { ts3Functions.flushClientSelfUpdates(h, MakeReturnCode().c_str()); }

void SetPreprocessor(uint64 h, const char* key, const char* value) {
    ts3Functions.setPreProcessorConfigValue(h, key, value);
}

// A flag command: the "status" number passed on as it is; flushed when taken.
void SetFlag(const CommandContext& ctx, std::size_t flag) {
    const uint64 h = HostHandler(ctx.handler);
    // A value the host refuses leaves nothing to send, hence no flush.
    if (ts3Functions.setClientSelfVariableAsInt(h, flag, ctx.params.Number("status")) == ERROR_ok) Flush(h);
}

// Handler id and length are echoed as text. Status 1 goes with error 0; status 0 goes with 404 for
// a file that cannot be read and 100 when the host refuses to play it.
void SendWavePlayer(const CommandContext& ctx, int status, const std::string& len, int error) {
    SendToSocket(AnswerLine("WAVEPLAYER")
                     .Verbatim(" scHandler=", ctx.params.Raw("scHandler"))
                     .Number(" status=", status)
                     .Verbatim(" len=", len)
                     .Number(" error=", error)
                     .Finish(kTerminator));
}
}  // namespace

void VoiceActivationCommand(const CommandContext& ctx) {
    const uint64 h = HostHandler(ctx.handler);
    const std::int32_t status = ctx.params.Number("status");
    const std::string& level = ctx.params.Raw("level");
    // Status 0 closes the input and, if the host accepts that, turns voice detection off. Status 1
    // needs a level as well; without one, or with any other status, nothing is changed.
    if (status == 0) {
        if (ts3Functions.setClientSelfVariableAsInt(h, CLIENT_INPUT_DEACTIVATED, 1) != ERROR_ok) return;
        Flush(h);
        SetPreprocessor(h, "vad", "false");
    } else if (status == 1 && !level.empty()) {
        for (const char* key : kAudioCleanupKeys) SetPreprocessor(h, key, "false");
        if (ts3Functions.setClientSelfVariableAsInt(h, CLIENT_INPUT_DEACTIVATED, 0) != ERROR_ok) return;
        // The level is set only once detection is on. The flush below runs either way, because the
        // input state has already been changed.
        if (ts3Functions.setPreProcessorConfigValue(h, "vad", "true") == ERROR_ok) {
            SetPreprocessor(h, "voiceactivation_level", level.c_str());
        }
        Flush(h);
    }
}

void PushToTalkCommand(const CommandContext& ctx) {
    const uint64 h = HostHandler(ctx.handler);
    // Detection goes off whatever the status, so that from here on the input state alone decides
    // whether the microphone is open.
    SetPreprocessor(h, "vad", "false");
    for (const char* key : kAudioCleanupKeys) SetPreprocessor(h, key, "false");
    // The host variable means the opposite of "status": 0 gives 1 (closed), any other number gives
    // 0 (open).
    const int deactivated = ctx.params.Number("status") == 0 ? 1 : 0;
    if (ts3Functions.setClientSelfVariableAsInt(h, CLIENT_INPUT_DEACTIVATED, deactivated) == ERROR_ok) Flush(h);
}

void NicknameCommand(const CommandContext& ctx) {
    const uint64 h = HostHandler(ctx.handler);
    // Cut at a whole character: a name cut inside one is refused or garbled.
    const std::string nickname = CutAtWholeCharacter(ctx.params.Text("nickname"), kNicknameLimit);
    ts3Functions.setClientSelfVariableAsString(h, CLIENT_NICKNAME, nickname.c_str());
    Flush(h);
}

void ChannelCommanderCommand(const CommandContext& ctx) { SetFlag(ctx, CLIENT_IS_CHANNEL_COMMANDER); }
void AwayCommand(const CommandContext& ctx) { SetFlag(ctx, CLIENT_AWAY); }
void MicrophoneMuteCommand(const CommandContext& ctx) { SetFlag(ctx, CLIENT_INPUT_MUTED); }
void SoundMuteCommand(const CommandContext& ctx) { SetFlag(ctx, CLIENT_OUTPUT_MUTED); }

void DescriptionCommand(const CommandContext& ctx) {
    // No handler test: a slot that is not active still acts; an id without
    // a slot has no own client and does nothing.
    const std::int64_t handler = ctx.handler;
    const TS3StatusData* slot = SlotOf(handler);
    if (slot == nullptr) return;
    const uint64 h = HostHandler(handler);
    const std::string text = CutAtWholeCharacter(ctx.params.Text("text"), kDescriptionLimit);
    ts3Functions.setClientSelfVariableAsString(h, CLIENT_META_DATA, text.c_str());
    const std::string returnCode = MakeReturnCode();
    ts3Functions.flushClientSelfUpdates(h, returnCode.c_str());
    ts3Functions.requestClientEditDescription(h, static_cast<anyID>(slot->ownClientId.load()), text.c_str(),
                                              returnCode.c_str());
    Flush(h);
}

void WaveLevelCommand(const CommandContext& ctx) {
    const uint64 h = HostHandler(ctx.handler);
    ts3Functions.setPlaybackConfigValue(h, kPlaybackVolumeKey, ctx.params.Raw("level").c_str());
}

void PlayWaveCommand(const CommandContext& ctx) {
    const uint64 h = HostHandler(ctx.handler);
    // Set before the file is tested, so the new volume stays even when the answer is 404.
    ts3Functions.setPlaybackConfigValue(h, kPlaybackVolumeKey, ctx.params.Raw("level").c_str());
    const std::string file = ctx.params.Text("file");
    if (!IsReadableFile(file)) {
        SendWavePlayer(ctx, 0, "0", 404);
    } else if (ts3Functions.playWaveFile(h, file.c_str()) == ERROR_ok) {
        SendWavePlayer(ctx, 1, ctx.params.Raw("len"), 0);
    } else {
        SendWavePlayer(ctx, 0, "0", 100);
    }
}

// Tests type and access separately: a directory fails the first, a file without read permission
// the second. The path is taken as UTF-8 whatever the system's own encoding.
bool IsReadableFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    const std::filesystem::path name = std::filesystem::u8path(path);
    // The overload with an error code reports a missing or unreachable path as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(name, error)) return false;
    // The stream is a temporary, so the file is closed again before the function returns.
    return std::ifstream(name, std::ios::binary).is_open();
}

}  // namespace norvane
