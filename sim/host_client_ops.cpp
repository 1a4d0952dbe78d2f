// Clients and channels: the own client's properties, other clients, the channel tree.
#include <set>
#include <vector>

#include "events.h"
#include "host_memory.h"
#include "host_ops.h"
#include "world.h"

namespace sim::ops {

namespace {

// The own client of an established connection, or the error code why not.
unsigned int own_client(World& w, uint64 sch, Client** out) {
    // The caller must hold the world lock: the pointer handed back through out points into the
    // world and is only good while that lock lasts. On an error out is left untouched.
    Handler* h = w.handler(sch);
    if (!h) return ERROR_server_invalid_id;
    // An own_client of 0 means no id has been given yet, so the client lookup is skipped and the
    // call ends as not connected.
    Client* c = h->own_client ? w.client(h->own_client) : nullptr;
    if (h->status < STATUS_CONNECTION_ESTABLISHING || !c) return ERROR_not_connected;
    *out = c;
    return ERROR_ok;
}

// A client seen on a connection, or the error code why not.
unsigned int known_client(World& w, uint64 sch, anyID clid, Client** out) {
    // The connection only has to exist; its status is not looked at, and the client is then found
    // by clid alone. The same lock rule holds as for own_client.
    if (!w.handler(sch)) return ERROR_server_invalid_id;
    Client* c = w.client(clid);
    if (!c) return ERROR_client_invalid_id;
    *out = c;
    return ERROR_ok;
}

// A stored text wins over a stored number for the same flag. With only the number 1 stored the
// result is "1"; with neither it is an empty text, so a caller can't tell an unset flag from an
// empty one.
std::string property_text(Client& c, std::size_t flag) {
    auto t = c.texts.find(flag);
    if (t != c.texts.end()) return t->second;
    auto n = c.numbers.find(flag);
    return n != c.numbers.end() ? std::to_string(int(n->second)) : "";
}

// Looks at the numbers only: a flag that was stored just as text reads as 0, the same as one never
// set.
int property_number(Client& c, std::size_t flag) {
    auto n = c.numbers.find(flag);
    return n != c.numbers.end() ? int(n->second) : 0;
}

}  // namespace

unsigned int getClientID(uint64 sch, anyID* result) {
    HostCall call("getClientID", sch);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    WorldReadLock lock(world().mutex);
    Handler* h = world().handler(sch);
    if (!h) return call.fail(ERROR_server_invalid_id);
    // Only the id is needed here, so unlike own_client this doesn't ask whether the world still
    // has a client under it.
    if (h->status < STATUS_CONNECTION_ESTABLISHING || h->own_client == 0) return call.fail(ERROR_not_connected);
    *result = h->own_client;
    return call.ok(*result);
}

unsigned int getClientSelfVariableAsInt(uint64 sch, std::size_t flag, int* result) {
    HostCall call("getClientSelfVariableAsInt", sch, flag);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    WorldReadLock lock(world().mutex);
    Client* c = nullptr;
    if (unsigned int e = own_client(world(), sch, &c)) return call.fail(e);
    *result = property_number(*c, flag);
    return call.ok(*result);
}

unsigned int getClientSelfVariableAsString(uint64 sch, std::size_t flag, char** result) {
    HostCall call("getClientSelfVariableAsString", sch, flag);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    // Filled under the lock and used after it, so the host allocation and the printing below don't
    // hold up other threads that want the world.
    std::string value;
    {
        WorldReadLock lock(world().mutex);
        Client* c = nullptr;
        if (unsigned int e = own_client(world(), sch, &c)) return call.fail(e);
        value = property_text(*c, flag);
    }
    *result = host_text(value);
    return call.ok(value);
}

// Only stages the value on the handler. The getters read the client, so after setting a flag from
// 0 to 1 they still answer 0 until flushClientSelfUpdates has run.
unsigned int setClientSelfVariableAsInt(uint64 sch, std::size_t flag, int value) {
    HostCall call("setClientSelfVariableAsInt", sch, flag, value);
    SIM_RETURN_IF_INJECTED(call);
    WorldLock lock(world().mutex);
    Handler* h = world().handler(sch);
    if (!h) return call.fail(ERROR_server_invalid_id);
    // Staging is allowed in each status but disconnected, earlier than own_client allows reading
    // or flushing. A value set while connecting therefore waits for a later flush.
    if (h->status == STATUS_DISCONNECTED) return call.fail(ERROR_not_connected);
    // Setting the same flag again before a flush replaces the staged value, so just the last one
    // is applied and reported.
    h->pending_numbers[flag] = value;
    return call.ok();
}

unsigned int setClientSelfVariableAsString(uint64 sch, std::size_t flag, const char* value) {
    HostCall call("setClientSelfVariableAsString", sch, flag, value);
    SIM_RETURN_IF_INJECTED(call);
    // Null is refused, but an empty text is a proper value and is how a property gets cleared.
    if (!value) return call.fail(ERROR_parameter_invalid);
    WorldLock lock(world().mutex);
    Handler* h = world().handler(sch);
    if (!h) return call.fail(ERROR_server_invalid_id);
    if (h->status == STATUS_DISCONNECTED) return call.fail(ERROR_not_connected);
    h->pending_texts[flag] = value;
    return call.ok();
}

// Applies the staged values to the own client in one locked step, then queues an event for each
// value that really changed. If the own client isn't available yet, the call fails before touching
// the staged values, and a later flush can still apply them.
unsigned int flushClientSelfUpdates(uint64 sch, const char* return_code) {
    HostCall call("flushClientSelfUpdates", sch, return_code);
    SIM_RETURN_IF_INJECTED(call);
    struct Change {
        int flag;
        std::string old_value, new_value;
    };
    // Collected under the lock and queued after it, because the call's own record has to be
    // printed between the two.
    std::vector<Change> changes;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        Client* c = nullptr;
        if (unsigned int e = own_client(w, sch, &c)) return call.fail(e);
        // own_client has just found this handler under the same lock, so the pointer can't be null
        // here.
        Handler& h = *w.handler(sch);
        for (auto& [flag, value] : h.pending_numbers) {
            // The old value has to be read before the assignment below overwrites it. A flag never
            // set counts as 0, so staging 0 for it stores the entry but reports no change, while
            // staging 1 reports "0" to "1".
            std::string old_value = std::to_string(property_number(*c, flag));
            c->numbers[flag] = value;
            if (old_value != std::to_string(value))
                changes.push_back({static_cast<int>(flag), old_value, std::to_string(value)});
        }
        // Texts go after numbers. If a flag is staged in both maps, the text is compared with the
        // number just applied, and from then on property_text answers with the text.
        for (auto& [flag, value] : h.pending_texts) {
            std::string old_value = property_text(*c, flag);
            c->texts[flag] = value;
            if (old_value != value) changes.push_back({static_cast<int>(flag), old_value, value});
        }
        // Without the clearing, the next flush would apply these values again, over anything
        // stored in between.
        h.pending_numbers.clear();
        h.pending_texts.clear();
    }
    // Printed before the events are queued, so the record of the call comes ahead of the updates
    // it causes.
    unsigned int r = call.ok();
    // The server confirms each change; the client reports it as a self update.
    for (auto& ch : changes) queue_self_variable(sch, ch.flag, ch.old_value, ch.new_value);
    return r;
}

unsigned int getClientVariableAsInt(uint64 sch, anyID clid, std::size_t flag, int* result) {
    HostCall call("getClientVariableAsInt", sch, clid, flag);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    WorldReadLock lock(world().mutex);
    Client* c = nullptr;
    if (unsigned int e = known_client(world(), sch, clid, &c)) return call.fail(e);
    *result = property_number(*c, flag);
    return call.ok(*result);
}

unsigned int getClientVariableAsString(uint64 sch, anyID clid, std::size_t flag, char** result) {
    HostCall call("getClientVariableAsString", sch, clid, flag);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::string value;
    {
        WorldReadLock lock(world().mutex);
        Client* c = nullptr;
        if (unsigned int e = known_client(world(), sch, clid, &c)) return call.fail(e);
        value = property_text(*c, flag);
    }
    *result = host_text(value);
    return call.ok(value);
}

unsigned int getClientDisplayName(uint64 sch, anyID clid, char* result, std::size_t max_len) {
    HostCall call("getClientDisplayName", sch, clid, max_len);
    SIM_RETURN_IF_INJECTED(call);
    // A length of 0 is refused because the buffer then has no room even for the ending 0.
    if (!result || max_len == 0) return call.fail(ERROR_parameter_invalid);
    std::string name;
    {
        WorldLock lock(world().mutex);
        Client* c = nullptr;
        if (unsigned int e = known_client(world(), sch, clid, &c)) return call.fail(e);
        name = c->nickname();
    }
    copy_out(result, max_len, name);
    // Shows the buffer instead of name, so the record holds what the caller really received.
    return call.ok(std::string(result));
}

unsigned int getChannelOfClient(uint64 sch, anyID clid, uint64* result) {
    HostCall call("getChannelOfClient", sch, clid);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    WorldReadLock lock(world().mutex);
    Client* c = nullptr;
    if (unsigned int e = known_client(world(), sch, clid, &c)) return call.fail(e);
    *result = c->channel();
    return call.ok(*result);
}

unsigned int getChannelVariableAsString(uint64 sch, uint64 chid, std::size_t flag, char** result) {
    HostCall call("getChannelVariableAsString", sch, chid, flag);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::string value;
    {
        WorldReadLock lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        Channel* ch = world().channel(chid);
        if (!ch) return call.fail(ERROR_channel_invalid_id);
        // The channel's name is the one flag answered with a value; another flag still succeeds,
        // with an empty text.
        if (flag == CHANNEL_NAME) value = ch->name;
    }
    *result = host_text(value);
    return call.ok(value);
}

unsigned int getChannelList(uint64 sch, uint64** result) {
    HostCall call("getChannelList", sch);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::vector<uint64> list;
    {
        WorldReadLock lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        for (auto& ch : world().channels) list.push_back(ch.id);
    }
    *result = host_id_list(list);
    // ids() walks the returned block up to its first 0, so the list from host_id_list has to end
    // in one.
    return call.ok(ids(*result));
}

unsigned int getChannelClientList(uint64 sch, uint64 chid, anyID** result) {
    HostCall call("getChannelClientList", sch, chid);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::vector<anyID> list;
    {
        WorldReadLock lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        if (!world().channel(chid)) return call.fail(ERROR_channel_invalid_id);
        // This refers to the world's own set, so it is copied before the lock goes. A std::set is
        // ordered, so the ids come out ascending, and a channel without clients gives an empty
        // list and success.
        const std::set<anyID>& members = world().channel_clients(chid);
        list.assign(members.begin(), members.end());
    }
    *result = host_id_list(list);
    return call.ok(ids(*result));
}

unsigned int getParentChannelOfChannel(uint64 sch, uint64 chid, uint64* result) {
    HostCall call("getParentChannelOfChannel", sch, chid);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    WorldReadLock lock(world().mutex);
    if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
    Channel* ch = world().channel(chid);
    if (!ch) return call.fail(ERROR_channel_invalid_id);
    *result = ch->parent;
    return call.ok(*result);
}

unsigned int getAvatar(uint64 sch, anyID clid, char* result, std::size_t max_len) {
    HostCall call("getAvatar", sch, clid, max_len);
    SIM_RETURN_IF_INJECTED(call);
    if (!result) return call.fail(ERROR_parameter_invalid);
    std::optional<std::string> avatar;
    {
        WorldReadLock lock(world().mutex);
        Client* c = nullptr;
        if (unsigned int e = known_client(world(), sch, clid, &c)) return call.fail(e);
        // Copied as an optional, so that "no avatar" can be told apart from an empty text after
        // the lock is gone. Only the first becomes an error.
        avatar = c->avatar;
    }
    // A client without an avatar: the host's "file not found".
    if (!avatar) return call.fail(0x0501);
    copy_out(result, max_len, *avatar);
    return call.ok(std::string(result));
}

// Checks the request and queues the move; the client's channel isn't changed here, so
// getChannelOfClient may still give the old channel right after a successful return.
unsigned int requestClientMove(uint64 sch, anyID clid, uint64 chid, const char* password, const char* return_code) {
    HostCall call("requestClientMove", sch, clid, chid, Secret{password}, return_code);
    SIM_RETURN_IF_INJECTED(call);
    uint64 old_channel;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        Client* c = nullptr;
        if (unsigned int e = known_client(w, sch, clid, &c)) return call.fail(e);
        // known_client has already proved that the handler exists. A move needs the fully
        // established status, while the lookups of other clients work in earlier ones too.
        if (w.handler(sch)->status != STATUS_CONNECTION_ESTABLISHED) return call.fail(ERROR_not_connected);
        if (!w.channel(chid)) return call.fail(ERROR_channel_invalid_id);
        // Taken while the lock still guards the client, because the queued event has to name the
        // channel being left.
        old_channel = c->channel();
    }
    unsigned int r = call.ok();
    // The server carries the move out and reports it (visibility 1: stays in view).
    queue_client_move(sch, clid, old_channel, chid, 1, "");
    return r;
}

}  // namespace sim::ops
