/*
 * Runs a console as a child process with its standard streams on pipes and gathers what it prints.
 * The constructor forks and starts a reader thread, which appends to two buffers under a mutex and
 * wakes the waiting methods through a condition variable. WaitExit reaps the child, keeps its
 * status and then gives the pipes time to end, so output should be fetched after it. RunCli puts
 * these steps in order for a run with fixed input.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace norvane::e2e {

std::vector<std::string> CliCommand() {
    const char* given = std::getenv("NORVANE_CLI_COMMAND");
    // An empty variable counts as unset, here and in CliIsOverridden; the two must agree.
    if (given == nullptr || *given == '\0') return {NORVANE_CLI_PATH};
    std::vector<std::string> words;
    std::istringstream split(given);
    for (std::string word; split >> word;) words.push_back(word);
    return words;
}

bool CliIsOverridden() {
    const char* given = std::getenv("NORVANE_CLI_COMMAND");
    return given != nullptr && *given != '\0';
}

CliProcess::CliProcess(const std::vector<std::string>& arguments, const std::string& dir,
                       const std::vector<std::string>& environment, const std::vector<std::string>& before) {
    // The words of before come first, as they are the program that starts the console.
    std::vector<std::string> args = before;
    const std::vector<std::string> command = CliCommand();
    args.insert(args.end(), command.begin(), command.end());
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : environment) {
            // The name is compared with its equals sign, so HOME=/x replaces HOME but not HOMEDIR.
            // Each extra entry must contain one.
            replaced = replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        }
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());

    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // A copy of in[1] left open in the child would keep its own input from ever ending.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // 126 and 127 follow the shell's convention. _exit skips the exit handlers and stream
        // buffers copied from the parent.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // A name without a slash is looked up in PATH; a relative path with one counts from dir,
        // as chdir has already run.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held these write ends, the reader would never see the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    inFd_ = in[1];
    // Children started later must not inherit this end, or CloseInput would not end the console's
    // input.
    fcntl(inFd_, F_SETFD, FD_CLOEXEC);
    reader_ = std::thread(&CliProcess::Read, this, out[0], err[0]);
}

CliProcess::~CliProcess() {
    // Once reaped, the process id may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        WaitExit(CliMs(5000));
    }
    CloseInput();
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
}

void CliProcess::Read(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0 && !stopReading_) {
        // The timeout lets the loop notice stopReading_ even if another process still holds the
        // pipes open.
        if (poll(fds, 2, 200) <= 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(p.fd);
                // poll skips negative descriptors, so the other stream is read on alone.
                p.fd = -1;
                --open;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            (p.fd == outFd ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

bool CliProcess::Write(const std::string& bytes) {
    return inFd_ >= 0 && write(inFd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void CliProcess::CloseInput() {
    if (inFd_ >= 0) close(inFd_);
    inFd_ = -1;
}

// The stream accessors take no lock, since the mutex is already held here; Out or Err would lock
// it twice. The wait also stops when the output ends, hence the second search. Text that arrived
// before the call counts too.
bool CliProcess::WaitFor(const std::string& text, const std::string& (CliProcess::*stream)() const, CliMs timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return (this->*stream)().find(text) != std::string::npos || ended_;
    }) && (this->*stream)().find(text) != std::string::npos;
}

bool CliProcess::WaitForOutput(const std::string& text, CliMs timeout) {
    return WaitFor(text, &CliProcess::OutRef, timeout);
}

bool CliProcess::WaitForError(const std::string& text, CliMs timeout) {
    return WaitFor(text, &CliProcess::ErrRef, timeout);
}

void CliProcess::Interrupt() {
    if (pid_ > 0 && !status_) kill(pid_, SIGINT);
}

std::optional<int> CliProcess::WaitExit(CliMs timeout) {
    if (status_ || pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // Death by a signal is reported as in a shell: SIGKILL, 9, gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(CliMs(10));
    }
    // The output is complete once the pipes have ended (a bounded wait: a
    // program the console started may hold them, as wine's server does).
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, CliMs(3000), [&] { return ended_; });
    return status_;
}

std::string CliProcess::Out() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
}

std::string CliProcess::Err() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_;
}

CliResult RunCli(const std::vector<std::string>& arguments, const std::string& dir, const std::string& input,
                 CliMs timeout) {
    CliProcess cli(arguments, dir);
    // The reader thread already drains the output, so a console that prints while it reads does
    // not block on a full pipe.
    cli.Write(input);
    cli.CloseInput();
    CliResult result;
    result.status = cli.WaitExit(timeout);
    result.out = cli.Out();
    result.err = cli.Err();
    return result;
}

}  // namespace norvane::e2e
