// Connection handlers: connect, stop, status, server values, profiles.
#include <cstddef>
#include <vector>

#include "events.h"
#include "host_memory.h"
#include "host_ops.h"
#include "world.h"

namespace sim::ops {

namespace {

// A new handler for a connect; its statuses come later on the event thread.
uint64 open_handler(World& w, const std::string& address, const std::string& nickname, const std::string& channel) {
    // A reference into the world, so the increment below lasts; here() picks the counter of the
    // current gate. The caller must hold the world lock for writing until it has finished with the
    // new handler.
    uint64& next = w.next_handler.here();
    while (w.handler(next) || next == 0) ++next;
    // The counter moves past the id it hands out. With next at 3 and handlers 3 and 4 in use, the
    // loop stops at 5, the new handler gets 5 and next becomes 6. Zero is skipped because it ends
    // the id lists.
    uint64 id = next++;
    Handler& h = w.handlers[id];
    h.id = id;
    h.address = address;
    h.nickname = nickname;
    h.channel_path = channel;
    // Marks a connect that is queued but has not shown in the status yet. startConnection reads it
    // to avoid a second sequence, stopConnection to know there is something to stop.
    h.connecting = true;
    return id;
}

// Building a std::string from a null pointer is undefined, and the plug-in may leave out texts, so
// null becomes the empty text.
std::string text_or_empty(const char* s) { return s ? s : ""; }

}  // namespace

unsigned int getClientLibVersion(char** result) {
    HostCall call("getClientLibVersion");
    // Tested ahead of the arguments, so an armed failure wins even over a null result, and a
    // "once" is used up by that call.
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::string version;
    {
        // The lock covers only the copy; the block for the plug-in is allocated and the record
        // printed after it is released.
        WorldReadLock lock(world().mutex);
        version = world().lib_version;
    }
    *result = host_text(version);
    return call.ok(version);
}

unsigned int getClientLibVersionNumber(uint64* result) {
    HostCall call("getClientLibVersionNumber");
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    // Held to the end of the call, so the value stored and the value printed are the same reading.
    WorldReadLock lock(world().mutex);
    *result = world().lib_version_number;
    return call.ok(*result);
}

unsigned int getServerConnectionHandlerList(uint64** result) {
    HostCall call("getServerConnectionHandlerList");
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::vector<uint64> list;
    {
        WorldReadLock lock(world().mutex);
        for (auto& [id, h] : world().handlers) list.push_back(id);
    }
    *result = host_id_list(list);
    // Printed by reading the new block back up to its closing 0, so the record shows what the
    // plug-in receives; without handlers that is "[]".
    return call.ok(ids(*result));
}

unsigned int getConnectionStatus(uint64 sch, int* result) {
    HostCall call("getConnectionStatus", sch);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    WorldReadLock lock(world().mutex);
    Handler* h = world().handler(sch);
    if (!h) return call.fail(ERROR_server_invalid_id);
    *result = h->status;
    return call.ok(*result);
}

unsigned int guiConnect(PluginConnectTab tab, const char* label, const char* address, const char* server_password,
                        const char* nickname, const char* channel, const char* channel_password,
                        const char* capture_profile, const char* playback_profile, const char* hotkey_profile,
                        const char* sound_profile, const char* identity, const char* one_time_key,
                        const char* phonetic_name, uint64* sch) {
    // Both passwords are wrapped in Secret, so the record gives only their length: one of eight
    // characters prints as <secret 8 bytes>.
    HostCall call("guiConnect", tab, label, address, Secret{server_password}, nickname, channel,
                  Secret{channel_password}, capture_profile, playback_profile, hotkey_profile, sound_profile, identity,
                  one_time_key, phonetic_name);
    SIM_RETURN_IF_INJECTED(call);
    if (!sch) return call.fail(ERROR_parameter_invalid);
    uint64 id;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        id = open_handler(w, text_or_empty(address), text_or_empty(nickname), text_or_empty(channel));
        Handler& h = w.handlers[id];
        // The position in connect_args is fixed: getServerConnectInfo takes the server password
        // from index 2. Null arguments are stored as empty texts to keep the later ones in place.
        for (const char* arg : {label, address, server_password, nickname, channel, channel_password, capture_profile,
                                playback_profile, hotkey_profile, sound_profile, identity, one_time_key, phonetic_name})
            h.connect_args.push_back(text_or_empty(arg));
    }
    *sch = id;
    unsigned int r = call.ok(id);  // printed before any of its statuses
    // Queued after the lock is released and after the id is stored through sch, so the plug-in can
    // match the first status event to its connect.
    queue_connect_sequence(id);
    return r;
}

unsigned int guiConnectBookmark(PluginConnectTab tab, const char* uuid, uint64* sch) {
    HostCall call("guiConnectBookmark", tab, uuid);
    SIM_RETURN_IF_INJECTED(call);
    if (!sch || !uuid) return call.fail(ERROR_parameter_invalid);
    uint64 id;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        Bookmark* b = w.bookmark(uuid);
        // Leaves before open_handler, so an unknown uuid uses up no handler id.
        if (!b) return call.fail(ERROR_parameter_invalid);
        // The bookmark pointer is used only while the lock is held, so what the handler needs is
        // copied here. A bookmark without a nickname connects under its own name.
        id = open_handler(w, "bookmark:" + b->uuid, b->nickname.empty() ? b->name : b->nickname, b->channel);
        // Just one entry, so getServerConnectInfo finds no index 2 and reports an empty password.
        w.handlers[id].connect_args = {b->uuid};
    }
    *sch = id;
    unsigned int r = call.ok(id);
    queue_connect_sequence(id);
    return r;
}

unsigned int startConnection(uint64 sch, const char* identity, const char* ip, unsigned int port, const char* nickname,
                             const char** default_channel, const char* channel_password, const char* server_password) {
    HostCall call("startConnection", sch, identity, ip, port, nickname, Texts{default_channel},
                  Secret{channel_password}, Secret{server_password});
    SIM_RETURN_IF_INJECTED(call);
    bool start = false;
    {
        WorldLock lock(world().mutex);
        Handler* h = world().handler(sch);
        if (!h) return call.fail(ERROR_server_invalid_id);
        // Joined as "host:9988", the form getServerConnectInfo takes apart again.
        h->address = text_or_empty(ip) + ":" + std::to_string(port);
        h->nickname = text_or_empty(nickname);
        h->channel_path.clear();
        // The array ends at null or at an empty text, and at most 64 entries are read. {"Lobby",
        // "Room", ""} gives "Lobby/Room"; a null array leaves the path empty.
        for (int i = 0; default_channel && i < 64 && default_channel[i] && default_channel[i][0]; ++i)
            h->channel_path += (i ? "/" : "") + std::string(default_channel[i]);
        // A disconnected tab connects as with guiConnect; a live one is left alone.
        start = h->status == STATUS_DISCONNECTED && !h->connecting;
        // Keeps a flag that is already set. A second call before the first status arrives finds
        // connecting true, so start stays false and only one sequence is queued.
        h->connecting = h->connecting || start;
    }
    unsigned int r = call.ok();
    if (start) queue_connect_sequence(sch);
    return r;
}

// What to raise is decided under the lock and raised after it, since raising takes the world mutex
// itself and then calls the plug-in. An idle handler answers 0 without an event.
unsigned int stopConnection(uint64 sch, const char* quit_message) {
    HostCall call("stopConnection", sch, quit_message);
    SIM_RETURN_IF_INJECTED(call);
    bool raise;
    bool inside;
    {
        WorldLock lock(world().mutex);
        Handler* h = world().handler(sch);
        if (!h) return call.fail(ERROR_server_invalid_id);
        // Has to be read before connecting is cleared: a stop during the connect delay finds the
        // status still disconnected, and only the flag tells that a connect is under way.
        raise = h->status > STATUS_DISCONNECTED || h->connecting;
        h->connecting = false;
        inside = world().stop_reports_inside;
    }
    if (raise && inside) {
        // Its lines come before the call's own, which is printed as it returns.
        raise_disconnect_now(sch);
        return call.ok();
    }
    unsigned int r = call.ok();
    if (raise) queue_disconnect(sch);
    return r;
}

unsigned int getServerVariableAsString(uint64 sch, std::size_t flag, char** result) {
    HostCall call("getServerVariableAsString", sch, flag);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::string value;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        Handler* h = w.handler(sch);
        if (!h) return call.fail(ERROR_server_invalid_id);
        // The server's values can be read only from STATUS_CONNECTED on; an earlier status fails
        // even though the handler exists.
        if (h->status < STATUS_CONNECTED) return call.fail(ERROR_not_connected);
        // A flag other than the two handled here leaves the value empty, and the call still
        // succeeds.
        if (flag == VIRTUALSERVER_NAME) value = w.server_name;
        if (flag == VIRTUALSERVER_UNIQUE_IDENTIFIER) value = w.server_uid;
    }
    *result = host_text(value);
    return call.ok(value);
}

unsigned int requestServerVariables(uint64 sch) {
    HostCall call("requestServerVariables", sch);
    SIM_RETURN_IF_INJECTED(call);
    WorldLock lock(world().mutex);
    // Only the handler is checked: neither its status nor an event plays a part here.
    if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
    return call.ok();
}

unsigned int getProfileList(PluginGuiProfile profile, int* default_index, char*** result) {
    HostCall call("getProfileList", profile);
    SIM_RETURN_IF_INJECTED(call);
    // The range check also guards the use of profile as an index into the profiles below.
    if (!default_index || !result || profile < PLUGIN_GUI_SOUND_CAPTURE || profile > PLUGIN_GUI_IDENTITY)
        return call.fail(ERROR_parameter_invalid);
    std::vector<Profile> profiles;
    {
        WorldLock lock(world().mutex);
        // A kind with an error set for it answers that code and leaves both out-parameters alone.
        auto unavailable = world().profile_errors.find(profile);
        if (unavailable != world().profile_errors.end()) return call.fail(unavailable->second);
        profiles = world().profiles[profile];
    }
    // One block: the null-terminated pointer array, then the names.
    std::size_t head = (profiles.size() + 1) * sizeof(char*);
    std::size_t size = head;
    for (auto& p : profiles) size += p.name.size() + 1;
    auto* block = static_cast<char*>(host_alloc(size));
    auto** names = reinterpret_cast<char**>(block);
    char* text = block + head;
    int def = 0;
    std::string shown = "[";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        std::memcpy(text, profiles[i].name.c_str(), profiles[i].name.size() + 1);
        names[i] = text;
        text += profiles[i].name.size() + 1;
        // With several defaults the last one wins; with none the index stays 0, even for an empty
        // list.
        if (profiles[i].is_default) def = static_cast<int>(i);
        shown += (i ? ", " : "") + quote(names[i]);
    }
    names[profiles.size()] = nullptr;
    *default_index = def;
    *result = names;
    return call.ok(def, Raw{shown + "]"});
}

unsigned int getServerConnectInfo(uint64 sch, char* host, unsigned short* port, char* password, std::size_t max_len) {
    HostCall call("getServerConnectInfo", sch, max_len);
    SIM_RETURN_IF_INJECTED(call);
    if (!host || !port) return call.fail(ERROR_parameter_invalid);
    std::string address, pass;
    {
        WorldLock lock(world().mutex);
        Handler* h = world().handler(sch);
        if (!h) return call.fail(ERROR_server_invalid_id);
        if (h->status == STATUS_DISCONNECTED) return call.fail(ERROR_not_connected);
        address = h->address;
        if (h->connect_args.size() > 2) pass = h->connect_args[2];
    }
    unsigned short number = 9987;
    auto colon = address.rfind(':');
    // Splits only at a single colon with something after it: "host:9988" gives host and 9988,
    // while "host" and "host:" keep 9987. An address with several colons stays whole, as its last
    // part need not be a port.
    if (colon != std::string::npos && address.find(':') == colon && colon + 1 < address.size()) {
        number = static_cast<unsigned short>(std::strtoul(address.c_str() + colon + 1, nullptr, 10));
        // Cut only after the port has been read, since the digits stand in the part that goes.
        address.resize(colon);
    }
    copy_out(host, max_len, address);
    *port = number;
    copy_out(password, max_len, pass);
    // The number of values printed is fixed at compile time, hence two calls; the password is
    // listed only if the plug-in passed a buffer for it.
    return password ? call.ok(std::string(host), number, Secret{password}) : call.ok(std::string(host), number);
}

unsigned int getChannelConnectInfo(uint64 sch, uint64 chid, char* path, char* password, std::size_t max_len) {
    HostCall call("getChannelConnectInfo", sch, chid, max_len);
    SIM_RETURN_IF_INJECTED(call);
    if (!path) return call.fail(ERROR_parameter_invalid);
    std::string text;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        // The handler is checked before the channel, so a call with both ids unknown reports the
        // server id.
        if (!w.handler(sch)) return call.fail(ERROR_server_invalid_id);
        if (!w.channel(chid)) return call.fail(ERROR_channel_invalid_id);
        text = w.channel_path(chid);
    }
    copy_out(path, max_len, text);
    // The password reported is the empty text, whatever the connect was given.
    copy_out(password, max_len, "");
    return call.ok(std::string(path));
}

}  // namespace sim::ops
