// Without Qt the simulator has no user-interface toolkit: the call runs as is.
#include "output.h"
#include "plugin.h"
#include "ui_host.h"

namespace sim {

void run_configure(const std::optional<std::string>&) {
    sim_line("configure: no QApplication in this simulator");
    gate().configure(nullptr, nullptr);
    sim_line("configure returned");
}

}  // namespace sim
