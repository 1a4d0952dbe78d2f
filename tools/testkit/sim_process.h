// The host simulator with the plug-in, run as a child process in a fresh
// temporary directory of its own with its own settings file and link port.
// Its standard output is collected line by line; its standard input takes
// control lines.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/ports.h"
#include "testkit/temp_dir.h"

namespace norvane::testkit {

using Ms = std::chrono::milliseconds;
using LineMatch = std::function<bool(const std::string&)>;

LineMatch StartsWith(std::string prefix);
LineMatch Contains(std::string text);
LineMatch Equals(std::string text);

// The command that starts the simulator and the plug-in it loads: the ones of
// this build, unless NORVANE_SIM_COMMAND (blank-separated words, for example
// "wine64 /path/norvane_host_sim.exe") and NORVANE_SIM_PLUGIN (the library's
// path) name others, so the same tests prove another build of the plug-in.
std::vector<std::string> SimCommand();
std::string SimPlugin();
// The plug-in API of the library under test: this build's, unless
// NORVANE_SIM_API names another's. The simulator acts as a client of that API.
int SimPluginApi();
// The id the simulator hands the plug-in: its file name without extension.
std::string SimPluginId();
// The word size of the library under test, 32 or 64, read from its platform
// suffix (_win32 and _linux_x86 are the 32-bit builds).
int SimPluginBits();

struct SimOptions {
    // Control lines of the world file (--world); none when empty.
    std::vector<std::string> world;
    // Write ./Norvane[LINK].ini with PORT set to portText, in which "{port}"
    // stands for the chosen port.
    bool writeSettings = true;
    std::string portText = "{port}";
    // The file's bytes made from its text, e.g. in another encoding; the
    // text as it is when empty.
    std::function<std::string(const std::string&)> settingsBytes;
    // Use this port instead of a free one (no retry on a taken port).
    int fixedPort = 0;
    // Start() always waits until the plug-in's init has returned; with this set
    // also until it listens on the port. A port taken by someone else meanwhile
    // ("*BIND*" in the chat tab) is retried with another.
    bool waitForListener = true;
    // Extra "NAME=value" entries for the simulator's environment; they win
    // over inherited ones, except that sanitizer options are appended to.
    std::vector<std::string> environment;
    // The simulator exits as soon as every thread the plug-in started has ended
    // in its shutdown (--short-shutdown), without waiting out the plug-in's
    // last wait: no "SIM: shutdown returned", "SIM: unloaded" nor shutdown timing.
    bool shortShutdown = false;
    // Further simulator arguments, e.g. "--timing".
    std::vector<std::string> arguments;
    // The client API the simulator acts as (--client-api); 0: the library's.
    int clientApi = 0;
    // A program and its arguments that run the simulator, e.g. a valgrind tool.
    // When empty, the words of NORVANE_SIM_WRAPPER (if set) are used, so a whole
    // test run can be put under one.
    std::vector<std::string> wrapper;
    // Gates on the one simulated server. Gate 1 runs in Dir(); each further
    // gate n in GateDir(n) (a folder inside Dir()) with a settings file and a
    // free port of its own (the settings options above apply to every gate).
    int gates = 1;
};

// The timeouts of Start, WaitForLine, Sync and WaitExit are stretched by
// TimeScale() (time_scale.h).
class SimProcess {
public:
    explicit SimProcess(SimOptions options = {});
    ~SimProcess();  // kills a simulator still running
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // False with Error() set when the simulator did not come up.
    bool Start(Ms timeout = Ms(15000));
    const std::string& Error() const { return error_; }

    int Port() const { return port_; }
    // The link port and working directory of gate n (1 is Port() and Dir()).
    int Port(int gate) const;
    std::string GateDir(int gate) const;
    const std::string& Dir() const;
    pid_t Pid() const { return pid_; }

    // Writes one control line (a line feed is added).
    bool Send(const std::string& controlLine);
    // The first output line at index from or later that matches; *index gets
    // its position.
    std::optional<std::string> WaitForLine(const LineMatch& match, Ms timeout, std::size_t from = 0,
                                           std::size_t* index = nullptr);
    std::optional<std::string> WaitForLine(const std::string& prefix, Ms timeout, std::size_t from = 0,
                                           std::size_t* index = nullptr);
    // "sync <tag>" and its answer: every queued event has been delivered.
    bool Sync(Ms timeout = Ms(10000));

    std::vector<std::string> Lines() const;
    std::vector<std::string> LinesFrom(std::size_t from) const;
    std::size_t LineCount() const;
    std::string Stderr() const;
    // The first sanitizer report on standard error, empty when there is none.
    std::string SanitizerReport() const;
    // Everything the simulator printed, for a failure message.
    std::string Transcript() const;

    // End of input: the simulator shuts the plug-in down and exits.
    void CloseInput();
    // The exit status (128 + signal when killed by one), or nothing when the
    // simulator is still running after the timeout.
    std::optional<int> WaitExit(Ms timeout);
    bool Running();
    void Kill();

private:
    bool Launch();
    void Reap(bool kill);
    void ReadOutput(int outFd, int errFd);
    // Joins the reader once the simulator has exited.
    void FinishReading();
    bool WaitUntilListening(std::chrono::steady_clock::time_point deadline);
    std::optional<std::string> WaitForLineUntil(const LineMatch& match, std::chrono::steady_clock::time_point deadline,
                                                std::size_t from, std::size_t* index);

    SimOptions options_;
    std::unique_ptr<TempDir> dir_;
    std::string error_;
    int port_ = 0;
    std::vector<int> gatePorts_;                 // gates 2, 3, ...
    std::vector<PortReservation> reservations_;  // held until the next start or the end
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::optional<int> exitStatus_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string stderr_;
    bool outputEnded_ = false;
    std::atomic<bool> stopReading_{false};
    unsigned syncCount_ = 0;
};

}  // namespace norvane::testkit
