// Opening, taking over and closing voice server connections.
#pragma once

#include <string>

#include "commands/command_context.h"

namespace norvane {
void GateStartCommand(const CommandContext& ctx);
void GateConnectCommand(const CommandContext& ctx);
void GateStopCommand(const CommandContext& ctx);
void TestConnectCommand(const CommandContext& ctx);
void TestStopCommand(const CommandContext& ctx);
void CustomCaptureCommand(const CommandContext& ctx);

// Each byte taken as an ISO 8859-1 character, encoded as UTF-8.
std::string Latin1ToUtf8(const std::string& text);

// The address "AC_START" connects to.
constexpr const char* kTestServerAddress = "localhost";
}  // namespace norvane
