// Events the host raises, queued on the event thread. Each task first brings the
// world up to date (under the world mutex), then calls the plug-in without it.
#pragma once

#include <string>
#include <vector>

#include "ts3_host_api.h"
#include "world.h"

namespace sim {

// What a connect raises once the call has returned: statuses 1 to 4.
void queue_connect_sequence(uint64 sch);
// What a stop raises: status 0, the own client gone.
void queue_disconnect(uint64 sch);
// The same at once on the calling thread, as a host may inside stopConnection.
void raise_disconnect_now(uint64 sch);
// A server-side move of a client (requestClientMove, "event client_move").
void queue_client_move(uint64 sch, anyID clid, uint64 old_channel, uint64 new_channel, int visibility,
                       const std::string& message);
// The same, moved by another client (onClientMoveMovedEvent).
void queue_client_moved(uint64 sch, anyID clid, uint64 old_channel, uint64 new_channel, int visibility, anyID mover,
                        const std::string& mover_name, const std::string& mover_uid, const std::string& message);
// One own-client property change (flushClientSelfUpdates, "event self_variable").
void queue_self_variable(uint64 sch, int flag, const std::string& old_value, const std::string& new_value);
// A plug-in command sent by the current gate on its handler sch, delivered as
// the server does to the other clients running the plug-in: target mode 1 every
// client of the server but the sender, 0 (and 3) those in the sender's
// channel, 2 those in targets. Each gate's connection that is established
// gets onPluginCommandEvent with the sender's client id, nickname and uid.
// The server's answers to requests (host_request_ops.cpp).
void queue_server_refusal(uint64 sch, const Refusal& refusal, const std::string& return_code);
void queue_channel_perm_list(uint64 sch, uint64 channel);
void queue_client_perm_list(uint64 sch, uint64 dbid);
// The database id of the client with that unique identifier, or the server's
// "database empty result set" error carrying the return code.
void queue_dbid_from_uid(uint64 sch, const std::string& uid, const std::string& return_code);
// A text message (mode 1 to a client, 2 to a channel) or a poke from the own
// client of handler sch of the current gate, delivered to every gate's
// established connection whose own client it reaches. A private message also
// comes back to the sender, as the voice client shows what it sent.
void queue_text_message(uint64 sch, anyID target_mode, anyID to_client, uint64 to_channel, const std::string& message);
void queue_poke(uint64 sch, anyID to_client, const std::string& message);

void queue_plugin_command(uint64 sch, const std::string& command, int target_mode, const std::vector<anyID>& targets);

}  // namespace sim
