// A loaded plug-in library ("gate"): its entry points as the host resolves them.
// Every gate is its own copy of the library file, so it has its own globals.
#pragma once

#include <string>

#include "ts3_plugin_exports.h"

namespace sim {

struct Plugin {
    void* library = nullptr;
    std::string path;
    std::string id;   // handed over with ts3plugin_registerPluginID
    std::string dir;  // its working directory; empty: the simulator's own

    decltype(&ts3plugin_name) name = nullptr;
    decltype(&ts3plugin_version) version = nullptr;
    decltype(&ts3plugin_apiVersion) api_version = nullptr;
    decltype(&ts3plugin_author) author = nullptr;
    decltype(&ts3plugin_description) description = nullptr;
    decltype(&ts3plugin_setFunctionPointers) set_function_pointers = nullptr;
    decltype(&ts3plugin_init) init = nullptr;
    decltype(&ts3plugin_shutdown) shutdown = nullptr;
    decltype(&ts3plugin_registerPluginID) register_plugin_id = nullptr;
    decltype(&ts3plugin_freeMemory) free_memory = nullptr;
    decltype(&ts3plugin_initMenus) init_menus = nullptr;
    decltype(&ts3plugin_initHotkeys) init_hotkeys = nullptr;
    decltype(&ts3plugin_commandKeyword) command_keyword = nullptr;
    decltype(&ts3plugin_processCommand) process_command = nullptr;
    decltype(&ts3plugin_infoTitle) info_title = nullptr;
    decltype(&ts3plugin_infoData) info_data = nullptr;
    decltype(&ts3plugin_offersConfigure) offers_configure = nullptr;
    decltype(&ts3plugin_configure) configure = nullptr;

    decltype(&ts3plugin_onConnectStatusChangeEvent) on_connect_status = nullptr;
    decltype(&ts3plugin_onTalkStatusChangeEvent) on_talk_status = nullptr;
    decltype(&ts3plugin_onClientMoveEvent) on_client_move = nullptr;
    decltype(&ts3plugin_onClientMoveMovedEvent) on_client_move_moved = nullptr;
    decltype(&ts3plugin_onTextMessageEvent) on_text_message = nullptr;
    decltype(&ts3plugin_onClientPokeEvent) on_client_poke = nullptr;
    decltype(&ts3plugin_onPluginCommandEvent) on_plugin_command = nullptr;
    decltype(&ts3plugin_onMenuItemEvent) on_menu_item = nullptr;
    decltype(&ts3plugin_onHotkeyEvent) on_hotkey = nullptr;
    decltype(&ts3plugin_onClientSelfVariableUpdateEvent) on_self_variable = nullptr;
    decltype(&ts3plugin_onServerErrorEvent) on_server_error = nullptr;
    decltype(&ts3plugin_onServerPermissionErrorEvent) on_permission_error = nullptr;
    decltype(&ts3plugin_onClientDBIDfromUIDEvent) on_dbid_from_uid = nullptr;
    decltype(&ts3plugin_onChannelPermListEvent) on_channel_perm = nullptr;
    decltype(&ts3plugin_onChannelPermListFinishedEvent) on_channel_perm_finished = nullptr;
    decltype(&ts3plugin_onClientPermListEvent) on_client_perm = nullptr;
    decltype(&ts3plugin_onClientPermListFinishedEvent) on_client_perm_finished = nullptr;
};

// The current gate (see gates.h), or gate n (1-based). Written by the loader
// before the plug-ins run, read-only afterwards.
Plugin& gate();
Plugin& gate(int n);

// Loading and unloading as the voice client does it; each prints its news.
// load_plugin loads gate 1 in the simulator's directory; load_gate copies the
// library into dir and loads the copy as the next gate, which runs in dir.
// Both return false (after printing ERROR) when the library is unusable.
bool load_plugin(const std::string& path);
bool load_gate(const std::string& path, const std::string& dir);
// For every gate: hands over its table and the id, calls init, then asks for
// menus and hotkeys when init succeeded. The first non-zero init result is
// returned.
int start_plugin();
// Shuts every gate down (side by side) and unloads them. With
// enable_short_shutdown the process may instead exit with exit_status as soon
// as every thread the plug-ins started has ended (the library stays loaded).
void stop_plugin(int exit_status);
void enable_short_shutdown();

}  // namespace sim
