/*
 * Holds the host state that the other layers share and passes log and chat lines through the
 * host's function table, dropping a line quietly while the host is marked unavailable or the entry
 * is null.
 */
#include "state/host_globals.h"

TS3Functions ts3Functions{};
char* pluginID = nullptr;
char appPath[norvane::kAppPathSize] = {};

namespace norvane {
namespace {
std::atomic<bool> hostAvailable{false};
}

bool HostAvailable() { return hostAvailable.load(); }
void SetHostAvailable(bool available) { hostAvailable.store(available); }

void LogLine(const std::string& message, uint64 logId, LogLevel severity, const char* channel) {
    if (HostAvailable() && ts3Functions.logMessage != nullptr) {
        ts3Functions.logMessage(message.c_str(), severity, channel, logId);
    }
}

void ChatLine(const char* text) {
    if (HostAvailable() && ts3Functions.printMessageToCurrentTab != nullptr) {
        ts3Functions.printMessageToCurrentTab(text);
    }
}

const char* PluginIdText() { return pluginID != nullptr ? pluginID : ""; }

std::string MakeReturnCode() {
    char buffer[kReturnCodeSize] = {};
    ts3Functions.createReturnCode(PluginIdText(), buffer, sizeof buffer);
    // Forces an ending NUL, so building the string stops inside the buffer even if all 128 bytes
    // were filled.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}
}  // namespace norvane
