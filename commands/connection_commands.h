// Opening, taking over and closing voice server connections.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "state/utf8.h"  // Latin1ToUtf8 and IsUtf8, which ChannelPathToUtf8 chooses between

namespace norvane {
void GateStartCommand(const CommandContext& ctx);
void GateConnectCommand(const CommandContext& ctx);
void GateStopCommand(const CommandContext& ctx);
void TestConnectCommand(const CommandContext& ctx);
void TestStopCommand(const CommandContext& ctx);
void CustomCaptureCommand(const CommandContext& ctx);

// A channel path as the host takes it, in UTF-8: a path that is UTF-8 already
// as it is, any other taken as ISO 8859-1 (a Latin-1 name with letters
// beyond ASCII is almost never valid UTF-8).
std::string ChannelPathToUtf8(const std::string& path);

// The address "AC_START" connects to.
constexpr const char* kTestServerAddress = "localhost";
}  // namespace norvane
