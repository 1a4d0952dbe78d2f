// norvane_cli run as a child process: the one of this build, or the command
// NORVANE_CLI_COMMAND names (blank-separated words, e.g. "wine64 .../norvane_cli.exe").
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace norvane::e2e {

using CliMs = std::chrono::milliseconds;

std::vector<std::string> CliCommand();
// The console runs as another program than this build's (a Windows build under wine).
bool CliIsOverridden();

class CliProcess {
public:
    // Starts the console with these arguments in directory dir, standard
    // input, output and error on pipes; extra "NAME=value" environment entries;
    // the words of `before` run it (e.g. as another user).
    CliProcess(const std::vector<std::string>& arguments, const std::string& dir,
               const std::vector<std::string>& environment = {}, const std::vector<std::string>& before = {});
    ~CliProcess();  // kills a console still running
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Write(const std::string& bytes);
    void CloseInput();
    // Waits until standard output (or error) holds text.
    bool WaitForOutput(const std::string& text, CliMs timeout);
    bool WaitForError(const std::string& text, CliMs timeout);
    void Interrupt();
    // The exit status, or nothing when the console still runs after the timeout.
    std::optional<int> WaitExit(CliMs timeout);
    std::string Out() const;
    std::string Err() const;

private:
    void Read(int outFd, int errFd);
    bool WaitFor(const std::string& text, const std::string& (CliProcess::*stream)() const, CliMs timeout);
    const std::string& OutRef() const { return out_; }
    const std::string& ErrRef() const { return err_; }

    pid_t pid_ = -1;
    int inFd_ = -1;
    std::optional<int> status_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    bool ended_ = false;
    std::atomic<bool> stopReading_{false};
};

struct CliResult {
    std::optional<int> status;  // nothing: did not end in time (then killed)
    std::string out, err;
};

// Runs the console to its end with input on standard input.
CliResult RunCli(const std::vector<std::string>& arguments, const std::string& dir, const std::string& input = "",
                 CliMs timeout = CliMs(20000));

}  // namespace norvane::e2e
