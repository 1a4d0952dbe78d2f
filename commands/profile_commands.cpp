// "GETPROFILES": capture, playback and identity profiles, then the bookmarks.
#include "commands/profile_commands.h"

#include "commands/bounded_list.h"
#include "link/controller_socket.h"
#include "link/syntax/escaping.h"
#include "state/host_globals.h"
#include "state/host_results.h"

namespace norvane {
namespace {
// Ties a profile list of the host to the start of its answer line. The type number is part of the
// fixed text, not computed from the enum value, so a new entry needs both halves written to match.
struct ProfileKind {
    PluginGuiProfile kind;
    const char* keyword;
};
// The answers go out in the order of this table.
constexpr ProfileKind kProfileKinds[] = {
    {PLUGIN_GUI_SOUND_CAPTURE, "PROFILES type=0"},
    {PLUGIN_GUI_SOUND_PLAYBACK, "PROFILES type=1"},
    {PLUGIN_GUI_IDENTITY, "PROFILES type=4"},
};

// Sends one list. When the host refuses it, no line goes out and the caller simply moves on to the
// next kind.
void SendProfiles(const ProfileKind& kind) {
    int defaultIndex = 0;
    HostResult<char*> names;
    if (!names.Accept(ts3Functions.getProfileList(kind.kind, &defaultIndex, names.Out()))) return;
    BoundedList items;
    // The host ends the array with a null pointer and gives no count. An empty list skips the loop
    // and is still answered, with nothing after items=.
    for (char* const* name = names.Get(); *name != nullptr; ++name) {
        // Escaped before it is added, so that the bound applies to the text as sent. The first
        // refused name ends the list, which keeps the items an unbroken run from the host's first
        // entry and the default index in the same numbering.
        if (!items.Add(string_escape(*name))) break;
    }
    SendToSocket(AnswerLine(kind.keyword)
                     .Number(" default=", defaultIndex)
                     .Verbatim(" items=", items.Text())
                     .Finish(kTerminator));
}

// Unlike the profiles, an empty bookmark list gives no line at all.
void SendBookmarks() {
    HostResult<PluginBookmarkList> list;
    if (!list.Accept(ts3Functions.getBookmarkList(list.Out()))) return;
    const int count = list.Get()->itemcount;
    if (count <= 0) return;
    // Names and ids are two lists in step: a bookmark goes into both or neither.
    BoundedList names;
    BoundedList uids;
    const PluginBookmarkItem* items = list.Get()->items;
    for (int i = 0; i < count; ++i) {
        const PluginBookmarkItem& item = items[i];
        // Tested before uuid is read: in the host's struct that member shares its storage with a
        // folder's nested list. The bookmarks inside a folder are not visited.
        if (item.isFolder != 0) continue;
        const std::string name = string_escape(TextOrEmpty(item.name));
        const std::string uid = string_escape(TextOrEmpty(item.uuid));
        if (!names.Fits(name) || !uids.Fits(uid)) break;
        names.Add(name);
        uids.Add(uid);
    }
    // The count is the host's total with folders included: three bookmarks and two folders give
    // count=5 and three names.
    SendToSocket(AnswerLine("PROFILES type=10")
                     .Number(" count=", count)
                     .Verbatim(" items=", names.Text())
                     .Verbatim(" uids=", uids.Text())
                     .Finish(kTerminator));
}
}  // namespace

void ProfilesCommand(const CommandContext&) {
    for (const ProfileKind& kind : kProfileKinds) SendProfiles(kind);
    SendBookmarks();
}

}  // namespace norvane
