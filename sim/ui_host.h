// The host's user-interface thread, where ts3plugin_configure runs. Built with
// Qt it is a QApplication on the offscreen platform that the simulator owns, as
// the voice client owns its own; without Qt the call runs plainly.
#pragma once

#include <optional>
#include <string>

namespace sim {

// Calls ts3plugin_configure on the control thread and drives the dialog it
// opens: with typed, replaces the field's text, presses Enter, and presses
// Escape if the dialog is still open. Returns when the call has returned.
void run_configure(const std::optional<std::string>& typed);

}  // namespace sim
