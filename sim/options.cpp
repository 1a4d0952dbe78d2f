/*
 * Turns the command line into an Options record and prints the usage and help, both from the one
 * table kOptions. read_options looks up each argument there and runs the row's action, which
 * either fills a field of Options or changes a setting kept by another module. An empty optional
 * means go on; a number ends the program with that status. A new option therefore needs only a new
 * row and, if no existing action fits, a function for it.
 */
#include "options.h"

#include <cstdio>

#include "client_api.h"
#include "control.h"
#include "output.h"
#include "plugin.h"

namespace sim {

namespace {

// What an option does with its value (empty for one that takes none): go on,
// or end the program with a status.
using Action = std::optional<int> (*)(Options& options, const std::string& value);

// One row of kOptions. Whether value is null also decides if read_options consumes the next
// argument. alias comes last with a default so that rows can leave it out.
struct Option {
    const char* name;
    const char* value;  // the value's name in the usage; null: takes none
    bool repeats;       // each time given adds one more ("..." in the usage)
    const char* help;   // lines after the first start under its first word
    Action action;
    const char* alias = nullptr;  // a second spelling, not shown
};

// Empty, which differs from a status of 0: print_help returns 0 to end the program successfully.
constexpr std::optional<int> kGoOn;

// The value becomes the field.
template <std::string Options::*Field>
std::optional<int> set(Options& options, const std::string& value) {
    // The field is a template argument, so each instance is a plain function that fits Action.
    // Given twice, an option keeps its last value.
    options.*Field = value;
    return kGoOn;
}

// An option without a value: turns a behaviour on.
template <void (*Enable)()>
std::optional<int> enable(Options&, const std::string&) {
    // Takes effect during parsing, even if a later argument then ends the program.
    Enable();
    return kGoOn;
}

std::optional<int> add_gate(Options& options, const std::string& dir) {
    // Order counts: main loads these after the first gate, so the first directory becomes gate 2.
    // main also checks how many there are.
    options.gate_dirs.push_back(dir);
    return kGoOn;
}

std::optional<int> print_help(Options&, const std::string&) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
}

std::optional<int> choose_client_api(Options&, const std::string& value) {
    // At most three characters, all digits, so std::stoi can neither throw nor overflow: "21" is
    // looked up, while "+21" and "2100" are refused before that.
    const bool number =
        !value.empty() && value.size() < 4 && value.find_first_not_of("0123456789") == std::string::npos;
    const ClientApi* api = number ? find_client_api(std::stoi(value)) : nullptr;
    if (!api) {
        emit("ERROR", "--client-api " + value + ": no client implements it (known: " + known_client_apis() + ")");
        return 1;
    }
    set_client_api(*api);
    return kGoOn;
}

// In the order of the usage line and of --help.
const Option kOptions[] = {
    {"--plugin", "PATH", false, "library to load (default: " NORVANE_DEFAULT_PLUGIN ")", &set<&Options::plugin>},
    {"--world", "FILE", false, "control lines run before the plug-in is loaded (world, fail, wait)",
     &set<&Options::world>},
    {"--script", "FILE", false, "control lines to run; without it they are read from standard input",
     &set<&Options::script>},
    {"--gate", "DIR", true,
     "one more gate (up to 3): a copy of the library in DIR, loaded as a\n"
     "voice client of its own on the same server, running in DIR (its\n"
     "settings file and port are DIR's); gates are numbered from 1 (the\n"
     "first, in the current directory) in the order given",
     &add_gate},
    {"--timing", nullptr, false,
     "also print \"SIM: timing init_called_ns N\" (steady clock, right before\n"
     "ts3plugin_init), \"SIM: timing shutdown_called_ns N\" (right before\n"
     "ts3plugin_shutdown) and \"SIM: timing shutdown_took_us N\" (ts3plugin_shutdown)",
     &enable<&enable_timing>},
    {"--short-shutdown", nullptr, false,
     "once every thread the plug-in started has ended during\n"
     "ts3plugin_shutdown, its last wait is not waited out: \"SIM: shutdown wait\n"
     "cut short: every thread of the plug-in has ended\", the leak check, the\n"
     "count of host blocks never released, exit (the library stays loaded;\n"
     "no \"shutdown returned\" nor \"unloaded\"). For tests of what comes\n"
     "before that wait",
     &enable<&enable_short_shutdown>},
    {"--client-api", "N", false,
     "act as the client of plug-in API N (default 21): 21 (3.1.0), 22 (3.1.1 to\n"
     "3.2), 23 (3.3 to 3.5), 24 (3.5) or 26 (3.6). It hands over that API's\n"
     "function table (209, 209, 210, 226 or 230 entries) and, as that client,\n"
     "refuses a plug-in whose ts3plugin_apiVersion lies outside what it loads\n"
     "(21: 21; 22: 21-22; 23: 23; 24: 23-24; 26: 26) with \"ERROR: Plugin failed to\n"
     "load: Api version is not compatible: N (minimum: M, current: C)\", loads\n"
     "nothing further and exits 1",
     &choose_client_api},
    {"--help", nullptr, false, "this text", &print_help, "-h"},
};

std::string shown(const Option& option) {
    return std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
}

}  // namespace

// Stops at the first argument that yields a status: "--help --bogus" prints the help and returns
// 0, "--bogus --help" reports an error and returns 1. Actions already run are not undone.
std::optional<int> read_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : kOptions) {
            // The whole argument must match, so "--world=FILE" is unknown; the value has to be a
            // separate argument.
            if (arg == candidate.name || (candidate.alias && arg == candidate.alias)) option = &candidate;
        }
        if (!option) {
            emit("ERROR", "unknown option " + arg + " (see --help)");
            return 1;
        }
        std::string value;
        if (option->value) {
            if (i + 1 >= argc) {
                emit("ERROR", arg + " needs a value");
                return 1;
            }
            // Taken whatever it looks like: "--world --timing" names a file "--timing". The
            // increment keeps the loop from reading the value as an option.
            value = argv[++i];
        }
        // Tests whether a status is present, not its value, so 0 returns as well.
        if (const std::optional<int> status = option->action(options, value)) return status;
    }
    return kGoOn;
}

std::string options_usage() {
    const std::string start = "usage: norvane_host_sim";
    std::string out = start, line = start;
    for (const Option& option : kOptions) {
        // The leading blank is part of the item, so its width counts towards the limit below.
        const std::string item = " [" + shown(option) + "]" + (option.repeats ? "..." : "");
        // line holds only the current output line, out the whole text. After "[--timing]" the line
        // is 97 wide; " [--short-shutdown]" adds 19, making 116, so it moves to a new line
        // indented by the 23 characters of start.
        if (line.size() + item.size() > 100) {
            out += "\n" + std::string(start.size(), ' ');
            line = std::string(start.size(), ' ');
        }
        out += item;
        line += item;
    }
    return out + "\n";
}

std::string options_help() {
    std::string out;
    for (const Option& option : kOptions) {
        // "  --world FILE" is 14 long and gets 4 blanks; "  --short-shutdown" is 18 long and gets
        // 2, so its text starts further right.
        const std::string head = "  " + shown(option);
        // The help starts in column 18, or two blanks after a longer name.
        out += head + std::string(head.size() < 16 ? 18 - head.size() : 2, ' ');
        // Each line break in the help text is followed by the 18 blanks of the help column, so the
        // table's strings carry no indentation of their own.
        for (const char* c = option.help; *c; ++c) {
            out += *c;
            if (*c == '\n') out += std::string(18, ' ');
        }
        out += "\n";
    }
    return out;
}

}  // namespace sim
