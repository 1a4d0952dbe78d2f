// norvane_host_sim: loads a voice-client plug-in as the voice client does and
// drives it from a control script or standard input.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "client_api.h"
#include "control.h"
#include "gates.h"
#include "library.h"
#include "options.h"
#include "output.h"
#include "plugin.h"

namespace {

// The plug-in may end the process with exit() from one of its threads; this
// marks that the process ended (and how far the output got).
void announce_exit() { sim::sim_line("exit"); }

// Opening the file is the whole test. On failure errno still holds the reason from fopen, and main
// prints it, so nothing that could change errno should come between the fopen and the return.
bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sim::use_binary_stdio();
    sim::Options opt;
    if (const std::optional<int> status = sim::read_options(argc, argv, opt)) return *status;
    for (const std::string* file : {&opt.world, &opt.script}) {
        if (!file->empty() && !readable(*file)) {
            sim::emit("ERROR", "cannot read " + *file + ": " + std::strerror(errno));
            return 1;
        }
    }
    if (opt.gate_dirs.size() + 1 > static_cast<std::size_t>(sim::kMaxGates)) {
        sim::emit("ERROR", "at most " + std::to_string(sim::kMaxGates - 1) + " --gate options");
        return 1;
    }
    std::atexit(announce_exit);
    // As a desktop application does, the process takes its locale from the
    // environment; a plug-in must read and write numbers the same under any.
    if (const char* name = std::setlocale(LC_ALL, "")) {
        const std::lconv* numbers = std::localeconv();
        if (numbers && std::string(numbers->decimal_point) != ".")
            sim::sim_line("locale " + sim::quote(name) + ", decimal point " + sim::quote(numbers->decimal_point));
    }

    const sim::ClientApi& client = sim::client_api();
    sim::sim_line("client api " + std::to_string(client.current) + " (clients " + client.clients + "), loads api " +
                  std::to_string(client.minimum) + " to " + std::to_string(client.current) + ", table of " +
                  std::to_string(client.entries) + " entries");
    sim::set_gate_count(static_cast<int>(opt.gate_dirs.size()) + 1);
    if (!opt.world.empty()) sim::run_control_file(opt.world, sim::Phase::world_file);
    if (!sim::load_plugin(opt.plugin)) return 1;
    for (const std::string& dir : opt.gate_dirs) {
        if (!sim::load_gate(opt.plugin, dir)) return 1;
    }
    int init_result = sim::start_plugin();
    if (init_result == 0) {
        if (opt.script.empty()) {
            sim::run_control_stream(stdin, sim::Phase::control);
        } else {
            sim::run_control_file(opt.script, sim::Phase::control);
        }
    } else {
        sim::sim_line("init failed: no control input is run");
    }
    const int status = init_result == 0 ? 0 : 1;
    sim::stop_plugin(status);
    return status;
}
