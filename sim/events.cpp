/*
 * Raises plug-in callbacks, either from "event ..." control lines or from queue_ functions that
 * other host code can call. Most paths copy their arguments into a task, and the local post() ties
 * it to the current gate and puts it on the event thread; there the task updates the world where
 * needed and calls the plug-in through fire(). Messages, pokes and plug-in commands first work out
 * under the world lock which connections of which gates they reach, then post one task for each.
 * World locks are released before plug-in code is called.
 */
#include "events.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "burst.h"
#include "control.h"
#include "event_thread.h"
#include "gates.h"
#include "host_call.h"
#include "output.h"
#include "plugin.h"
#include "world.h"

namespace sim {

namespace {

// Calls one plug-in callback on the event thread, announcing it first so the
// host calls it makes appear after its name. Int results are printed too.
template <class Fn, class... A>
void fire(const char* name, Fn fn, const A&... args) {
    // A callback the plug-in does not export is null here; it is noted in the output and skipped,
    // so callers need no check of their own.
    if (!fn) {
        sim_line(std::string("event ") + name + " not exported by the plug-in");
        return;
    }
    sim_line(std::string("event ") + name + "(" + fmt_list(args...) + ")");
    using Result = decltype(fn(args...));
    // Decided at compile time, because the result of a void callback could not be stored in a
    // variable or printed.
    if constexpr (std::is_void_v<Result>) {
        fn(args...);
    } else {
        Result r = fn(args...);
        sim_line(std::string("event ") + name + " returned " + fmt(r));
    }
}

// Text arguments are kept as std::string in the task and passed as C texts.
const char* c(const std::string& s) { return s.c_str(); }

// The task runs for the gate that queued it.
void post(std::function<void()> task) {
    // Read now, on the queueing thread; by the time the task runs, the event thread has no other
    // way to know whose event it is.
    const int for_gate = current_gate();
    auto on_gate = [for_gate, task = std::move(task)] {
        // Makes gate() inside the task resolve to the gate that queued it, so tasks look up their
        // callback when they run and not when they are posted.
        GateScope scope(for_gate);
        task();
    };
    // Refused only after the event thread has drained its queue and ended; the loss is printed so
    // that it does not pass unnoticed.
    if (!events().post(std::move(on_gate))) sim_line("event dropped: the event thread has ended");
}

// Stores the status before the callback, so a plug-in that asks for it from inside the event gets
// the new value. The inner block ends the lock first, which keeps the world free while plug-in
// code runs.
void status_task(uint64 sch, int status, unsigned int error) {
    {
        World& w = world();
        WorldLock lock(w.mutex);
        // Indexing creates the handler when sch is unknown, which is why the id is filled in on
        // the next line.
        Handler& h = w.handlers[sch];
        h.id = sch;
        w.set_status(h, status);
    }
    fire("onConnectStatusChangeEvent", gate().on_connect_status, sch, status, error);
}

}  // namespace

// Plays a whole connect as one task: a delay, then one status event after another up to
// established. Since the sleep is on the event thread, events queued later wait until the sequence
// is over.
void queue_connect_sequence(uint64 sch) {
    post([sch] {
        unsigned int delay;
        {
            // The delay is copied under the lock and slept on without it, so the world stays
            // usable during the wait.
            WorldLock lock(world().mutex);
            delay = world().connect_delay_ms;
        }
        // A connect takes time on a real network; it also lets the caller finish
        // what it does right after the connect call before the statuses arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        for (int status = STATUS_CONNECTING; status <= STATUS_CONNECTION_ESTABLISHED; ++status) {
            {
                World& w = world();
                WorldLock lock(w.mutex);
                // Looked up again in each round, because the lock was open during the last
                // callback and the handler may have been removed or its connect stopped since. In
                // that case the remaining statuses are not sent.
                Handler* h = w.handler(sch);
                if (!h || !h->connecting) return;  // stopped meanwhile
                w.set_status(*h, status);
                // Cleared in the same locked step that stores the final status, so no other holder
                // of the lock finds an established handler still marked as connecting.
                if (status == STATUS_CONNECTION_ESTABLISHED) h->connecting = false;
            }
            fire("onConnectStatusChangeEvent", gate().on_connect_status, sch, status, 0u);
        }
    });
}

// Reports the disconnected status with error 0 after the same delay as a connect. Unlike the
// connect sequence it does not look at the connecting flag, so the event comes whatever the
// handler's state is by then.
void queue_disconnect(uint64 sch) {
    post([sch] {
        unsigned int delay;
        {
            WorldLock lock(world().mutex);
            delay = world().connect_delay_ms;
        }
        // As with a connect, the server's answer comes after the request has returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        status_task(sch, STATUS_DISCONNECTED, 0);
    });
}

// Runs the callback on the calling thread before returning, for the caller's current gate. It
// passes by the queue and the delay, so it can overtake events that are already queued.
void raise_disconnect_now(uint64 sch) { status_task(sch, STATUS_DISCONNECTED, 0); }

// The world side of a move: the client goes to its new channel, appears
// when unknown, and is gone when it left the server (new channel 0).
void move_in_world(anyID clid, uint64 new_channel) {
    World& w = world();
    WorldLock lock(w.mutex);
    if (new_channel == 0) {
        // Nothing is created on this path, so a leave for a client that is not in the world does
        // not make one appear.
        w.remove_client(clid);  // left the server
        return;
    }
    Client& cl = w.place_client(clid, new_channel);
    // An id of 0 marks an entry that has not been filled in yet. Client 5 then gets the unique id
    // "SimClient5=" and the nickname "Client 5"; a client already known keeps its texts.
    if (cl.id == 0) {  // came into view
        cl.id = clid;
        cl.texts[CLIENT_UNIQUE_IDENTIFIER] = "SimClient" + std::to_string(clid) + "=";
        cl.texts[CLIENT_NICKNAME] = "Client " + std::to_string(clid);
    }
}

void queue_client_move(uint64 sch, anyID clid, uint64 old_channel, uint64 new_channel, int visibility,
                       const std::string& message) {
    // The move happens inside the task, right before its event, so callbacks queued earlier still
    // see the client in its old channel. The capture copies message, which keeps the C text valid
    // during the callback. old_channel is passed on as given and not compared with the world.
    post([=] {
        move_in_world(clid, new_channel);
        fire("onClientMoveEvent", gate().on_client_move, sch, clid, old_channel, new_channel, visibility, c(message));
    });
}

void queue_client_moved(uint64 sch, anyID clid, uint64 old_channel, uint64 new_channel, int visibility, anyID mover,
                        const std::string& mover_name, const std::string& mover_uid, const std::string& message) {
    // Same order as in queue_client_move: world first, then callback. The mover's id, name and
    // unique id go to the plug-in as given, without a lookup, so the mover need not exist in the
    // world.
    post([=] {
        move_in_world(clid, new_channel);
        fire("onClientMoveMovedEvent", gate().on_client_move_moved, sch, clid, old_channel, new_channel, visibility,
             mover, c(mover_name), c(mover_uid), c(message));
    });
}

// Only announces the change; the world is not touched here, so a caller that wants the new value
// stored has to do that itself.
void queue_self_variable(uint64 sch, int flag, const std::string& old_value, const std::string& new_value) {
    post([=] {
        fire("onClientSelfVariableUpdateEvent", gate().on_self_variable, sch, flag, c(old_value), c(new_value));
    });
}

namespace {

// One delivery target. It holds plain values and no pointers into the world, so it can be used
// after the lock is released.
struct Reach {
    int gate;
    uint64 sch;
    anyID own_client;
};

// A copy of the sender taken when the message is sent. A rename or a leave before delivery does
// not change what the receivers are told.
struct Sender {
    anyID id = 0;
    std::string name, uid;
    uint64 channel = 0;
};

// The own client of the current gate's handler sch, when it is established.
bool sender_of(World& w, uint64 sch, Sender* out) {
    // The caller must hold the world lock. Returns false, with *out untouched, when the handler is
    // unknown, is not established, or its own client is not in the world.
    Handler* h = w.handler(sch);
    Client* from = h && h->status == STATUS_CONNECTION_ESTABLISHED ? w.client(h->own_client) : nullptr;
    if (!from) return false;
    *out = Sender{from->id, from->nickname(), from->uid(), from->channel()};
    return true;
}

// Every gate's established connection whose own client passes the test.
template <class Test>
std::vector<Reach> reached(World& w, Test test) {
    // The caller must hold the world lock, as this walks the handlers of all gates. A gate with
    // two matching connections is listed twice and so gets two events, one for each handler.
    std::vector<Reach> out;
    for (int g = 1; g <= gate_count(); ++g) {
        // Gates count from 1 but the array from 0, so gate 2 is each[1].
        for (auto& [id, other] : w.handlers.each[g - 1]) {
            Client* to = other.status == STATUS_CONNECTION_ESTABLISHED ? w.client(other.own_client) : nullptr;
            if (to && test(*to)) out.push_back(Reach{g, id, to->id});
        }
    }
    return out;
}

template <class Task>
void post_for(const Reach& r, Task task) {
    // post() tags a task with the current gate, so the receiver's gate is made current just for
    // the posting. Without this the event would go to the sender's plug-in.
    GateScope scope(r.gate);
    post(std::move(task));
}

}  // namespace

// The permission flag picks the callback: the permission event carries the failed permission, the
// general one an empty extra text. return_code goes back unchanged, so the plug-in can match the
// answer to its request.
void queue_server_refusal(uint64 sch, const Refusal& refusal, const std::string& return_code) {
    post([=] {
        if (refusal.permission) {
            fire("onServerPermissionErrorEvent", gate().on_permission_error, sch, c(refusal.message), refusal.error,
                 c(return_code), refusal.failed_permission);
        } else {
            fire("onServerErrorEvent", gate().on_server_error, sch, c(refusal.message), refusal.error, c(return_code),
                 "");
        }
    });
}

void queue_channel_perm_list(uint64 sch, uint64 channel) {
    // The matching entries are copied now, under the lock, so the plug-in gets the list as it was
    // at the request, even if the world changes before delivery.
    std::vector<Permission> entries;
    {
        WorldLock lock(world().mutex);
        for (const Permission& p : world().channel_permissions)
            if (p.owner == channel) entries.push_back(p);
    }
    post([=] {
        for (const Permission& p : entries)
            fire("onChannelPermListEvent", gate().on_channel_perm, sch, channel, p.id, p.value, p.negated, p.skip);
        // Sent for an empty list as well, so the plug-in always learns that the answer is
        // complete. Being in the same task as the entries, it cannot be separated from them by
        // another queued event.
        fire("onChannelPermListFinishedEvent", gate().on_channel_perm_finished, sch, channel);
    });
}

void queue_client_perm_list(uint64 sch, uint64 dbid) {
    // Works like queue_channel_perm_list, with the client's database id as the owner. The copy is
    // made before posting, so the task needs no world lock.
    std::vector<Permission> entries;
    {
        WorldLock lock(world().mutex);
        for (const Permission& p : world().client_permissions)
            if (p.owner == dbid) entries.push_back(p);
    }
    post([=] {
        for (const Permission& p : entries)
            fire("onClientPermListEvent", gate().on_client_perm, sch, dbid, p.id, p.value, p.negated, p.skip);
        fire("onClientPermListFinishedEvent", gate().on_client_perm_finished, sch, dbid);
    });
}

// Resolves the unique id at once and queues either the answer or a refusal. return_code is used
// for the refusal alone, as the success event has no place for it.
void queue_dbid_from_uid(uint64 sch, const std::string& uid, const std::string& return_code) {
    uint64 dbid = 0;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        // The explicit table comes first. Failing that, a client in the world with this unique id
        // answers with its client id as database id: client 5 with "SimClient5=" and no table
        // entry gives 5.
        auto known = w.database_ids.find(uid);
        if (known != w.database_ids.end()) {
            dbid = known->second;
        } else {
            for (const auto& [id, cl] : w.clients()) {
                auto text = cl.texts.find(CLIENT_UNIQUE_IDENTIFIER);
                if (text != cl.texts.end() && text->second == uid) dbid = id;
            }
        }
    }
    // 0 means not found here, so a table entry that holds 0 is refused as well.
    if (dbid == 0) {
        queue_server_refusal(sch, Refusal{0x0501, "database empty result set", false, 0}, return_code);
        return;
    }
    post([=] { fire("onClientDBIDfromUIDEvent", gate().on_dbid_from_uid, sch, c(uid), dbid); });
}

// Delivers to connections on all gates, the sender's included, and does nothing when the sending
// handler is not established. The receivers are chosen at sending time, so a client that joins the
// channel before delivery gets nothing.
void queue_text_message(uint64 sch, anyID target_mode, anyID to_client, uint64 to_channel, const std::string& message) {
    Sender from;
    std::vector<Reach> to;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        if (!sender_of(w, sch, &from)) return;
        to = reached(w, [&](Client& cl) {
            // A private message also goes back to its sender: from client 1 to client 5, the
            // connections of both get an event. The other modes go by the channel the receiving
            // client is in.
            return target_mode == 1 ? cl.id == to_client || cl.id == from.id : cl.channel() == to_channel;
        });
    }
    for (const Reach& r : to) {
        post_for(r, [=, at = r.sch] {
            // The callback gets the receiver's own handler id in at, since sch is only meaningful
            // to the sender's gate. The target client is filled in for private messages and is 0
            // otherwise.
            fire("onTextMessageEvent", gate().on_text_message, at, target_mode,
                 target_mode == 1 ? to_client : static_cast<anyID>(0), from.id, c(from.name), c(from.uid), c(message),
                 0);
        });
    }
}

void queue_poke(uint64 sch, anyID to_client, const std::string& message) {
    Sender from;
    std::vector<Reach> to;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        if (!sender_of(w, sch, &from)) return;
        // Only the target matches, so unlike a private message a poke is not echoed to the sender,
        // unless it poked itself.
        to = reached(w, [&](Client& cl) { return cl.id == to_client; });
    }
    for (const Reach& r : to) {
        post_for(r, [=, at = r.sch] {
            fire("onClientPokeEvent", gate().on_client_poke, at, from.id, c(from.name), c(from.uid), c(message), 0);
        });
    }
}

// Sends a command from one plug-in to the connections of other clients. A sender that is not
// connected is reported in the output, where a text message or poke would just vanish.
void queue_plugin_command(uint64 sch, const std::string& command, int target_mode, const std::vector<anyID>& targets) {
    Sender from;
    std::vector<Reach> to;
    {
        World& w = world();
        WorldLock lock(w.mutex);
        if (!sender_of(w, sch, &from)) {
            sim_line("plugin command not delivered: handler " + std::to_string(sch) + " is not connected");
            return;
        }
        to = reached(w, [&](Client& cl) {
            // Compared by client id and tested before the modes, so the sender is left out even
            // when its own id is among the targets.
            if (cl.id == from.id) return false;  // the others, not the sender
            if (target_mode == PluginCommandTarget_SERVER) return true;
            if (target_mode == PluginCommandTarget_CLIENT)
                return std::find(targets.begin(), targets.end(), cl.id) != targets.end();
            // Modes other than server and client end here and reach the clients in the sender's
            // current channel.
            return cl.channel() == from.channel;
        });
    }
    for (const Reach& r : to) {
        post_for(r, [=, at = r.sch] {
            // gate() is evaluated when the task runs, so the plug-in id passed is that of the
            // receiving gate.
            fire("onPluginCommandEvent", gate().on_plugin_command, at, c(gate().id), c(command), from.id, c(from.name),
                 c(from.uid));
        });
    }
}

// ---- "event ..." verbs ----------------------------------------------------------

const std::vector<Verb>& event_verbs() {
    // The handlers capture nothing, so they convert to the plain function pointer in Verb. They
    // copy their words into locals or hand them to a queue_ function that copies, because the Args
    // object is gone by the time the task runs. An empty result means the event was accepted, not
    // that the plug-in has handled it.
    static const std::vector<Verb>* verbs = new std::vector<Verb>{
        {"event connect_status", "sch:u64 status:i32 [error:u32]",
         "ts3plugin_onConnectStatusChangeEvent; the handler (created if unknown) takes the status first",
         "event connect_status 1 4", false,
         [](const Args& a) {
             uint64 sch = a.u64(0);
             int status = a.i32(1);
             // "event connect_status 1 4" has no third word, so error becomes 0. The status is set
             // directly, without the connect delay or the steps in between.
             unsigned int error = a.has(2) ? a.u32(2) : 0;
             post([=] { status_task(sch, status, error); });
             return std::string();
         }},
        {"event connect_status_burst", "threads:u32 count:u32 sch:u64 status:i32 [error:u32]",
         "ts3plugin_onConnectStatusChangeEvent count times on each of threads host threads of their own, all at "
         "once (as a client's several threads do); prints the longest call: \"SIM: burst <threads>x<count> "
         "longest <us> us\"",
         "event connect_status_burst 8 1000 2 0", false,
         [](const Args& a) {
             const unsigned int threads = a.u32(0), count = a.u32(1);
             const uint64 sch = a.u64(2);
             const int status = a.i32(3);
             const unsigned int error = a.has(4) ? a.u32(4) : 0;
             // Posted as a task, so the burst starts after the events queued before it, and later
             // ones wait until the call returns.
             post([=] { run_connect_status_burst(sch, threads, count, status, error); });
             return std::string();
         }},
        {"event talk_status", "sch:u64 status:i32 is_whisper:i32 clid:id16",
         "ts3plugin_onTalkStatusChangeEvent (status 0 stopped, 1 talking, 2 talking while disabled; "
         "is_whisper 1: the voice arrives as a whisper); the client's talking flag takes the status first",
         "event talk_status 1 1 0 5", false,
         [](const Args& a) {
             uint64 sch = a.u64(0);
             int status = a.i32(1), whisper = a.i32(2);
             anyID clid = a.id16(3);
             // The talking flag changes inside the task and just before the callback, so events
             // queued earlier still find the old flag.
             post([=] {
                 set_talking(clid, status);
                 fire("onTalkStatusChangeEvent", gate().on_talk_status, sch, status, whisper, clid);
             });
             return std::string();
         }},
        {"event talk_burst", "sch:u64 threads:u32 count:u32 first_clid:id16",
         "load: after the queue is idle, `threads` host threads of their own each fire `count`\n"
         "      onTalkStatusChangeEvent callbacks at once and the line waits for them. Thread k, event i:\n"
         "      client first_clid+2k+i%2, status 1 when i%4<2 else 0, no whisper. The events and\n"
         "      their host calls print no CALL record (log and chat lines do); at the end\n"
         "      \"SIM: talk_burst TxC events in N us;\n"
         "      longest callback N us; over 10 ms: N (asleep: N)\" (asleep: slept on a lock or socket\n"
         "      rather than only waiting for a core)",
         "event talk_burst 2 8 20000 101", false,
         [](const Args& a) { return run_talk_burst(a.u64(0), a.u32(1), a.u32(2), a.id16(3)); }},
        {"event client_move", "sch:u64 clid:id16 old:u64 new:u64 visibility:i32 [message:text]",
         "ts3plugin_onClientMoveEvent; the client moves first (new 0: it leaves, unknown: it appears)",
         "event client_move 1 5 0 1 0 \"\"", false,
         [](const Args& a) {
             // The message may be left out and then arrives as an empty text. The world change and
             // the event are left to queue_client_move, so a scripted move behaves like one raised
             // by host code.
             queue_client_move(a.u64(0), a.id16(1), a.u64(2), a.u64(3), a.i32(4), a.has(5) ? a.text(5) : "");
             return std::string();
         }},
        {"event client_moved",
         "sch:u64 clid:id16 old:u64 new:u64 visibility:i32 mover:id16 mover_name:text mover_uid:text [message:text]",
         "ts3plugin_onClientMoveMovedEvent: another client moved clid; the client moves first, as with client_move",
         "event client_moved 1 7 12 9 1 4 Bob BobUID= \"come here\"", false,
         [](const Args& a) {
             // The optional message is word 8, after the three words about the mover.
             queue_client_moved(a.u64(0), a.id16(1), a.u64(2), a.u64(3), a.i32(4), a.id16(5), a.text(6), a.text(7),
                                a.has(8) ? a.text(8) : "");
             return std::string();
         }},
        {"event text_message",
         "sch:u64 target_mode:id16 to:id16 from:id16 from_name:text from_uid:text message:text [ff_ignored:i32]",
         "ts3plugin_onTextMessageEvent (target mode 1 private, 2 channel, 3 server)",
         "event text_message 1 1 7 5 Bob BobUID= \"#hello there\"", false,
         [](const Args& a) {
             // Sends exactly what the line says to the current gate. Unlike queue_text_message it
             // needs no connected sender, consults no world state and does not spread to other
             // gates, so a script can play clients that do not exist.
             uint64 sch = a.u64(0);
             anyID mode = a.id16(1), to = a.id16(2), from = a.id16(3);
             std::string name = a.text(4), uid = a.text(5), msg = a.text(6);
             int ff = a.has(7) ? a.i32(7) : 0;
             post([=] {
                 fire("onTextMessageEvent", gate().on_text_message, sch, mode, to, from, c(name), c(uid), c(msg), ff);
             });
             return std::string();
         }},
        {"event poke", "sch:u64 from:id16 name:text uid:text message:text [ff_ignored:i32]",
         "ts3plugin_onClientPokeEvent", "event poke 1 5 Bob BobUID= \"wake up\"", false,
         [](const Args& a) {
             // The direct counterpart of queue_poke: one event for the current gate, with the
             // sender's details taken from the line and ff_ignored 0 unless given.
             uint64 sch = a.u64(0);
             anyID from = a.id16(1);
             std::string name = a.text(2), uid = a.text(3), msg = a.text(4);
             int ff = a.has(5) ? a.i32(5) : 0;
             post([=] { fire("onClientPokeEvent", gate().on_client_poke, sch, from, c(name), c(uid), c(msg), ff); });
             return std::string();
         }},
        {"event plugin_command",
         "sch:u64 plugin_name:text command:text invoker:id16 invoker_name:text invoker_uid:text",
         "ts3plugin_onPluginCommandEvent (a plug-in command from another gate)",
         "event plugin_command 1 norvane_link_linux_amd64 \"GATE_PING fromID=9 timestamp=1\" 9 Gate2 G2UID=", false,
         [](const Args& a) {
             // The plug-in name is taken from the line, whereas queue_plugin_command fills in the
             // receiving gate's id; a script can thus send a command under a different name.
             uint64 sch = a.u64(0);
             std::string plugin = a.text(1), cmd = a.text(2), name = a.text(4), uid = a.text(5);
             anyID invoker = a.id16(3);
             post([=] {
                 fire("onPluginCommandEvent", gate().on_plugin_command, sch, c(plugin), c(cmd), invoker, c(name),
                      c(uid));
             });
             return std::string();
         }},
        {"event menu_item", "sch:u64 type:i32 menu_id:i32 selected:u64",
         "ts3plugin_onMenuItemEvent (type 0 global, 1 channel, 2 client)", "event menu_item 1 2 1 5", false,
         [](const Args& a) {
             // In "event menu_item 1 2 1 5" the handler is 1, type 2 is a client menu, the menu id
             // is 1 and the selected client is 5.
             uint64 sch = a.u64(0), selected = a.u64(3);
             auto type = static_cast<PluginMenuType>(a.i32(1));
             int id = a.i32(2);
             post([=] { fire("onMenuItemEvent", gate().on_menu_item, sch, type, id, selected); });
             return std::string();
         }},
        {"event hotkey", "keyword:text", "ts3plugin_onHotkeyEvent", "event hotkey keyword_1", false,
         [](const Args& a) {
             std::string keyword = a.text(0);
             // This callback has no handler argument, so the keyword is all the line needs.
             post([=] { fire("onHotkeyEvent", gate().on_hotkey, c(keyword)); });
             return std::string();
         }},
        {"event self_variable", "sch:u64 flag:i32 old:text new:text", "ts3plugin_onClientSelfVariableUpdateEvent",
         "event self_variable 1 1 OldNick NewNick", false,
         [](const Args& a) {
             queue_self_variable(a.u64(0), a.i32(1), a.text(2), a.text(3));
             return std::string();
         }},
        {"event server_error", "sch:u64 message:text error:u32 return_code:text [extra:text]",
         "ts3plugin_onServerErrorEvent", "event server_error 1 \"invalid channel password\" 781 PR:x:1", false,
         [](const Args& a) {
             // The words follow the callback's argument order, and the extra text is empty when
             // left out. Nothing links the return code to a real request, so a script must use one
             // the plug-in expects.
             uint64 sch = a.u64(0);
             std::string msg = a.text(1), rc = a.text(3), extra = a.has(4) ? a.text(4) : "";
             unsigned int error = a.u32(2);
             post([=] { fire("onServerErrorEvent", gate().on_server_error, sch, c(msg), error, c(rc), c(extra)); });
             return std::string();
         }},
        {"event permission_error", "sch:u64 message:text error:u32 return_code:text failed_permission:u32",
         "ts3plugin_onServerPermissionErrorEvent",
         "event permission_error 1 \"insufficient client permissions\" 2568 PR:x:2 42", false,
         [](const Args& a) {
             // Has its own callback with the failed permission as last argument, here 42 in the
             // example line, where server_error has an extra text.
             uint64 sch = a.u64(0);
             std::string msg = a.text(1), rc = a.text(3);
             unsigned int error = a.u32(2), perm = a.u32(4);
             post([=] {
                 fire("onServerPermissionErrorEvent", gate().on_permission_error, sch, c(msg), error, c(rc), perm);
             });
             return std::string();
         }},
        {"event dbid_from_uid", "sch:u64 uid:text dbid:u64", "ts3plugin_onClientDBIDfromUIDEvent",
         "event dbid_from_uid 1 BobUID= 17", false,
         [](const Args& a) {
             // Passes the given pair on without a lookup; queue_dbid_from_uid is the path that
             // searches the world.
             uint64 sch = a.u64(0), dbid = a.u64(2);
             std::string uid = a.text(1);
             post([=] { fire("onClientDBIDfromUIDEvent", gate().on_dbid_from_uid, sch, c(uid), dbid); });
             return std::string();
         }},
        {"event channel_perm", "sch:u64 chid:u64 permission:u32 value:i32 negated:i32 skip:i32",
         "ts3plugin_onChannelPermListEvent", "event channel_perm 1 1 133 75 0 0", false,
         [](const Args& a) {
             // Raises a single entry and does not close the list. A script sends as many of these
             // as it wants and then channel_perm_finished, which also lets it play a list that
             // never ends.
             uint64 sch = a.u64(0), ch = a.u64(1);
             unsigned int perm = a.u32(2);
             int v = a.i32(3), neg = a.i32(4), skip = a.i32(5);
             post([=] { fire("onChannelPermListEvent", gate().on_channel_perm, sch, ch, perm, v, neg, skip); });
             return std::string();
         }},
        {"event channel_perm_finished", "sch:u64 chid:u64", "ts3plugin_onChannelPermListFinishedEvent",
         "event channel_perm_finished 1 1", false,
         [](const Args& a) {
             uint64 sch = a.u64(0), ch = a.u64(1);
             post([=] { fire("onChannelPermListFinishedEvent", gate().on_channel_perm_finished, sch, ch); });
             return std::string();
         }},
        {"event client_perm", "sch:u64 dbid:u64 permission:u32 value:i32 negated:i32 skip:i32",
         "ts3plugin_onClientPermListEvent", "event client_perm 1 17 133 75 0 0", false,
         [](const Args& a) {
             // The same for a client's list, where the second word is the database id and not the
             // client id.
             uint64 sch = a.u64(0), dbid = a.u64(1);
             unsigned int perm = a.u32(2);
             int v = a.i32(3), neg = a.i32(4), skip = a.i32(5);
             post([=] { fire("onClientPermListEvent", gate().on_client_perm, sch, dbid, perm, v, neg, skip); });
             return std::string();
         }},
        {"event client_perm_finished", "sch:u64 dbid:u64", "ts3plugin_onClientPermListFinishedEvent",
         "event client_perm_finished 1 17", false,
         [](const Args& a) {
             // Closes a list begun with client_perm lines; the queue keeps the order of the lines,
             // so it arrives after them.
             uint64 sch = a.u64(0), dbid = a.u64(1);
             post([=] { fire("onClientPermListFinishedEvent", gate().on_client_perm_finished, sch, dbid); });
             return std::string();
         }},
    };
    return *verbs;
}

}  // namespace sim
