// Ctrl-C as a request to stop, for the modes that run until interrupted.
#pragma once

namespace norvane::cli {
void CatchInterrupt();
bool Interrupted();
void ClearInterrupt();
}  // namespace norvane::cli
