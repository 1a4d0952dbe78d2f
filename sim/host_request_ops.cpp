// Requests whose outcome a server would report later. They are recorded and
// accepted for any existing handler (subscriptions also check the connection and
// the channels, messages and mutes the clients); tests raise the answers with "event ...".
#include <initializer_list>

#include "host_ops.h"
#include "world.h"

namespace sim::ops {

namespace {

unsigned int accept_on_handler(const HostCall& call, uint64 sch) {
    SIM_RETURN_IF_INJECTED(call);
    {
        std::lock_guard<std::mutex> lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
    }
    return call.ok();
}

// Subscriptions need an established connection and channels that exist.
unsigned int subscription(const HostCall& call, uint64 sch, const uint64* channels) {
    SIM_RETURN_IF_INJECTED(call);
    {
        World& w = world();
        std::lock_guard<std::mutex> lock(w.mutex);
        Handler* h = w.handler(sch);
        if (!h) return call.fail(ERROR_server_invalid_id);
        if (h->status != STATUS_CONNECTION_ESTABLISHED) return call.fail(ERROR_not_connected);
        if (channels) {
            if (!channels[0]) return call.fail(ERROR_parameter_invalid);
            for (std::size_t i = 0; channels[i] != 0 && i < 4096; ++i)
                if (!w.channel(channels[i])) return call.fail(ERROR_channel_invalid_id);
        }
    }
    return call.ok();
}

// As accept_on_handler, and every client named must be in the world.
unsigned int accept_for_clients(const HostCall& call, uint64 sch, std::initializer_list<anyID> clients,
                                const anyID* list = nullptr) {
    SIM_RETURN_IF_INJECTED(call);
    {
        std::lock_guard<std::mutex> lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        for (anyID clid : clients)
            if (!world().client(clid)) return call.fail(ERROR_client_invalid_id);
        for (std::size_t i = 0; list && list[i] != 0 && i < 4096; ++i)
            if (!world().client(list[i])) return call.fail(ERROR_client_invalid_id);
    }
    return call.ok();
}

}  // namespace

unsigned int requestClientPoke(uint64 sch, anyID clid, const char* message, const char* return_code) {
    return accept_for_clients(HostCall("requestClientPoke", sch, clid, message, return_code), sch, {clid});
}
unsigned int requestSendPrivateTextMsg(uint64 sch, const char* message, anyID clid, const char* return_code) {
    return accept_for_clients(HostCall("requestSendPrivateTextMsg", sch, message, clid, return_code), sch, {clid});
}
unsigned int requestSendChannelTextMsg(uint64 sch, const char* message, uint64 chid, const char* return_code) {
    HostCall call("requestSendChannelTextMsg", sch, message, chid, return_code);
    SIM_RETURN_IF_INJECTED(call);
    {
        std::lock_guard<std::mutex> lock(world().mutex);
        if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
        if (!world().channel(chid)) return call.fail(ERROR_channel_invalid_id);
    }
    return call.ok();
}
unsigned int requestMuteClients(uint64 sch, const anyID* clients, const char* return_code) {
    return accept_for_clients(HostCall("requestMuteClients", sch, ids(clients), return_code), sch, {}, clients);
}
unsigned int requestUnmuteClients(uint64 sch, const anyID* clients, const char* return_code) {
    return accept_on_handler(HostCall("requestUnmuteClients", sch, ids(clients), return_code), sch);
}
unsigned int setClientVolumeModifier(uint64 sch, anyID clid, float value) {
    return accept_on_handler(HostCall("setClientVolumeModifier", sch, clid, value), sch);
}
unsigned int requestChannelSubscribe(uint64 sch, const uint64* channels, const char* return_code) {
    return subscription(HostCall("requestChannelSubscribe", sch, ids(channels), return_code), sch, channels);
}
unsigned int requestChannelSubscribeAll(uint64 sch, const char* return_code) {
    return subscription(HostCall("requestChannelSubscribeAll", sch, return_code), sch, nullptr);
}
unsigned int requestChannelUnsubscribe(uint64 sch, const uint64* channels, const char* return_code) {
    return subscription(HostCall("requestChannelUnsubscribe", sch, ids(channels), return_code), sch, channels);
}
unsigned int requestChannelUnsubscribeAll(uint64 sch, const char* return_code) {
    return subscription(HostCall("requestChannelUnsubscribeAll", sch, return_code), sch, nullptr);
}
unsigned int requestChannelPermList(uint64 sch, uint64 chid, const char* return_code) {
    return accept_on_handler(HostCall("requestChannelPermList", sch, chid, return_code), sch);
}
unsigned int requestClientPermList(uint64 sch, uint64 dbid, const char* return_code) {
    return accept_on_handler(HostCall("requestClientPermList", sch, dbid, return_code), sch);
}
unsigned int requestClientDBIDfromUID(uint64 sch, const char* uid, const char* return_code) {
    return accept_on_handler(HostCall("requestClientDBIDfromUID", sch, uid, return_code), sch);
}
unsigned int requestClientEditDescription(uint64 sch, anyID clid, const char* description, const char* return_code) {
    return accept_for_clients(HostCall("requestClientEditDescription", sch, clid, description, return_code), sch,
                              {clid});
}

}  // namespace sim::ops
