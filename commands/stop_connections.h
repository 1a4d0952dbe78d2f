// Ends every server connection of the client, as the client or the plug-in ends.
#pragma once

namespace norvane {
// Stops each connection whose status is above 0 and releases its slot from
// control; connections whose status cannot be read are passed over.
void StopAllConnections(const char* quitMessage);
}  // namespace norvane
