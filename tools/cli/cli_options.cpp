/*
 * Turns the console's argument words into settings, checks that they fit together and derives the
 * mode to run in. ParseOptions goes through the words once, hands numbers to ParseInt and
 * ParseSeconds, and reports trouble as text in the result's error rather than by printing it.
 * ChooseMode reads the finished options, so it belongs after ParseOptions, once error has been
 * found empty. The usage text describes the same options by hand and has to change along with the
 * parser.
 */
#include "cli/cli_options.h"

#include <cstdlib>

namespace norvane::cli {
namespace {

// Takes decimal digits alone, so a sign, a blank or a unit is refused. The limit of nine digits
// keeps atoi within the range of int. Leading zeros pass: "0080" gives 80. *out is written on
// success only, so a refused text leaves the caller's default in place.
bool ParseInt(const std::string& text, int low, int high, int* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    const int value = std::atoi(text.c_str());
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

bool ParseSeconds(const std::string& text, double* out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // *end must be the terminator, so "5s" is refused while "1.5" and "1e3" pass. Writing !(value
    // > 0) instead of value <= 0 also turns away NaN, for which both comparisons are false.
    // Infinity fails the upper bound of 365 days, 31536000 seconds.
    if (text.empty() || *end != '\0' || !(value > 0) || value > 86400.0 * 365) return false;
    *out = value;
    return true;
}

}  // namespace

const char* UsageText() {
    // The 2000 given for --wait repeats the default of Options::waitMs; the two must change
    // together.
    return "usage: norvane_cli [-p PORT] [--raw] [--wait MS] [--no-color] [COMMAND [KEY=VALUE]...]\n"
           "       norvane_cli [-p PORT] [--raw] --watch [--duration S] [KEYWORD...]\n"
           "       norvane_cli [-p PORT] --latency [--duration S]\n"
           "\n"
           "A console for the Norvane LINK controller link on 127.0.0.1.\n"
           "\n"
           "  -p, --port PORT  the link port (default: PORT in ./Norvane[LINK].ini, else 26001)\n"
           "  --raw            show the bytes both ways as they cross the link, made visible: \\r \\n \\t \\0,\n"
           "                   \\\\ for a backslash, \\xNN for other control bytes and bytes that are no UTF-8,\n"
           "                   \\uNNNN for C1 controls and bidirectional overrides and isolates\n"
           "  --watch          print every event line as it arrives (with KEYWORDs: only lines of those),\n"
           "                   until Ctrl-C; when the link ends, wait for it to come back and go on\n"
           "  --latency        send PINGs one after the other and print once a second the count and\n"
           "                   the minimum, median, 99th percentile and maximum round trip, until Ctrl-C\n"
           "  --duration S     stop --watch or --latency after S seconds\n"
           "  --wait MS        how long an answer is waited for (default 2000)\n"
           "  --no-color       no colour (also when NO_COLOR is set or the output is no terminal)\n"
           "  -V, --version    the console's version\n"
           "  -h, --help       this text\n"
           "\n"
           "With a COMMAND: sends it, prints its answer and exits 0 when an answer came, 1 when none\n"
           "came within the wait. A command that never answers (SETNICK, ...) is not waited for: the\n"
           "console shows what arrives within 300 ms and exits 1. Without a COMMAND on a terminal: an\n"
           "interactive prompt (Tab completes keywords, keys and the values of keys that take a few;\n"
           "history in ~/.norvane_cli_history, without lines that carry a password);\n"
           "with commands on standard input: sends them one by one, printing each answer, and exits 0\n"
           "when every one was answered. Values are typed plainly, with quotes around blanks\n"
           "(SETNICK scHandler=2 nickname=\"Gate 2\"); the console escapes them for the wire.\n"
           "\"help\" lists the commands, \"help KEYWORD\" gives one's keys and answer (also as COMMAND,\n"
           "without connecting). Text received is shown as --raw shows it, in quotes where needed:\n"
           "nothing another client sends can act on the terminal.\n"
           "Exit status 2: a bad command line; 3: no link (nothing listens, the plug-in refused the\n"
           "console: another Commander is connected or the console runs as another user than the\n"
           "voice client; or the plug-in said goodbye).\n";
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::size_t i = 0;
    // Moves i onto the option's value, so that the loop's own ++i then steps past it. The next
    // word is taken whatever it looks like: in "--port --raw" the value is "--raw", which ParseInt
    // refuses.
    const auto value = [&](const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= arguments.size()) {
            parsed.error = name + " needs a value";
            return std::nullopt;
        }
        return arguments[++i];
    };
    for (; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The first word that is no option begins the command, and from then on every word belongs
        // to it, dashes or not: "PING --raw" gives the command words PING and --raw. Options must
        // therefore come first, also before the keywords of --watch. An empty argument counts as a
        // word.
        if (!o.command.empty() || a.empty() || a[0] != '-') {
            o.command.push_back(a);
            continue;
        }
        if (a == "--") {
            // Reached only while the command is still empty, so assign overwrites nothing.
            o.command.assign(arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            break;
        }
        if (a == "-p" || a == "--port") {
            const auto v = value(a);
            if (!v) return parsed;
            int port = 0;
            if (!ParseInt(*v, 1, 65535, &port)) {
                parsed.error = "the port must be a number from 1 to 65535, not \"" + *v + "\"";
                return parsed;
            }
            // Written back from the number, so "026001" is kept as "26001".
            o.port = std::to_string(port);
        } else if (a == "--raw") {
            o.raw = true;
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--latency") {
            o.latency = true;
        } else if (a == "--wait") {
            const auto v = value(a);
            if (!v) return parsed;
            if (!ParseInt(*v, 0, 3600000, &o.waitMs)) {
                parsed.error = "--wait takes milliseconds, not \"" + *v + "\"";
                return parsed;
            }
        } else if (a == "--duration") {
            const auto v = value(a);
            if (!v) return parsed;
            if (!ParseSeconds(*v, &o.durationSeconds)) {
                parsed.error = "--duration takes a positive number of seconds, not \"" + *v + "\"";
                return parsed;
            }
        } else if (a == "--no-color") {
            o.noColor = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-V" || a == "--version") {
            o.version = true;
        } else {
            parsed.error = "unknown option " + a;
            return parsed;
        }
    }
    if (o.watch && o.latency) parsed.error = "--watch and --latency exclude each other";
    if (o.latency && !o.command.empty()) parsed.error = "--latency takes no command";
    // Until here the keywords of --watch were gathered as command words. The clear() is needed
    // because a moved-from vector promises no particular contents.
    if (o.watch) o.watchKeywords = std::move(o.command), o.command.clear();
    // Zero can stand for "not given" because ParseSeconds never lets a zero through.
    if (o.durationSeconds > 0 && !o.watch && !o.latency) parsed.error = "--duration is for --watch and --latency";
    return parsed;
}

// The input's terminal state counts only when there is neither a mode option nor a command. help
// and version are not looked at, so a caller has to deal with them itself.
Mode ChooseMode(const Options& options, bool inputIsTerminal) {
    if (options.watch) return Mode::Watch;
    if (options.latency) return Mode::Latency;
    if (!options.command.empty()) return Mode::OneShot;
    return inputIsTerminal ? Mode::Interactive : Mode::Pipe;
}

}  // namespace norvane::cli
