// The simulator's command line as scripts and tests rely on it: an unknown
// option, a missing or a bad value each end the run with status 1 and one
// ERROR line before anything is loaded; --help (or -h) prints the help and
// ends with 0, whatever follows it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the whole standard output; for the help, its first lines
};

struct SimRun {
    int status = -1;
    std::string out;
};

std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The simulator of the build under test with these arguments, no input, its
// standard output.
SimRun RunSimulator(const std::vector<std::string>& arguments) {
    std::string command;
    for (const std::string& word : testkit::SimCommand()) command += ShellQuoted(word) + " ";
    for (const std::string& word : arguments) command += ShellQuoted(word) + " ";
    SimRun run;
    FILE* pipe = popen((command + "</dev/null 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kUsage =
    "usage: norvane_host_sim [--plugin PATH] [--world FILE] [--script FILE] [--gate DIR]... [--timing]\n"
    "                        [--short-shutdown] [--client-api N] [--help]\n";
const std::string kKnownApis = "(known: 21, 22, 23, 24, 26)\n";

class SimulatorCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(SimulatorCommandLineTest, EndsAsScriptsExpect) {
    const CommandLineCase& c = GetParam();
    const SimRun run = RunSimulator(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.status == 0) {
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_NE(run.out.find("\n  --client-api N  act as the client of plug-in API N (default 21)"),
                  std::string::npos)
            << run.out;
    } else {
        EXPECT_EQ(run.out, c.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorCommandLineTest,
    ::testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, kUsage}, CommandLineCase{"ShortHelp", {"-h"}, 0, kUsage},
        CommandLineCase{"HelpEndsTheCommandLine", {"--help", "--bogus"}, 0, kUsage},
        CommandLineCase{"UnknownOption", {"--bogus"}, 1, "ERROR: unknown option --bogus (see --help)\n"},
        CommandLineCase{"UnknownBeforeHelp", {"--bogus", "--help"}, 1, "ERROR: unknown option --bogus (see --help)\n"},
        CommandLineCase{"ValueJoinedByEquals", {"--plugin=x"}, 1, "ERROR: unknown option --plugin=x (see --help)\n"},
        CommandLineCase{
            "UnknownAfterFlags", {"--timing", "--short-shutdown", "-x"}, 1, "ERROR: unknown option -x (see --help)\n"},
        CommandLineCase{"PluginWithoutValue", {"--plugin"}, 1, "ERROR: --plugin needs a value\n"},
        CommandLineCase{"WorldWithoutValue", {"--world"}, 1, "ERROR: --world needs a value\n"},
        CommandLineCase{"ScriptWithoutValue", {"--script"}, 1, "ERROR: --script needs a value\n"},
        CommandLineCase{"GateWithoutValue", {"--gate", "a", "--gate"}, 1, "ERROR: --gate needs a value\n"},
        CommandLineCase{"ClientApiWithoutValue", {"--client-api"}, 1, "ERROR: --client-api needs a value\n"},
        CommandLineCase{"ClientApiOfNoClient",
                        {"--client-api", "25"},
                        1,
                        "ERROR: --client-api 25: no client implements it " + kKnownApis},
        CommandLineCase{"ClientApiNotANumber",
                        {"--client-api", "abc"},
                        1,
                        "ERROR: --client-api abc: no client implements it " + kKnownApis},
        CommandLineCase{"ClientApiOfFourDigits",
                        {"--client-api", "0021"},
                        1,
                        "ERROR: --client-api 0021: no client implements it " + kKnownApis},
        CommandLineCase{"ClientApiCheckedBeforeWhatFollows",
                        {"--client-api", "-1", "--bogus"},
                        1,
                        "ERROR: --client-api -1: no client implements it " + kKnownApis},
        CommandLineCase{"FourGates",
                        {"--gate", "a", "--gate", "b", "--gate", "c", "--gate", "d"},
                        1,
                        "ERROR: at most 3 --gate options\n"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace norvane::e2e
