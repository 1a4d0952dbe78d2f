// What the plug-in registered with the host: its menu entries (and whether each
// is enabled) and its hotkeys. The loader records them; the user verbs and
// setPluginMenuEnabled read and change them.
#pragma once

#include <optional>
#include <string>

#include "ts3_host_api.h"

namespace sim {

struct MenuEntry {
    PluginMenuType type;
    int id;
    std::string text;
    bool enabled = true;
};

void record_menu_entry(const MenuEntry& entry);
void record_hotkey(const std::string& keyword);
// False when the plug-in registered no entry with this id.
bool set_menu_enabled(int id, bool enabled);
std::optional<MenuEntry> menu_entry(int id);
bool hotkey_registered(const std::string& keyword);

}  // namespace sim
