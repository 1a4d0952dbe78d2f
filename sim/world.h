// The simulated voice server and its clients: channels, clients, each gate's
// connection handlers, bookmarks, profiles. One lock (world_mutex.h) guards all of it; it is never held
// while the plug-in runs, because the plug-in calls back into the host from its callbacks.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gates.h"
#include "world_mutex.h"
#include "ts3_host_api.h"

namespace sim {

struct Channel {
    uint64 id = 0;
    uint64 parent = 0;
    std::string name;
};

// A number property. Host threads firing talk events set the talking flag under
// the shared lock, so a value is atomic; an entry is added only under the
// exclusive one.
class Number {
public:
    Number(int value = 0) : value_(value) {}
    Number(const Number& other) : value_(other.value_.load()) {}
    Number& operator=(const Number& other) {
        value_.store(other.value_.load());
        return *this;
    }
    operator int() const { return value_.load(); }

private:
    std::atomic<int> value_;
};

// Property values by the host's property numbers (ClientProperties): texts for
// the unique identifier (0) and nickname (1), numbers for the flags. The
// channel changes only through World::place_client, which keeps the world's
// per-channel index.
struct Client {
    anyID id = 0;
    std::map<std::size_t, std::string> texts;
    std::map<std::size_t, Number> numbers;
    // getAvatar: none (0x501), "" not downloaded yet, else the file's path.
    std::optional<std::string> avatar;

    const std::string& uid() { return texts[CLIENT_UNIQUE_IDENTIFIER]; }
    const std::string& nickname() { return texts[CLIENT_NICKNAME]; }
    uint64 channel() const { return channel_; }

private:
    friend struct World;
    uint64 channel_ = 0;
};

struct Handler {
    uint64 id = 0;
    int status = STATUS_DISCONNECTED;
    bool connecting = false;   // a connect's statuses are still to come
    anyID own_client = 0;      // reserved when the connect starts
    std::string nickname;      // own client's nickname once established
    std::string channel_path;  // channel asked for at connect
    std::string address;       // "host[:port]" it was connected to
    std::vector<std::string> connect_args;
    // setClientSelfVariableAs..., applied to the own client by the flush.
    std::map<std::size_t, int> pending_numbers;
    std::map<std::size_t, std::string> pending_texts;
};

// A bookmark or a bookmark folder, in the folder named by its path.
struct Bookmark {
    std::string uuid;
    std::string name;
    std::string nickname;  // empty: the bookmark's name
    std::string channel;   // channel path, empty: default channel
    std::string folder;    // "/"-joined folder names from the top, empty: top level
    bool is_folder = false;
};

// One entry of a channel's or a client database id's permission list.
struct Permission {
    uint64 owner = 0;  // channel id or client database id
    unsigned int id = 0;
    int value = 0;
    int negated = 0;
    int skip = 0;
};

// What the server answers instead of carrying out a request (world refuse).
struct Refusal {
    unsigned int error = 0;
    std::string message;
    bool permission = false;  // a permission error with failed_permission
    unsigned int failed_permission = 0;
};

struct Profile {
    std::string name;
    bool is_default = false;
};

struct World {
    WorldMutex mutex;

    std::string server_name = "Norvane Test Server";
    std::string server_uid = "NorvaneTestServerUID=";
    std::string lib_version = "3.6.2 [Build: 1700000000]";
    uint64 lib_version_number = 1700000000;
    std::string app_path = "/opt/voiceclient/";
    anyID next_client = 0;       // 0: one above the largest id in use
    uint64 default_channel = 0;  // 0: the first channel
    unsigned int connect_delay_ms = 50;
    bool stop_reports_inside = false;  // stopConnection raises its status 0 before it returns
    unsigned long long return_codes = 0;

    std::vector<Channel> channels{Channel{1, 0, "Default Channel"}};
    // Each gate is a voice client of its own: its connection handlers and the
    // id its next connect hands out (counted up from 1) are its own; the
    // server (channels, clients) is shared.
    PerGate<std::map<uint64, Handler>> handlers;
    PerGate<uint64> next_handler;                  // 0 counts as 1
    std::vector<Bookmark> bookmarks;               // folders and bookmarks, in the order made
    std::map<int, std::vector<Profile>> profiles;  // by PluginGuiProfile
    std::map<int, unsigned int> profile_errors;    // kinds whose list the host cannot give
    std::map<std::string, uint64> database_ids;    // by unique identifier; default: the client id
    std::vector<Permission> channel_permissions;
    std::vector<Permission> client_permissions;
    std::map<std::string, Refusal> refusals;  // by operation, each used once

    // Lookups; the caller holds the mutex. Null when absent.
    Channel* channel(uint64 id);
    Client* client(anyID id);
    const std::map<anyID, Client>& clients() const { return clients_; }
    // The ids of the clients in a channel, in ascending order (as a walk over
    // every client would give them), without looking at any other client.
    const std::set<anyID>& channel_clients(uint64 chid) const;

    // The only ways a client comes, goes or changes channel, so the index
    // above always matches. place_client adds the client when it is new.
    Client& place_client(anyID id, uint64 chid);
    bool remove_client(anyID id);
    Handler* handler(uint64 id);
    Bookmark* bookmark(const std::string& uuid);

    std::string channel_path(uint64 id);              // names from the top, "/"-joined
    uint64 channel_by_path(const std::string& path);  // 0: no such channel
    uint64 default_channel_id();
    anyID take_client_id();           // for a new connection's own client
    bool client_id_in_use(anyID id);  // a client, or a connection's own client

    // Moves a handler to a status as the voice client would: from 3 on it has an
    // own client id, at 4 the own client is in the world, at 0 it is gone.
    void set_status(Handler& h, int status);

private:
    std::map<anyID, Client> clients_;
    std::map<uint64, std::set<anyID>> channel_index_;
};

World& world();

// Sets a client's talking flag, as every talk event does; takes the lock, only
// shared when the client has the flag already.
void set_talking(anyID clid, int talking);

}  // namespace sim
