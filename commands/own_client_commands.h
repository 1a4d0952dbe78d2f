// The own client's state on one connection: voice activation, push-to-talk,
// nickname, flags, description, sound-file volume and playing.
#pragma once

#include <cstddef>
#include <string>

#include "commands/command_context.h"

namespace norvane {
void VoiceActivationCommand(const CommandContext& ctx);
void PushToTalkCommand(const CommandContext& ctx);
void NicknameCommand(const CommandContext& ctx);
void ChannelCommanderCommand(const CommandContext& ctx);
void AwayCommand(const CommandContext& ctx);
void MicrophoneMuteCommand(const CommandContext& ctx);
void SoundMuteCommand(const CommandContext& ctx);
void DescriptionCommand(const CommandContext& ctx);
void WaveLevelCommand(const CommandContext& ctx);
void PlayWaveCommand(const CommandContext& ctx);

constexpr std::size_t kNicknameLimit = 64;
constexpr std::size_t kDescriptionLimit = 255;

// Whether path (UTF-8) names a regular file that can be opened for reading.
bool IsReadableFile(const std::string& path);
}  // namespace norvane
