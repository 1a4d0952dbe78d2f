// The console's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace norvane::cli {

enum class Mode {
    Interactive,
    OneShot,
    Pipe,
    Watch,
    Latency
};

struct Options {
    std::optional<std::string> port;  // -p; else the settings file's, else the default
    bool raw = false;                 // show the bytes both ways
    bool watch = false;
    bool latency = false;
    int waitMs = 2000;           // how long an answer is waited for
    double durationSeconds = 0;  // --watch and --latency stop after this long (0: on Ctrl-C only)
    bool noColor = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> watchKeywords;  // --watch shows lines with these keywords only (none: every line)
    std::vector<std::string> command;        // one-shot: the words of one command
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was understood
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);
const char* UsageText();

// Which mode the options and the terminal ask for.
Mode ChooseMode(const Options& options, bool inputIsTerminal);

}  // namespace norvane::cli
