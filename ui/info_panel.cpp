// The plug-in's block in the host's info panel: its version and the build's width.
#include <cstdio>

#include "plugin/state/host_blocks.h"
#include "ts3_plugin_exports.h"

namespace {
constexpr std::size_t kInfoSize = 128;
constexpr int kBuildBits = static_cast<int>(sizeof(void*) * 8);
}  // namespace

const char* ts3plugin_infoTitle() { return "Norvane [LINK]"; }

void ts3plugin_infoData(uint64, uint64, enum PluginItemType, char** data) {
    if (data == nullptr) return;
    char* block = norvane::AllocateForHost<char>(kInfoSize);
    if (block != nullptr) {
        std::snprintf(block, kInfoSize, "Version: [b][color=#008000]\"%s\" - %dBit[/color][/b]", ts3plugin_version(),
                      kBuildBits);
    }
    *data = block;
}
