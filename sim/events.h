// Events the host raises, queued on the event thread. Each task first brings the
// world up to date (under the world mutex), then calls the plug-in without it.
#pragma once

#include <string>
#include <vector>

#include "ts3_host_api.h"

namespace sim {

// What a connect raises once the call has returned: statuses 1 to 4.
void queue_connect_sequence(uint64 sch);
// What a stop raises: status 0, the own client gone.
void queue_disconnect(uint64 sch);
// A server-side move of a client (requestClientMove, "event client_move").
void queue_client_move(uint64 sch, anyID clid, uint64 old_channel, uint64 new_channel, int visibility,
                       const std::string& message);
// The same, moved by another client (onClientMoveMovedEvent).
void queue_client_moved(uint64 sch, anyID clid, uint64 old_channel, uint64 new_channel, int visibility,
                        anyID mover, const std::string& mover_name, const std::string& mover_uid,
                        const std::string& message);
// One own-client property change (flushClientSelfUpdates, "event self_variable").
void queue_self_variable(uint64 sch, int flag, const std::string& old_value, const std::string& new_value);
// A plug-in command sent by the current gate on its handler sch, delivered as
// the server does to the clients running the plug-in: target mode 1 every
// client of the server (the sender's own too), 0 (and 3) those in the sender's
// channel, 2 those in targets. Each gate's connection that is established
// gets onPluginCommandEvent with the sender's client id, nickname and uid.
void queue_plugin_command(uint64 sch, const std::string& command, int target_mode, const std::vector<anyID>& targets);

}  // namespace sim
