// norvane_cli: a console for the controller link.
#include <cstdio>
#include <string>
#include <vector>

#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/cli_options.h"
#include "cli/completion.h"
#include "cli/link_port.h"
#include "cli/link_session.h"
#include "cli/modes.h"
#include "cli/screen.h"
#include "link/socket_calls.h"
#include "plugin/version.h"
#include "settings/settings_file.h"

namespace {


// ChooseMode takes this result together with the options to pick the way of running.
bool InputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace norvane::cli;
#ifdef _WIN32
    // Lines end in a line feed alone, on the console as in a pipe.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // The program's own name at argv[0] is left out, so command.front() further down is the first
    // word of the command.
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // A parse error is looked at before the help and version flags, so a bad command line exits
    // with kBadUsage even if it also asks for help. Usage goes to standard error here and to
    // standard output when requested.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "norvane_cli: %s\n\n%s", parsed.error.c_str(), UsageText());
        return kBadUsage;
    }
    if (parsed.options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("norvane_cli %s (the Norvane LINK console)\n", NORVANE_LINK_VERSION);
        return 0;
    }
    // The help comes from the plug-in's own table: no link needed.
    const std::vector<std::string>& command = parsed.options.command;
    if (!command.empty() && command.front() == "help" && command.size() <= 2) {
        std::printf("%s\n", HelpText(command.size() == 2 ? command[1] : std::string()).c_str());
        return 0;
    }
    Options options = parsed.options;
    // Fills in the port on the copy; from here on it is dereferenced without a check, here and in
    // RunWatch.
    options.port = ChooseLinkPort(options.port, norvane::kSettingsPath);
    Screen screen(Style{UseColour(options.noColor), options.raw});
    if (!norvane::net::StartSockets()) {
        screen.Note("the system's socket library did not start");
        return kNoLink;
    }
    // Stays kNoLink when connecting fails, as no mode then runs to replace it. The inner block
    // ends the session's life before StopSockets is called.
    int status = kNoLink;
    {
        const Trace trace = [&](bool sent, const std::string& bytes) { screen.Traced(sent, bytes); };
        std::unique_ptr<LinkSession> session;
        const ConnectOutcome outcome = ConnectRetrying(&session, *options.port, kConnectTimeoutMs, trace);
        // Dereferenced before the outcome is checked, because Explain is asked of the same session
        // after a failed connect. ConnectRetrying must therefore leave a session behind on failure
        // too.
        LinkSession& link = *session;
        if (outcome != ConnectOutcome::Connected) {
            screen.Note(link.Explain(outcome));
        } else {
            switch (ChooseMode(options, InputIsTerminal())) {
                case Mode::OneShot: status = RunOneShot(link, screen, options); break;
                case Mode::Pipe: status = RunPipe(link, screen, options); break;
                // Watch takes the owning pointer, since it puts a new session in its place on each
                // reconnect. The reference link may dangle afterwards and must not be used after
                // this call.
                case Mode::Watch: status = RunWatch(session, screen, options, trace); break;
                case Mode::Latency: status = RunLatency(link, screen, options); break;
                case Mode::Interactive: status = RunInteractive(link, screen, options); break;
            }
        }
    }
    norvane::net::StopSockets();
    return status;
}
