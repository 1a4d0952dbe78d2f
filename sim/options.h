// The simulator's command line: one table of its options, read in the order
// given, which also makes the options' part of --help.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Options {
    std::string plugin = NORVANE_DEFAULT_PLUGIN;
    std::string world;
    std::string script;
    std::vector<std::string> gate_dirs;  // gates 2, 3, ...
};

// Applies argv's options in order. An exit status where the command line ends
// the program: 0 after --help, 1 after an unknown option, a missing or a bad
// value (its "ERROR: ..." line printed).
std::optional<int> read_options(int argc, char** argv, Options& options);

// "usage: norvane_host_sim [--plugin PATH] ..." over lines of up to 100 columns.
std::string options_usage();
// One paragraph per option, its name and value in the first 16 columns.
std::string options_help();

}  // namespace sim
