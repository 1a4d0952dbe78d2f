// Requests whose outcome a server would report later. They are recorded and
// accepted for any existing handler (subscriptions also check the connection and
// the channels, messages and mutes the clients). The server's answers follow on
// the event thread: permission lists, database ids, messages and pokes to gates'
// own clients, and refusals set with "world refuse"; tests raise the others with
// "event ...".
#include <initializer_list>
#include <optional>

#include "events.h"
#include "host_ops.h"
#include "world.h"

namespace sim::ops {

namespace {

// The armed failure is tried first, so it is returned even for a handler that does not exist.
unsigned int accept_on_handler(const HostCall& call, uint64 sch) {
    SIM_RETURN_IF_INJECTED(call);
    {
        WorldLock lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
    }
    // Reached with the lock already released; the inner block covers just the lookup.
    return call.ok();
}

// Subscriptions need an established connection and channels that exist.
unsigned int subscription(const HostCall& call, uint64 sch, const uint64* channels) {
    SIM_RETURN_IF_INJECTED(call);
    {
        World& w = world();
        WorldLock lock(w.mutex);
        Handler* h = w.handler(sch);
        if (!h) return call.fail(ERROR_server_invalid_id);
        // Stricter than playWaveFile: a handler that is still connecting is refused as well.
        if (h->status != STATUS_CONNECTION_ESTABLISHED) return call.fail(ERROR_not_connected);
        // Null comes from the variants for all channels, which have no list to check.
        if (channels) {
            // A list holding nothing but its closing 0 names no channel and is an error, unlike an
            // empty client list in accept_for_clients.
            if (!channels[0]) return call.fail(ERROR_parameter_invalid);
            // For {3, 8, 0} channels 3 and 8 are looked up, and the first one missing fails the
            // whole request. The limit ends the walk through a list with no closing 0.
            for (std::size_t i = 0; channels[i] != 0 && i < 4096; ++i)
                if (!w.channel(channels[i])) return call.fail(ERROR_channel_invalid_id);
        }
    }
    return call.ok();
}

// As accept_on_handler, and every client named must be in the world.
unsigned int accept_for_clients(const HostCall& call, uint64 sch, std::initializer_list<anyID> clients,
                                const anyID* list = nullptr) {
    // An operation passes either single ids in clients or a 0-terminated list, and both go through
    // the same lookup.
    SIM_RETURN_IF_INJECTED(call);
    {
        WorldLock lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        // An id of 0 given here is looked up like any other, whereas in list it marks the end.
        for (anyID clid : clients)
            if (!world().client(clid)) return call.fail(ERROR_client_invalid_id);
        for (std::size_t i = 0; list && list[i] != 0 && i < 4096; ++i)
            if (!world().client(list[i])) return call.fail(ERROR_client_invalid_id);
    }
    return call.ok();
}

// After a request passed its checks (checked is 0): the refusal "world refuse"
// set for op, used up and reported with the request's return code, or else
// the server's answer.
template <class Answer>
unsigned int answered(unsigned int checked, uint64 sch, const char* op, const char* return_code, Answer answer) {
    // A request that failed its checks leaves the refusal in place for the next one that passes.
    if (checked != ERROR_ok) return checked;
    // Holds a copy taken out of the world, so the event can be queued after the lock is released.
    std::optional<Refusal> refusal;
    {
        WorldLock lock(world().mutex);
        // Looked up by the operation's name alone, so the first accepted request of that name uses
        // it up, whichever handler it was for.
        auto found = world().refusals.find(op);
        if (found != world().refusals.end()) {
            // Must be copied before the erase, which makes found invalid.
            refusal = found->second;
            world().refusals.erase(found);
        }
    }
    if (refusal) {
        // The answer is skipped in this case, so a refused poke or message is never delivered. A
        // missing return code is passed as empty text.
        queue_server_refusal(sch, *refusal, return_code ? return_code : "");
    } else {
        answer();
    }
    // Still ERROR_ok after a refusal: the caller learns of it only through the later event, as
    // with a real server.
    return checked;
}

// For requests that queue nothing when accepted; they go through answered only so that they can be
// refused.
void no_answer() {}

// Must match the names passed to answered below. A name missing here is not recognised as
// refusable, and one that no request passes on would leave its refusal waiting for ever.
const char* const kRefusable[] = {
    "requestClientPoke",
    "requestSendPrivateTextMsg",
    "requestSendChannelTextMsg",
    "requestMuteClients",
    "requestUnmuteClients",
    "requestChannelSubscribe",
    "requestChannelSubscribeAll",
    "requestChannelUnsubscribe",
    "requestChannelUnsubscribeAll",
    "requestChannelPermList",
    "requestClientPermList",
    "requestClientDBIDfromUID",
    "requestClientEditDescription",
};

// Building a std::string from a null pointer is not allowed, so null becomes empty text.
std::string text_of(const char* s) { return s ? s : ""; }

}  // namespace

// Names must match exactly, including case; setClientVolumeModifier, for one, gives false.
bool refusable_request(const std::string& op) {
    for (const char* name : kRefusable)
        if (op == name) return true;
    return false;
}

unsigned int requestClientPoke(uint64 sch, anyID clid, const char* message, const char* return_code) {
    // The checks are an argument, so they finish before answered starts. The lambda may capture by
    // reference because answered runs it before returning, and text_of makes a string of the
    // message at that moment.
    return answered(accept_for_clients(HostCall("requestClientPoke", sch, clid, message, return_code), sch, {clid}),
                    sch, "requestClientPoke", return_code, [&] { queue_poke(sch, clid, text_of(message)); });
}
unsigned int requestSendPrivateTextMsg(uint64 sch, const char* message, anyID clid, const char* return_code) {
    return answered(accept_for_clients(HostCall("requestSendPrivateTextMsg", sch, message, clid, return_code), sch,
                                       {clid}),
                    sch, "requestSendPrivateTextMsg", return_code,
                    [&] { queue_text_message(sch, 1, clid, 0, text_of(message)); });
}
unsigned int requestSendChannelTextMsg(uint64 sch, const char* message, uint64 chid, const char* return_code) {
    // Makes its own checks because the target is a channel, which neither of the shared helpers
    // for handlers and clients looks up.
    HostCall call("requestSendChannelTextMsg", sch, message, chid, return_code);
    SIM_RETURN_IF_INJECTED(call);
    {
        WorldLock lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        if (!world().channel(chid)) return call.fail(ERROR_channel_invalid_id);
    }
    // call.ok() is evaluated first, so the call is completed before its answer is queued.
    return answered(call.ok(), sch, "requestSendChannelTextMsg", return_code,
                    [&] { queue_text_message(sch, 2, 0, chid, text_of(message)); });
}
unsigned int requestMuteClients(uint64 sch, const anyID* clients, const char* return_code) {
    // The single ids are left empty, so only the list is checked.
    return answered(accept_for_clients(HostCall("requestMuteClients", sch, ids(clients), return_code), sch, {},
                                       clients),
                    sch, "requestMuteClients", return_code, no_answer);
}
unsigned int requestUnmuteClients(uint64 sch, const anyID* clients, const char* return_code) {
    // Uses the check for the handler alone, so the listed clients are reported but not looked up.
    return answered(accept_on_handler(HostCall("requestUnmuteClients", sch, ids(clients), return_code), sch), sch,
                    "requestUnmuteClients", return_code, no_answer);
}
unsigned int setClientVolumeModifier(uint64 sch, anyID clid, float value) {
    return accept_on_handler(HostCall("setClientVolumeModifier", sch, clid, value), sch);
}
unsigned int requestChannelSubscribe(uint64 sch, const uint64* channels, const char* return_code) {
    return answered(subscription(HostCall("requestChannelSubscribe", sch, ids(channels), return_code), sch, channels),
                    sch, "requestChannelSubscribe", return_code, no_answer);
}
unsigned int requestChannelSubscribeAll(uint64 sch, const char* return_code) {
    // With nullptr only the handler and its connection are checked.
    return answered(subscription(HostCall("requestChannelSubscribeAll", sch, return_code), sch, nullptr), sch,
                    "requestChannelSubscribeAll", return_code, no_answer);
}
unsigned int requestChannelUnsubscribe(uint64 sch, const uint64* channels, const char* return_code) {
    return answered(subscription(HostCall("requestChannelUnsubscribe", sch, ids(channels), return_code), sch, channels),
                    sch, "requestChannelUnsubscribe", return_code, no_answer);
}
unsigned int requestChannelUnsubscribeAll(uint64 sch, const char* return_code) {
    return answered(subscription(HostCall("requestChannelUnsubscribeAll", sch, return_code), sch, nullptr), sch,
                    "requestChannelUnsubscribeAll", return_code, no_answer);
}
unsigned int requestChannelPermList(uint64 sch, uint64 chid, const char* return_code) {
    // The answer is queued without the return code, which is used only if the request is refused.
    return answered(accept_on_handler(HostCall("requestChannelPermList", sch, chid, return_code), sch), sch,
                    "requestChannelPermList", return_code, [&] { queue_channel_perm_list(sch, chid); });
}
unsigned int requestClientPermList(uint64 sch, uint64 dbid, const char* return_code) {
    // Nothing checks dbid before it goes to the queue, as it is a database id and not the id of a
    // client in the world.
    return answered(accept_on_handler(HostCall("requestClientPermList", sch, dbid, return_code), sch), sch,
                    "requestClientPermList", return_code, [&] { queue_client_perm_list(sch, dbid); });
}
unsigned int requestClientDBIDfromUID(uint64 sch, const char* uid, const char* return_code) {
    return answered(accept_on_handler(HostCall("requestClientDBIDfromUID", sch, uid, return_code), sch), sch,
                    "requestClientDBIDfromUID", return_code,
                    [&] { queue_dbid_from_uid(sch, text_of(uid), text_of(return_code)); });
}
unsigned int requestClientEditDescription(uint64 sch, anyID clid, const char* description, const char* return_code) {
    return answered(accept_for_clients(HostCall("requestClientEditDescription", sch, clid, description, return_code),
                                       sch, {clid}),
                    sch, "requestClientEditDescription", return_code, no_answer);
}

}  // namespace sim::ops
