// The lifecycle's wiring of the layers, for the entry points and for tests
// that run the link in process.
#pragma once

namespace norvane {
// Starts the link with the command dispatch as its handler and the settings
// file's port and peer rule; false when its thread could not be started.
bool StartLink();
}  // namespace norvane
