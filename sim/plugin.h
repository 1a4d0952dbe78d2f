// A loaded plug-in library ("gate"): its entry points as the host resolves them.
// Each gate would be its own copy of the library file, so it gets its own
// globals; today the simulator loads one.
#pragma once

#include <string>

#include "ts3_plugin_exports.h"

namespace sim {

struct Plugin {
    void* library = nullptr;
    std::string path;
    std::string id;  // handed over with ts3plugin_registerPluginID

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

// The gate the host functions serve. Written once by the loader before the
// plug-in runs, read-only afterwards.
Plugin& gate();

// Loading and unloading as the voice client does it; each prints its news.
// load_plugin returns false (after printing ERROR) when the library is unusable.
bool load_plugin(const std::string& path);
// Hands over the table and the id, calls init (its result is returned), then
// asks for menus and hotkeys when init succeeded.
int start_plugin();
void stop_plugin();

}  // namespace sim
