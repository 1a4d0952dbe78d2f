/*
 * Keeps the simulated server's channels, clients, handlers and bookmarks, and answers lookups on
 * them. Clients are stored by id, with a second index from channel to client ids that place_client
 * and remove_client keep in step. set_status ties a connection to its own client: it takes an id,
 * places the client once established and removes it on disconnect. The World methods here take no
 * lock themselves; set_talking locks the world's mutex around its lookups.
 */
#include "world.h"

#include <algorithm>

#include "output.h"

namespace sim {

World& world() {
    // Never destroyed: a plug-in thread may end the process with exit() while
    // host calls are still running on other threads.
    static World* w = [] {
        auto* created = new World;
        for (int kind : {PLUGIN_GUI_SOUND_CAPTURE, PLUGIN_GUI_SOUND_PLAYBACK, PLUGIN_GUI_IDENTITY})
            created->profiles[kind].push_back(Profile{"Default", true});
        return created;
    }();
    return *w;
}

Channel* World::channel(uint64 id) {
    for (auto& c : channels)
        if (c.id == id) return &c;
    return nullptr;
}

Client* World::client(anyID id) {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : &it->second;
}

// A channel without clients has no index entry, so a shared empty set stands in and the lookup
// adds nothing.
const std::set<anyID>& World::channel_clients(uint64 chid) const {
    static const std::set<anyID> none;
    auto it = channel_index_.find(chid);
    return it == channel_index_.end() ? none : it->second;
}

// Creates the client if the id is new, otherwise moves it. The old index entry has to go before
// channel_ is overwritten, since that field is what tells where the id was indexed. The record's
// own id field is left to the caller.
Client& World::place_client(anyID id, uint64 chid) {
    Client& c = clients_[id];
    auto old = channel_index_.find(c.channel_);
    if (old != channel_index_.end()) {
        old->second.erase(id);
        if (old->second.empty()) channel_index_.erase(old);
    }
    c.channel_ = chid;
    channel_index_[chid].insert(id);
    return c;
}

bool World::remove_client(anyID id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return false;
    // The index is cleaned first, because the channel is read from the record that is erased
    // below.
    auto in = channel_index_.find(it->second.channel_);
    if (in != channel_index_.end()) {
        in->second.erase(id);
        if (in->second.empty()) channel_index_.erase(in);
    }
    clients_.erase(it);
    return true;
}

Handler* World::handler(uint64 id) {
    auto it = handlers.find(id);
    return it == handlers.end() ? nullptr : &it->second;
}

Bookmark* World::bookmark(const std::string& uuid) {
    for (auto& b : bookmarks)
        if (!b.is_folder && b.uuid == uuid) return &b;
    return nullptr;
}

// Climbs from the channel to its root, putting each parent's name in front: B under A gives "B",
// then "A/B". A parent that does not exist ends the walk with the part found so far.
std::string World::channel_path(uint64 id) {
    std::string path;
    // Bounded walk: a parent loop made with "world channel" must not hang us.
    for (std::size_t depth = 0; id != 0 && depth < channels.size(); ++depth) {
        Channel* c = channel(id);
        if (!c) break;
        path = path.empty() ? c->name : c->name + "/" + path;
        id = c->parent;
    }
    return path;
}

// Compares full paths, so the first channel wins when two have the same one. 0 means no match.
uint64 World::channel_by_path(const std::string& path) {
    if (path.empty()) return 0;
    for (auto& c : channels)
        if (channel_path(c.id) == path) return c.id;
    return 0;
}

// A configured default that no longer exists falls back to the first channel; 0 means there are no
// channels.
uint64 World::default_channel_id() {
    if (default_channel != 0 && channel(default_channel)) return default_channel;
    return channels.empty() ? 0 : channels.front().id;
}

// The clients alone are not enough: a connection holds its id from the establishing status on,
// before its client is placed.
bool World::client_id_in_use(anyID id) {
    if (clients_.count(id) != 0) return true;
    for (auto& gate_handlers : handlers.each)
        for (auto& [hid, h] : gate_handlers)
            if (h.own_client == id) return true;
    return false;
}

// With next_client set, counts up from it: if it is 5 and both 5 and 6 are taken, the result is 7
// and the counter moves to 8. With next_client at 0, the result is one above the highest id held
// by a client or a connection, so 1 in an empty world.
anyID World::take_client_id() {
    if (next_client != 0) {
        // Counting into a client that exists would make the new connection's
        // own client that one: its id is passed over, and said so.
        const anyID asked = next_client;
        while (next_client == 0 || client_id_in_use(next_client)) ++next_client;
        if (next_client != asked) {
            sim_line("world next_client " + std::to_string(asked) + " is in use; the connection's own client is " +
                     std::to_string(next_client));
        }
        return next_client++;
    }
    anyID top = 0;
    for (auto& [id, c] : clients_) top = std::max(top, id);
    for (auto& gate_handlers : handlers.each)
        for (auto& [id, h] : gate_handlers) top = std::max(top, h.own_client);
    return static_cast<anyID>(top + 1);
}

void World::set_status(Handler& h, int status) {
    h.status = status;
    if (status == STATUS_DISCONNECTED) {
        // Needs the id, so it comes before the reset; the next connection then takes a new one.
        if (h.own_client != 0) remove_client(h.own_client);
        h.own_client = 0;
        h.pending_numbers.clear();
        h.pending_texts.clear();
        return;
    }
    if (status >= STATUS_CONNECTION_ESTABLISHING && h.own_client == 0) h.own_client = take_client_id();
    // Repeating the established status leaves an existing client as it is, its channel and
    // nickname included.
    if (status == STATUS_CONNECTION_ESTABLISHED && !client(h.own_client)) {
        uint64 ch = channel_by_path(h.channel_path);
        // An empty or unknown channel path leads to the default channel.
        Client& c = place_client(h.own_client, ch != 0 ? ch : default_channel_id());
        c.id = h.own_client;
        c.texts[CLIENT_UNIQUE_IDENTIFIER] = "SimClient" + std::to_string(h.own_client) + "=";
        c.texts[CLIENT_NICKNAME] = h.nickname.empty() ? "Client " + std::to_string(h.own_client) : h.nickname;
    }
}

void set_talking(anyID clid, int talking) {
    World& w = world();
    {
        WorldReadLock lock(w.mutex);
        Client* c = w.client(clid);
        if (!c) return;
        auto flag = c->numbers.find(CLIENT_FLAG_TALKING);
        if (flag != c->numbers.end()) {
            flag->second = talking;
            return;
        }
    }
    // Adding the flag changes the map itself, so it waits for this lock. The client is looked up
    // again because it may have been removed between the two locks.
    WorldLock lock(w.mutex);
    if (Client* c = w.client(clid)) c->numbers[CLIENT_FLAG_TALKING] = talking;
}

}  // namespace sim
