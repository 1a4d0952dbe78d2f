// A small in-process host for the fuzz targets: a complete function table in
// which the entries the plug-in uses answer from a fixed little world, and every
// other entry answers "not implemented". Nothing prints, nothing sleeps, no
// thread is started, so each input runs the same way every time.
#pragma once

namespace norvane::fuzz {

// Handlers 1 and 2 are established, 3 is connecting, 4 is disconnected; the
// own client is 7 in channel 12 together with clients 4, 5 and 6.
void InstallFakeHost();
// Back to that world and to a status table in its initial state.
void ResetFakeHost();

}  // namespace norvane::fuzz
