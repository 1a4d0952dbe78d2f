// State shared by every layer: the host's function table, the plug-in id and
// the host application's path.
#pragma once

#include <atomic>
#include <string>

#include "ts3_host_api.h"

namespace norvane {
constexpr std::size_t kAppPathSize = 512;
constexpr const char* kLogChannel = "Norvane[LINK]";
// Log ids of the plug-in's own log lines: 0 for a notice that belongs to no
// step (the start-up line, the settings dialog's notices).
constexpr uint64 kLogIdGeneral = 0;
constexpr uint64 kLogIdStartup = 100;
constexpr uint64 kLogIdShutdown = 200;
constexpr uint64 kLogIdCommands = 300;
}  // namespace norvane

// Written once by ts3plugin_setFunctionPointers, before any worker thread
// runs; read by every thread.
extern TS3Functions ts3Functions;
// Owned copy of the host's plug-in id; null before registration and after
// shutdown. Written by the host's thread before init and at shutdown, and
// freed there only once every thread that reads it has ended.
extern char* pluginID;
// The host application's folder, NUL-terminated. Written by ts3plugin_init
// before it starts the link's threads, which read it (WHOAMI, GETAPPPATH):
// starting a thread orders the write before every read.
extern char appPath[norvane::kAppPathSize];

namespace norvane {
// True once the host handed over its table; nothing calls the host before.
bool HostAvailable();
void SetHostAvailable(bool available);

// Thin wrappers that tolerate a missing table entry.
void LogLine(const std::string& message, uint64 logId, LogLevel severity = LogLevel_DEBUG,
             const char* channel = kLogChannel);
void ChatLine(const char* text);
// The plug-in id for host calls; never null.
const char* PluginIdText();
// A return code for a host request that takes one.
constexpr std::size_t kReturnCodeSize = 128;
std::string MakeReturnCode();
}  // namespace norvane
