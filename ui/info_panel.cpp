// The plug-in's block in the host's info panel: its version, the build's
// width, and the link's state (where it listens or why not, and whether a
// Commander is connected).
#include <cstdio>
#include <string>

#include "link/controller_link.h"
#include "state/exception_guard.h"
#include "state/host_blocks.h"
#include "ts3_plugin_exports.h"

namespace {
// Room for the version line and a link line with the system's reason.
constexpr std::size_t kInfoSize = 1024;
constexpr int kBuildBits = static_cast<int>(sizeof(void*) * 8);

std::string LinkLine() {
    const norvane::LinkState state = norvane::CurrentLinkState();
    if (state.port.empty()) return "Link: " + state.notListening;  // the listener has not read its port yet
    const std::string where = "127.0.0.1:" + state.port;
    if (!state.listening) return "Link: not listening on " + where + ": " + state.notListening;
    return "Link: listening on " + where + ", " +
           (state.commanderConnected ? "a Commander is connected" : "no Commander connected");
}
}  // namespace

const char* ts3plugin_infoTitle() { return "Norvane [LINK]"; }

void ts3plugin_infoData(uint64, uint64, enum PluginItemType, char** data) {
    if (data == nullptr) return;
    char* block = norvane::AllocateForHost<char>(kInfoSize);
    if (block != nullptr) {
        // Without the link's line (memory short) the version still shows.
        std::string link;
        norvane::Guarded([&] { link = "\n" + LinkLine(); });
        std::snprintf(block, kInfoSize, "Version: [b][color=#008000]\"%s\" - %dBit[/color][/b]%s", ts3plugin_version(),
                      kBuildBits, link.c_str());
    }
    *data = block;
}
