// Three hotkeys the host lets the user bind; pressing one does nothing yet.
#include <iterator>

#include "state/host_blocks.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
struct HotkeyEntry {
    const char* keyword;
    const char* description;
};
constexpr HotkeyEntry kHotkeys[] = {
    {"keyword_1", "Test hotkey 1"},
    {"keyword_2", "Test hotkey 2"},
    {"keyword_3", "Test hotkey 3"},
};
constexpr std::size_t kHotkeySlots = std::size(kHotkeys) + 1;  // and the null that ends the array
}  // namespace

// Returns null when no block can be had, and the caller then stops filling. Both strings are
// copied into the record's own arrays, bounded by the size of each, so the record does not point
// into kHotkeys.
PluginHotkey* createHotkey(const char* keyword, const char* description) {
    auto* hotkey = AllocateForHost<PluginHotkey>();
    if (hotkey == nullptr) return nullptr;
    CopyBounded(hotkey->keyword, sizeof hotkey->keyword, keyword);
    CopyBounded(hotkey->description, sizeof hotkey->description, description);
    return hotkey;
}
}  // namespace norvane

void ts3plugin_initHotkeys(struct PluginHotkey*** hotkeys) {
    using namespace norvane;
    if (hotkeys == nullptr) return;
    auto** keys = AllocateForHost<PluginHotkey*>(kHotkeySlots);
    if (keys != nullptr) {
        std::size_t filled = 0;
        for (const HotkeyEntry& entry : kHotkeys) {
            PluginHotkey* key = createHotkey(entry.keyword, entry.description);
            // Stopping here leaves no gap in the array: if the second record fails, filled is 1
            // and the null lands in keys[1]. With all three made it lands in keys[3], the last of
            // the four slots.
            if (key == nullptr) break;
            keys[filled++] = key;
        }
        keys[filled] = nullptr;
    }
    *hotkeys = keys;
}

void ts3plugin_onHotkeyEvent(const char*) {}
void ts3plugin_onHotkeyRecordedEvent(const char*, const char*) {}
