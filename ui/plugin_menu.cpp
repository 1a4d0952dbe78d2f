// The two context-menu entries and the report of a chosen one to the Commander.
#include <iterator>
#include <string>

#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/exception_guard.h"
#include "state/host_blocks.h"
#include "state/host_globals.h"
#include "state/host_results.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
// The host gets these ids with the entries and hands the chosen one back to
// ts3plugin_onMenuItemEvent, where ReportMenuChoice compares it with the same constants.
constexpr int kRegisterClientId = 1;
constexpr int kMoveInChannelId = 2;
constexpr std::size_t kMenuSlots = 3;  // two entries and the null that ends the array

struct MenuEntry {
    PluginMenuType type;
    int id;
    const char* text;
    const char* icon;
};
constexpr MenuEntry kMenu[] = {
    {PLUGIN_MENU_TYPE_CLIENT, kRegisterClientId, "Register Client", "1.png"},
    {PLUGIN_MENU_TYPE_CHANNEL, kMoveInChannelId, "MOVE in Channel", "1.png"},
};
// Two entries and the null make 3. An entry added to kMenu without raising kMenuSlots stops the
// build here; otherwise the closing null would be written past the array.
static_assert(std::size(kMenu) + 1 == kMenuSlots);

// True when the host gave the text and out holds it; the caller leaves the field out of its line
// otherwise.
bool ClientText(uint64 handler, anyID client, std::size_t property, std::string& out) {
    return ReadHostText(
        [&](char** text) { return ts3Functions.getClientVariableAsString(handler, client, property, text); }, out);
}
}  // namespace

PluginMenuItem* createMenuItem(PluginMenuType type, int id, const char* text, const char* icon) {
    auto* item = AllocateForHost<PluginMenuItem>();
    if (item == nullptr) return nullptr;
    item->type = type;
    item->id = id;
    CopyBounded(item->text, sizeof item->text, text);
    CopyBounded(item->icon, sizeof item->icon, icon);
    return item;
}
void ReportMenuChoice(uint64 serverConnectionHandlerID, PluginMenuType type, int menuItemID, uint64 selectedItemID);
}  // namespace norvane

void ts3plugin_initMenus(struct PluginMenuItem*** menuItems, char** menuIcon) {
    using namespace norvane;
    // The two out-parameters are served independently, so a null one does not keep the other from
    // being filled.
    if (menuItems != nullptr) {
        auto** items = AllocateForHost<PluginMenuItem*>(kMenuSlots);
        if (items != nullptr) {
            std::size_t filled = 0;
            for (const MenuEntry& entry : kMenu) {
                // A record that cannot be had ends the array early rather than leaving a gap.
                PluginMenuItem* item = createMenuItem(entry.type, entry.id, entry.text, entry.icon);
                if (item == nullptr) break;
                items[filled++] = item;
            }
            items[filled] = nullptr;
        }
        *menuItems = items;
    }
    if (menuIcon != nullptr) {
        char* icon = AllocateForHost<char>(PLUGIN_MENU_BUFSZ);
        CopyBounded(icon, PLUGIN_MENU_BUFSZ, "t.png");
        *menuIcon = icon;
    }
}

void ts3plugin_onMenuItemEvent(uint64 serverConnectionHandlerID, enum PluginMenuType type, int menuItemID,
                               uint64 selectedItemID) {
    using namespace norvane;
    // Building the report allocates strings and can throw, so it runs inside Guarded rather than
    // directly in the host's callback.
    Guarded([&] { ReportMenuChoice(serverConnectionHandlerID, type, menuItemID, selectedItemID); });
}

namespace norvane {
void ReportMenuChoice(uint64 serverConnectionHandlerID, PluginMenuType type, int menuItemID, uint64 selectedItemID) {
    // Type and id must both match: a channel entry with id 1 is neither choice, and nothing is
    // sent for it.
    const bool move = type == PLUGIN_MENU_TYPE_CHANNEL && menuItemID == kMoveInChannelId;
    const bool registerClient = type == PLUGIN_MENU_TYPE_CLIENT && menuItemID == kRegisterClientId;
    if (!move && !registerClient) return;
    const uint64 h = serverConnectionHandlerID;
    // A handler without a slot reads the blank record: fromID=0.
    const std::int32_t subject =
        move ? SlotOrBlank(h).ownClientId.load() : static_cast<std::int32_t>(static_cast<anyID>(selectedItemID));
    // The host's calls take an anyID, while the line prints subject as the wider signed number.
    // For a move this is the user's own client, for a registration the client that was clicked.
    const auto client = static_cast<anyID>(subject);

    LineBuilder line(kEventLine, "REMOTE");
    line.Id(" scHandler=", h).Number(" fromID=", subject);
    std::string text;
    // A failed query drops its field but not the report, so a reader of the line cannot count on
    // fromUID, fromNick or, for a registration, fromCHAN being there.
    if (ClientText(h, client, CLIENT_UNIQUE_IDENTIFIER, text)) line.Text(" fromUID=", text);
    if (ClientText(h, client, CLIENT_NICKNAME, text)) line.Text(" fromNick=", text);
    if (move) {
        // For a move the selected item is itself the channel: choosing channel 12 as client 5
        // reports fromID 5 and fromCHAN 12. For a registration the item is a client, so its
        // channel has to be asked for.
        line.Id(" fromCHAN=", selectedItemID);
    } else {
        uint64 channel = 0;
        if (ts3Functions.getChannelOfClient(h, client, &channel) == ERROR_ok) line.Id(" fromCHAN=", channel);
    }
    line.Piece(move ? " cmd=move" : " cmd=register");
    SendToSocket(line.Finish(kTerminator));
}
}  // namespace norvane
