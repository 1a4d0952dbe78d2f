#include "world.h"

#include <algorithm>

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
    auto it = clients.find(id);
    return it == clients.end() ? nullptr : &it->second;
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

uint64 World::channel_by_path(const std::string& path) {
    if (path.empty()) return 0;
    for (auto& c : channels)
        if (channel_path(c.id) == path) return c.id;
    return 0;
}

uint64 World::default_channel_id() {
    if (default_channel != 0 && channel(default_channel)) return default_channel;
    return channels.empty() ? 0 : channels.front().id;
}

anyID World::take_client_id() {
    if (next_client != 0) return next_client++;
    anyID top = 0;
    for (auto& [id, c] : clients) top = std::max(top, id);
    for (auto& gate_handlers : handlers.each)
        for (auto& [id, h] : gate_handlers) top = std::max(top, h.own_client);
    return static_cast<anyID>(top + 1);
}

void World::set_status(Handler& h, int status) {
    h.status = status;
    if (status == STATUS_DISCONNECTED) {
        if (h.own_client != 0) clients.erase(h.own_client);
        h.own_client = 0;
        h.pending_numbers.clear();
        h.pending_texts.clear();
        return;
    }
    if (status >= STATUS_CONNECTION_ESTABLISHING && h.own_client == 0) h.own_client = take_client_id();
    if (status == STATUS_CONNECTION_ESTABLISHED && !client(h.own_client)) {
        Client& c = clients[h.own_client];
        c.id = h.own_client;
        c.texts[CLIENT_UNIQUE_IDENTIFIER] = "SimClient" + std::to_string(h.own_client) + "=";
        c.texts[CLIENT_NICKNAME] = h.nickname.empty() ? "Client " + std::to_string(h.own_client) : h.nickname;
        uint64 ch = channel_by_path(h.channel_path);
        c.channel = ch != 0 ? ch : default_channel_id();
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
    WorldLock lock(w.mutex);
    if (Client* c = w.client(clid)) c->numbers[CLIENT_FLAG_TALKING] = talking;
}

}  // namespace sim
