// norvane_host_sim: loads a voice-client plug-in as the voice client does and
// drives it from a control script or standard input.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client_api.h"
#include "control.h"
#include "gates.h"
#include "library.h"
#include "output.h"
#include "plugin.h"

namespace {

struct Options {
    std::string plugin = NORVANE_DEFAULT_PLUGIN;
    std::string world;
    std::string script;
    std::vector<std::string> gate_dirs;  // gates 2, 3, ...
};

// The plug-in may end the process with exit() from one of its threads; this
// marks that the process ended (and how far the output got).
void announce_exit() { sim::sim_line("exit"); }

bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sim::use_binary_stdio();
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string* target = arg == "--plugin" ? &opt.plugin
                              : arg == "--world" ? &opt.world
                              : arg == "--script" ? &opt.script
                                                  : nullptr;
        if (arg == "--timing") {
            sim::enable_timing();
            continue;
        }
        if (arg == "--short-shutdown") {
            sim::enable_short_shutdown();
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(sim::help_text().c_str(), stdout);
            return 0;
        }
        if (arg == "--client-api" && i + 1 < argc) {
            const std::string value = argv[++i];
            const bool number =
                !value.empty() && value.size() < 4 && value.find_first_not_of("0123456789") == std::string::npos;
            const sim::ClientApi* api = number ? sim::find_client_api(std::stoi(value)) : nullptr;
            if (!api) {
                sim::emit("ERROR", "--client-api " + value + ": no client implements it (known: " +
                                       sim::known_client_apis() + ")");
                return 1;
            }
            sim::set_client_api(*api);
            continue;
        }
        if (arg == "--gate" && i + 1 < argc) {
            opt.gate_dirs.push_back(argv[++i]);
            continue;
        }
        if (arg == "--gate" || arg == "--client-api") {
            sim::emit("ERROR", arg + " needs a value");
            return 1;
        }
        if (!target || i + 1 >= argc) {
            sim::emit("ERROR", target ? arg + " needs a value" : "unknown option " + arg + " (see --help)");
            return 1;
        }
        *target = argv[++i];
    }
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
