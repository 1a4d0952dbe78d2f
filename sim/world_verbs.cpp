// "world ..." verbs: change the simulated world directly, raising no event.
#include <algorithm>

#include "control.h"
#include "host_ops.h"
#include "world.h"

namespace sim {

namespace {

// Runs fn on the world under its mutex; fn returns an error text or "".
template <class Fn>
std::string with_world(Fn fn) {
    // The lock is held until fn has returned and its result is built, so a verb's checks and its
    // changes form one step for every other thread. It is the exclusive lock and not recursive: fn
    // must not call anything that takes the world's lock again, such as set_talking or with_world
    // itself.
    World& w = world();
    WorldLock lock(w.mutex);
    return fn(w);
}

// Tells whether a folder with this full path exists; the caller holds the mutex. Each entry stores
// only its own name and its parent's path, so the two are joined for the comparison: folder
// "Servers" and name "Alpha" match "Servers/Alpha", while a top-level entry is compared by name
// alone. An ordinary bookmark of the same name does not count.
bool has_folder(World& w, const std::string& path) {
    for (const Bookmark& b : w.bookmarks)
        if (b.is_folder && (b.folder.empty() ? b.name : b.folder + "/" + b.name) == path) return true;
    return false;
}

// Shared by the verbs that set one number. value_index says which argument holds the value: 1 when
// the verb fixes the flag itself, 2 when the flag is argument 1.
std::string set_client_number(const Args& a, std::size_t flag, std::size_t value_index) {
    anyID clid = a.id16(0);
    int value = a.i32(value_index);
    return with_world([&](World& w) -> std::string {
        Client* c = w.client(clid);
        if (!c) return "no client " + std::to_string(clid);
        // This may add an entry to the map, which is allowed only under the exclusive lock that
        // with_world takes.
        c->numbers[flag] = value;
        return "";
    });
}

}  // namespace

// The table of verbs, built on the first call. Argument indexes count from 0 after the verb's
// name, and an argument in square brackets may be absent, so the handlers ask has() before they
// read it. A handler returns an error text, or an empty one when it succeeded. Lambdas that return
// both a string and a literal declare std::string as their result, because the two types could not
// be deduced as one.
const std::vector<Verb>& world_verbs() {
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // static objects are destroyed at exit.
    static const std::vector<Verb>* verbs = new std::vector<Verb>{
        {"world server_name", "name:text", "the virtual server's name (VIRTUALSERVER_NAME)",
         "world server_name \"Alpha Base\"", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 w.server_name = a.text(0);
                 return std::string();
             });
         }},
        {"world lib_version", "text:text", "what getClientLibVersion answers",
         "world lib_version \"3.6.2 [Build: 1700000000]\"", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 w.lib_version = a.text(0);
                 return std::string();
             });
         }},
        {"world app_path", "path:text", "what getAppPath answers", "world app_path /opt/voiceclient/", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 w.app_path = a.text(0);
                 return std::string();
             });
         }},
        {"world next_handler", "sch:u64", "the handler id the next connect hands out (then counted up)",
         "world next_handler 2", true,
         [](const Args& a) {
             // In the counter 0 counts as 1, so it cannot serve as an id to hand out.
             if (a.u64(0) == 0) return std::string("handler id 0 names no connection");
             return with_world([&](World& w) {
                 // Each gate counts its own handler ids, hence here() rather than one number for
                 // the world.
                 w.next_handler.here() = a.u64(0);
                 return std::string();
             });
         }},
        {"world next_client", "clid:id16",
         "the own client id of the next connection (then counted up, passing over ids in use, which "
         "\"SIM: world next_client N is in use; ...\" says); 0: one above the largest in use; an id in use "
         "now is refused",
         "world next_client 7", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 const anyID id = a.id16(0);
                 // 0 skips the check because it asks for automatic choice. Check and assignment
                 // share one lock, so no connection can take the id in between. An id counts as
                 // used also when a connection has reserved it for its own client.
                 if (id != 0 && w.client_id_in_use(id)) return "client id " + std::to_string(id) + " is in use";
                 w.next_client = id;
                 return std::string();
             });
         }},
        {"world default_channel", "chid:u64", "where a connect lands when its channel path matches nothing",
         "world default_channel 12", true,
         [](const Args& a) {
             return with_world([&](World& w) -> std::string {
                 // An unknown channel is refused and the earlier default stays as it was.
                 if (!w.channel(a.u64(0))) return "no channel " + a.text(0);
                 w.default_channel = a.u64(0);
                 return "";
             });
         }},
        {"world connect_delay", "ms:ms", "how long a connect waits before its statuses 1 to 4 (default 50)",
         "world connect_delay 0", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 w.connect_delay_ms = a.u32(0);
                 return std::string();
             });
         }},
        {"world stop_event", "when:text",
         "when stopConnection raises its status 0 event: \"later\" on the event thread after connect_delay ms\n"
         "      (default) or \"inside\" the call, on the plug-in's calling thread, before it returns (every gate)",
         "world stop_event inside", true,
         [](const Args& a) {
             const std::string when = a.text(0);
             // Checked before the word is reduced to a flag: without this a misspelt word would
             // silently count as "later".
             if (when != "later" && when != "inside") return "when is \"later\" or \"inside\", not " + when;
             return with_world([&](World& w) {
                 w.stop_reports_inside = when == "inside";
                 return std::string();
             });
         }},
        {"world channel", "chid:u64 parent:u64 name:text", "add a channel or change one (parent 0: top level)",
         "world channel 12 0 Lobby", true,
         [](const Args& a) {
             // 0 is taken: as a parent it means the top level, and as the result of a path lookup
             // it means no channel.
             if (a.u64(0) == 0) return std::string("channel id 0 names no channel");
             return with_world([&](World& w) {
                 Channel* c = w.channel(a.u64(0));
                 if (!c) {
                     // A new channel goes to the end, so the first channel, which is the default
                     // while default_channel is 0, stays the same. The pointer is fetched after
                     // push_back because growing the vector may move its elements.
                     w.channels.push_back(Channel{a.u64(0), 0, ""});
                     c = &w.channels.back();
                 }
                 c->parent = a.u64(1);
                 c->name = a.text(2);
                 return std::string();
             });
         }},
        {"world client", "clid:id16 uid:text nickname:text chid:u64 [talking:i32] [input_muted:i32] [output_muted:i32]",
         "add a client or change one", "world client 5 BobUID= Bob 12 0 0 0", true,
         [](const Args& a) {
             if (a.id16(0) == 0) return std::string("client id 0 names no client");
             return with_world([&](World& w) {
                 // Goes through place_client for new and known clients alike, since it alone keeps
                 // the per-channel index in step.
                 Client& c = w.place_client(a.id16(0), a.u64(3));
                 c.id = a.id16(0);
                 c.texts[CLIENT_UNIQUE_IDENTIFIER] = a.text(1);
                 c.texts[CLIENT_NICKNAME] = a.text(2);
                 const std::size_t flags[] = {CLIENT_FLAG_TALKING, CLIENT_INPUT_MUTED, CLIENT_OUTPUT_MUTED};
                 // Arguments 4, 5 and 6 are the talking, input and output flags in that order. A
                 // missing one is written as 0, not left alone: "world client 5 BobUID= Bob 12 1"
                 // sets talking to 1 and clears both mute flags, even if the client had them set.
                 for (std::size_t i = 0; i < 3; ++i) c.numbers[flags[i]] = a.has(4 + i) ? a.i32(4 + i) : 0;
                 return std::string();
             });
         }},
        {"world talking", "clid:id16 talking:i32", "set a client's talking flag", "world talking 5 1", true,
         [](const Args& a) { return set_client_number(a, CLIENT_FLAG_TALKING, 1); }},
        {"world client_int", "clid:id16 flag:u32 value:i32", "set any number property of a client",
         "world client_int 5 5 1", true, [](const Args& a) { return set_client_number(a, a.u32(1), 2); }},
        {"world move", "clid:id16 chid:u64", "put a client into another channel", "world move 5 1", true,
         [](const Args& a) {
             return with_world([&](World& w) -> std::string {
                 // place_client adds a client it does not know, so without this check a move of an
                 // unknown id would create a client with no identifier or nickname.
                 if (!w.client(a.id16(0))) return "no client " + a.text(0);
                 w.place_client(a.id16(0), a.u64(1));
                 return "";
             });
         }},
        {"world avatar", "clid:id16 state:text [path:text]",
         "what getAvatar answers for a client: none (0x501, the default), pending (0 with an empty path) "
         "or ready with the file's path",
         "world avatar 5 ready /tmp/avatar_5", true,
         [](const Args& a) {
             const std::string& state = a.text(1);
             if (state != "none" && state != "pending" && state != "ready")
                 return std::string("state must be none, pending or ready");
             // The two sides must agree: "ready" without a path is true against false, "none" with
             // a path is false against true, and both are refused.
             if ((state == "ready") != a.has(2)) return std::string("a path goes with ready, and only with it");
             return with_world([&](World& w) -> std::string {
                 Client* c = w.client(a.id16(0));
                 if (!c) return "no client " + a.text(0);
                 // The optional carries all three states: no value for none, an empty string for
                 // pending, a path for ready.
                 if (state == "none") c->avatar.reset();
                 else c->avatar = state == "ready" ? a.text(2) : "";
                 return "";
             });
         }},
        {"world remove_client", "clid:id16", "take a client out of the world", "world remove_client 5", true,
         [](const Args& a) {
             return with_world([&](World& w) -> std::string {
                 if (!w.remove_client(a.id16(0))) return "no client " + a.text(0);
                 return "";
             });
         }},
        {"world bookmark", "uuid:text name:text [nickname:text] [channel:text] [folder:text]",
         "add a bookmark; a connect to it uses nickname (default: the name) and the channel path; folder: "
         "the \"/\"-joined path of the folder it is in (made with world bookmark_folder), default the top",
         "world bookmark 0b5c1f3e-1111 \"Alpha Base\" \"Gate 1\" Lobby", true,
         [](const Args& a) {
             return with_world([&](World& w) -> std::string {
                 const std::string folder = a.has(4) ? a.text(4) : "";
                 // Checked before anything is added, so a refused verb leaves the bookmark list
                 // unchanged.
                 if (!folder.empty() && !has_folder(w, folder)) return "no bookmark folder " + folder;
                 Bookmark* b = w.bookmark(a.text(0));
                 if (!b) {
                     // Only the identifier and the folder are filled in here; the remaining fields
                     // are set below, for a new and an existing bookmark alike.
                     w.bookmarks.push_back(Bookmark{a.text(0), "", "", "", folder, false});
                     b = &w.bookmarks.back();
                 }
                 b->name = a.text(1);
                 // An omitted nickname is stored empty, which stands for the bookmark's name, and
                 // an omitted channel likewise stands for the default channel. Repeating the verb
                 // without them therefore resets both.
                 b->nickname = a.has(2) ? a.text(2) : "";
                 b->channel = a.has(3) ? a.text(3) : "";
                 return "";
             });
         }},
        {"world bookmark_folder", "path:text",
         "add a bookmark folder; a path \"A/B\" makes folder B inside A (and A at the top if missing)",
         "world bookmark_folder Servers/Alpha", true,
         [](const Args& a) {
             return with_world([&](World& w) -> std::string {
                 std::string parent;
                 std::size_t start = 0;
                 const std::string& path = a.text(0);
                 // Each pass handles one folder name, from the top down. For "Servers/Alpha" the
                 // first pass adds "Servers" with an empty parent; the second adds "Alpha" with
                 // parent "Servers" and returns, as no slash is left.
                 for (;;) {
                     const std::size_t slash = path.find('/', start);
                     const std::string name =
                         path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                     // Catches an empty path, a leading or trailing slash and two slashes in a
                     // row.
                     if (name.empty()) return "empty folder name in " + path;
                     const std::string full = parent.empty() ? name : parent + "/" + name;
                     // Levels that exist already are passed over, so repeating a path adds no
                     // duplicates. A parent is always in the list before its child.
                     if (!has_folder(w, full)) w.bookmarks.push_back(Bookmark{"", name, "", "", parent, true});
                     if (slash == std::string::npos) return "";
                     parent = full;
                     start = slash + 1;
                 }
             });
         }},
        {"world profile_error", "kind:i32 code:u32",
         "getProfileList of that kind fails with code (0: it answers again)", "world profile_error 1 0x602", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 // Code 0 removes the entry instead of storing it, so an entry in the map always
                 // holds a real error.
                 if (a.u32(1) == 0) {
                     w.profile_errors.erase(a.i32(0));
                 } else {
                     w.profile_errors[a.i32(0)] = a.u32(1);
                 }
                 return std::string();
             });
         }},
        {"world client_dbid", "uid:text dbid:u64",
         "the database id requestClientDBIDfromUID answers for a unique identifier (default: the id of the "
         "client with that identifier)",
         "world client_dbid BobUID= 17", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 // Needs no client with this identifier; a second call for the same one replaces
                 // the id.
                 w.database_ids[a.text(0)] = a.u64(1);
                 return std::string();
             });
         }},
        {"world channel_perm", "chid:u64 permission:u32 value:i32 [negated:i32] [skip:i32]",
         "add an entry to a channel's permission list (requestChannelPermList reports them in order)",
         "world channel_perm 12 133 75", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 // Always appends, so a second entry for the same permission stands beside the
                 // first. "world channel_perm 12 133 75" stores owner 12, permission 133, value
                 // 75, and 0 for negated and skip.
                 w.channel_permissions.push_back(
                     Permission{a.u64(0), a.u32(1), a.i32(2), a.has(3) ? a.i32(3) : 0, a.has(4) ? a.i32(4) : 0});
                 return std::string();
             });
         }},
        {"world client_perm", "dbid:u64 permission:u32 value:i32 [negated:i32] [skip:i32]",
         "add an entry to a client database id's permission list (requestClientPermList reports them)",
         "world client_perm 17 133 75 0 1", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 // The owner here is a database id, the kind world client_dbid sets, not a client
                 // id. Arguments go by position, so giving skip means giving negated too.
                 w.client_permissions.push_back(
                     Permission{a.u64(0), a.u32(1), a.i32(2), a.has(3) ? a.i32(3) : 0, a.has(4) ? a.i32(4) : 0});
                 return std::string();
             });
         }},
        {"world refuse", "operation:text error:u32 message:text [failed_permission:u32]",
         "the server refuses the next call of a request it answers later (requestClientPoke, "
         "requestSendPrivateTextMsg, requestSendChannelTextMsg, requestMuteClients, requestUnmuteClients, "
         "requestChannelSubscribe, requestChannelSubscribeAll, requestChannelUnsubscribe, "
         "requestChannelUnsubscribeAll, requestChannelPermList, requestClientPermList, requestClientDBIDfromUID, "
         "requestClientEditDescription): the call answers 0, then onServerErrorEvent (or, with "
         "failed_permission, onServerPermissionErrorEvent) carries the request's return code; used once",
         "world refuse requestClientPoke 512 \"invalid clientID\"", true,
         [](const Args& a) {
             // A refusal is kept until its operation uses it up, so names that cannot be refused
             // are turned away first.
             if (!ops::refusable_request(a.text(0))) return "the server cannot refuse " + a.text(0);
             return with_world([&](World& w) {
                 // One refusal is held per operation, and a second one before use replaces the
                 // first. Whether it is a permission error depends on the argument being present,
                 // not on its value: an explicit 0 still makes it one.
                 w.refusals[a.text(0)] = Refusal{a.u32(1), a.text(2), a.has(3), a.has(3) ? a.u32(3) : 0};
                 return std::string();
             });
         }},
        {"world profile", "kind:i32 name:text [default:i32]",
         "add a profile of a kind (0 capture, 1 playback, 4 identity; each starts with Default); "
         "default 1 makes it the default one",
         "world profile 0 Headset 1", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 auto& list = w.profiles[a.i32(0)];
                 bool is_default = a.has(2) && a.i32(2) != 0;
                 // The old default is cleared before the new profile is added, so the new one is
                 // the kind's only default. Without the argument, or with 0, the existing default
                 // stays.
                 if (is_default)
                     for (auto& p : list) p.is_default = false;
                 list.push_back(Profile{a.text(1), is_default});
                 return std::string();
             });
         }},
        {"world clear_profiles", "kind:i32", "remove every profile of a kind", "world clear_profiles 4", true,
         [](const Args& a) {
             return with_world([&](World& w) {
                 // Empties the list but keeps the kind's entry; an error set by world
                 // profile_error is stored apart and stays.
                 w.profiles[a.i32(0)].clear();
                 return std::string();
             });
         }},
        {"world handler", "sch:u64 status:i32 [own_clid:id16]",
         "create or change a connection handler; at status 4 the own client exists (made if missing)",
         "world handler 1 4 7", true,
         [](const Args& a) {
             if (a.u64(0) == 0) return std::string("handler id 0 names no connection");
             if (a.i32(1) < 0 || a.i32(1) > 4) return std::string("status must be 0 to 4");
             return with_world([&](World& w) {
                 Handler& h = w.handlers[a.u64(0)];
                 h.id = a.u64(0);
                 // The status is set directly here, so the handler no longer counts as waiting for
                 // a connect's statuses.
                 h.connecting = false;
                 // Must come before set_status, which relies on the own client id from status 3 on
                 // and puts that client into the world at 4.
                 if (a.has(2)) h.own_client = a.id16(2);
                 w.set_status(h, a.i32(1));
                 // Keeps later connects from being given this id, and never moves the counter
                 // back: handler 5 with the counter at 2 makes it 6, while handler 1 with the
                 // counter at 6 leaves it at 6.
                 w.next_handler.here() = std::max(w.next_handler.here(), h.id + 1);
                 return std::string();
             });
         }},
    };
    return *verbs;
}

}  // namespace sim
