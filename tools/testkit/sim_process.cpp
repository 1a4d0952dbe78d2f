/*
 * Runs the simulator as a child process that a test drives by lines on its standard input and
 * observes through the lines it prints. Start reserves ports, writes the settings, has Launch fork
 * the child, and then waits for the plug-in to initialise and listen. A reader thread gathers both
 * output pipes into lines_ and stderr_, which mutex_ guards together with outputEnded_; changed_
 * wakes the waiting methods. Reap ends a run by collecting the child, closing its input and
 * joining the reader, and it must come before another Launch.
 */
#include "testkit/sim_process.h"
#include "testkit/time_scale.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <fstream>

#include "testkit/ports.h"

extern char** environ;

namespace norvane::testkit {
namespace {
using Clock = std::chrono::steady_clock;

constexpr const char* kSettingsFile = "Norvane[LINK].ini";
constexpr const char* kWorldFile = "world.txt";
// A reservation binds only the kit's own users, so another program can still take the port; Start
// then tries again with fresh ports, this many times in all.
constexpr int kPortAttempts = 5;
// How long a start waits for a fixed port that another simulator of the kit
// holds: longer than one simulator lives under valgrind.
constexpr Ms kFixedPortWait(120000);
// Also the longest the reader sleeps in poll before it looks at stopReading_ again.
constexpr Ms kPollStep(20);
constexpr Ms kOutputAfterExit(3000);

// Sanitizer reports end the simulator with an exit status of their own, so a
// report can never pass for a clean run.
const std::pair<const char*, const char*> kSanitizerOptions[] = {
    {"ASAN_OPTIONS", "halt_on_error=1:exitcode=67"},
    {"TSAN_OPTIONS", "halt_on_error=1:exitcode=66"},
    {"UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:exitcode=68"},
};

const char* const kSanitizerMarks[] = {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                       "runtime error:", "ERROR: UndefinedBehaviorSanitizer"};

// The one listener failure for which Start tries other ports. It is looked for anywhere in a line,
// so a chat or gate prefix does not matter.
constexpr const char* kBindFailure = "*BIND* Gateway-Socket failed!!!";


// Any of the listener's set-up messages in the chat tab, of any gate.
LineMatch ListenerFailure() {
    // "CHAT: [gate 2] *BIND* x" loses its first 6 characters, then everything through "] ", and
    // "*BIND* x" is left to compare.
    return [](const std::string& line) {
        if (line.rfind("CHAT: ", 0) != 0) return false;
        std::string text = line.substr(6);
        if (text.rfind("[gate ", 0) == 0 && text.find("] ") != std::string::npos)
            text = text.substr(text.find("] ") + 2);
        return text.rfind("*BIND*", 0) == 0 || text.rfind("*ERROR*", 0) == 0 || text.rfind("*LISTEN*", 0) == 0;
    };
}

bool WriteText(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty, as an empty one is found at every
    // position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Words to put before the simulator's command, such as a checking tool. The caller's list wins
// over the environment variable, which is split at white space without any quoting; an empty
// result runs the simulator directly.
std::vector<std::string> Wrapper(const std::vector<std::string>& given) {
    if (!given.empty()) return given;
    const char* fromEnvironment = std::getenv("NORVANE_SIM_WRAPPER");
    std::vector<std::string> words;
    std::istringstream in(fromEnvironment != nullptr ? fromEnvironment : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The program's path from PATH, or the name itself when it is not found.
std::string FindProgram(const std::string& name) {
    // The search happens here, before the fork, because execve does not look through PATH itself.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// Builds the child's environment in three layers: the inherited one, the sanitizer options, then
// the caller's entries. With nothing inherited, an extra ASAN_OPTIONS=detect_leaks=0 ends as
// halt_on_error=1:exitcode=67:detect_leaks=0. The kit's options follow inherited ones because the
// sanitizers let a later setting override an earlier one.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
    auto set = [&env](const std::string& name, const std::string& value) {
        for (std::string& entry : env) {
            // Comparing the "=" as well keeps a name from matching a longer one that begins with
            // it, as PATH would match PATHEXT.
            if (entry.compare(0, name.size() + 1, name + "=") == 0) {
                entry = name + "=" + value;
                return;
            }
        }
        env.push_back(name + "=" + value);
    };
    auto current = [&env](const std::string& name) {
        for (const std::string& entry : env) {
            if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
        }
        return std::string();
    };
    for (const auto& [name, options] : kSanitizerOptions) {
        const char* inherited = std::getenv(name);
        set(name, inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" + options : options);
    }
    for (const std::string& entry : extra) {
        const std::size_t eq = entry.find('=');
        // An entry without "=" sets nothing and is passed over.
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        const bool sanitizer = std::any_of(std::begin(kSanitizerOptions), std::end(kSanitizerOptions),
                                           [&name](const auto& option) { return name == option.first; });
        // Sanitizer options are added to, so a report still ends the run.
        set(name, sanitizer ? current(name) + ":" + entry.substr(eq + 1) : entry.substr(eq + 1));
    }
    return env;
}

// The pointers lead into the strings' own buffers, so texts must outlive them and stay unchanged
// until the exec. The closing null is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Follows the shell's convention: exit status 3 stays 3, while death by SIGKILL (9) becomes 137. A
// program that itself exits with 137 looks the same.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
}  // namespace

// Unset or empty, the variable leaves the built-in path. One holding only white space gives an
// empty list, which Launch reports as an error. A first word with a slash is taken as a path and
// not searched for.
std::vector<std::string> SimCommand() {
    const char* given = std::getenv("NORVANE_SIM_COMMAND");
    if (given == nullptr || *given == '\0') return {NORVANE_HOST_SIM_PATH};
    std::vector<std::string> words;
    std::istringstream split(given);
    for (std::string word; split >> word;) words.push_back(word);
    if (!words.empty() && words.front().find('/') == std::string::npos) words.front() = FindProgram(words.front());
    return words;
}

std::string SimPlugin() {
    const char* given = std::getenv("NORVANE_SIM_PLUGIN");
    return given != nullptr && *given != '\0' ? given : NORVANE_PLUGIN_PATH;
}

int SimPluginApi() {
    const char* given = std::getenv("NORVANE_SIM_API");
    return given != nullptr && *given != '\0' ? std::atoi(given) : NORVANE_PLUGIN_API;
}

// The file name up to its first dot: "/a/plug_win32.dll" gives "plug_win32". Without a slash, npos
// + 1 wraps to 0 and the whole path counts as the name.
std::string SimPluginId() {
    const std::string path = SimPlugin();
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

// The width is read from the end of the plug-in's name alone; a name with neither suffix counts as
// 64-bit.
int SimPluginBits() {
    const std::string id = SimPluginId();
    for (const std::string suffix : {"_win32", "_linux_x86"}) {
        if (id.size() >= suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) return 32;
    }
    return 64;
}

LineMatch StartsWith(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& line) { return line.rfind(prefix, 0) == 0; };
}
LineMatch Contains(std::string text) {
    return [text = std::move(text)](const std::string& line) { return line.find(text) != std::string::npos; };
}
LineMatch Equals(std::string text) {
    return [text = std::move(text)](const std::string& line) { return line == text; };
}

// Ignoring SIGPIPE holds for the whole test process and turns a write to a dead simulator into an
// error that Send returns as false. An ignored signal stays ignored across exec, so the child
// starts that way too.
SimProcess::SimProcess(SimOptions options) : options_(std::move(options)), dir_(std::make_unique<TempDir>()) {
    ::signal(SIGPIPE, SIG_IGN);  // a simulator that died must not take the test with it
}

// The reader thread uses this object's members, and destroying a std::thread that is still
// joinable ends the program, so it has to be joined first.
SimProcess::~SimProcess() { Reap(true); }

const std::string& SimProcess::Dir() const { return dir_->Path(); }

// Gate 1 has port_, gate 2 the first entry of gatePorts_, and so on; a gate beyond those started
// gives 0.
int SimProcess::Port(int gate) const {
    if (gate <= 1) return port_;
    const std::size_t index = static_cast<std::size_t>(gate - 2);
    return index < gatePorts_.size() ? gatePorts_[index] : 0;
}

std::string SimProcess::GateDir(int gate) const {
    return gate <= 1 ? dir_->Path() : dir_->Path() + "/gate" + std::to_string(gate);
}

// On false, error_ says why, with the transcript where there is one. A launched child may still be
// running then; Kill or the destructor collects it.
bool SimProcess::Start(Ms timeout) {
    if (!dir_->Valid()) {
        error_ = "no temporary directory";
        return false;
    }
    // A fixed port (26001, say) first waits for the kit's other simulator
    // that has it, a simulator's life at most, outside the start's own time.
    PortReservation fixedHold;
    if (options_.fixedPort != 0) fixedHold = PortReservation::Hold(options_.fixedPort, kFixedPortWait);
    // One deadline covers all attempts together, so a retry gets only the time that is left.
    const auto deadline = Clock::now() + Scaled(timeout);
    // A second attempt at a fixed port would meet the same port again, hence just one; this is
    // also why fixedHold can be moved from inside the loop.
    const int attempts = options_.fixedPort != 0 ? 1 : kPortAttempts;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Reservations differ from each other, so each gate's port is its own.
        reservations_.clear();
        reservations_.push_back(options_.fixedPort == 0 ? PortReservation::Take() : std::move(fixedHold));
        // A fixed port is used even when its reservation timed out and Port() is 0 there.
        port_ = options_.fixedPort != 0 ? options_.fixedPort : reservations_.back().Port();
        gatePorts_.clear();
        for (int gate = 2; gate <= options_.gates; ++gate) {
            reservations_.push_back(PortReservation::Take());
            gatePorts_.push_back(reservations_.back().Port());
        }
        if (port_ == 0 || std::find(gatePorts_.begin(), gatePorts_.end(), 0) != gatePorts_.end()) {
            error_ = "no free loopback port";
            return false;
        }
        // Gate 1's directory is the temporary directory itself and later attempts find the others
        // already made, so create_directory's outcome is ignored. With portText "{port}" and port
        // 40123 the file reads PORT=40123 under its section; settingsBytes, when set, may turn
        // that into other bytes.
        for (int gate = 1; gate <= options_.gates; ++gate) {
            std::error_code ignored;
            std::filesystem::create_directory(GateDir(gate), ignored);
            const std::string settings =
                "[LINKSettings]\r\nPORT=" + Replace(options_.portText, "{port}", std::to_string(Port(gate))) + "\r\n";
            if (options_.writeSettings &&
                !WriteText(GateDir(gate) + "/" + kSettingsFile,
                           options_.settingsBytes ? options_.settingsBytes(settings) : settings)) {
                error_ = "cannot write the settings file";
                return false;
            }
        }
        if (!Launch()) return false;
        // Everything start-up prints comes before this line, so a test that
        // counts lines from here on sees only what it caused.
        if (!WaitForLineUntil(StartsWith("SIM: init returned"), deadline, 0, nullptr).has_value()) {
            error_ = "the plug-in's init did not return:\n" + Transcript();
            return false;
        }
        if (!options_.waitForListener) return true;
        if (WaitUntilListening(deadline)) return true;
        const bool portTaken = WaitForLine(Contains(kBindFailure), Ms(0)).has_value();
        // Other failures are not cured by a different port, so they end the start at once.
        if (!portTaken || attempt == attempts) {
            error_ = (portTaken ? "the port stayed taken: "
                                : "the plug-in did not listen on port " + std::to_string(port_) + ":\n") +
                     Transcript();
            return false;
        }
        Reap(true);  // someone took the port between our look and the plug-in's bind
    }
    return false;
}

// Puts together wrapper, simulator command and options, then forks. All strings are built before
// the fork, because in a child of a threaded process another thread may have held the allocator's
// lock. The reader of an earlier run must be joined already: assigning to a joinable std::thread
// ends the program.
bool SimProcess::Launch() {
    std::vector<std::string> args = Wrapper(options_.wrapper);
    if (!args.empty() && args[0].find('/') == std::string::npos) args[0] = FindProgram(args[0]);
    const std::vector<std::string> command = SimCommand();
    if (command.empty()) {
        error_ = "NORVANE_SIM_COMMAND names no program";
        return false;
    }
    args.insert(args.end(), command.begin(), command.end());
    args.push_back("--plugin");
    args.push_back(SimPlugin());
    args.push_back("--client-api");
    args.push_back(std::to_string(options_.clientApi != 0 ? options_.clientApi : SimPluginApi()));
    if (options_.shortShutdown) args.push_back("--short-shutdown");
    args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
    if (!options_.world.empty()) {
        std::string world;
        for (const std::string& line : options_.world) world += line + "\n";
        if (!dir_->WriteFile(kWorldFile, world)) {
            error_ = "cannot write the world file";
            return false;
        }
        args.push_back("--world");
        args.push_back(dir_->Path() + "/" + kWorldFile);
    }
    for (int gate = 2; gate <= options_.gates; ++gate) {
        args.push_back("--gate");
        args.push_back(GateDir(gate));
    }
    std::vector<std::string> env = ChildEnvironment(options_.environment);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends out of this child and others started meanwhile; only the
    // dup2 copies on 0, 1 and 2 survive the exec. A child that kept the write end of its own input
    // would never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    {
        // Lines of an earlier attempt go here, so an index taken from them means nothing
        // afterwards. outputEnded_ must be false again before anyone waits, or the wait would give
        // up at once.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        stderr_.clear();
        outputEnded_ = false;
        stopReading_.store(false);
    }
    exitStatus_.reset();
    const std::string dir = dir_->Path();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec.
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // 126 and 127 are the shell's codes for a program that cannot be run or found, and
        // WaitExit hands them on. _exit leaves out the exit handlers and buffered output copied
        // from the parent.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // pid_ stays -1, which Running treats as no child, so a later Reap signals nobody.
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    stdinFd_ = in[1];
    // From here on the thread owns both read ends and closes them itself.
    reader_ = std::thread([this, outFd = out[0], errFd = err[0]] { ReadOutput(outFd, errFd); });
    return true;
}

// Body of the reader thread, which runs until both pipes have ended or stopReading_ is set.
// Standard output is cut into lines, with an unfinished one carried over in partial: "ab\ncd" and
// then "e\n" give "ab" and "cde". Standard error is kept as one text.
void SimProcess::ReadOutput(int outFd, int errFd) {
    std::string partial;
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0 && !stopReading_.load()) {
        const int ready = ::poll(fds, 2, static_cast<int>(kPollStep.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& pfd : fds) {
            // A closed pipe's entry is -1, which poll skips. A hang-up is reported though only
            // POLLIN was asked for, and the read then returns 0.
            if (pfd.fd < 0 || pfd.revents == 0) continue;
            char chunk[65536];
            const ssize_t n = ::read(pfd.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // Taken only after the read, so that nobody waiting for a line is held up by the pipe.
            std::lock_guard<std::mutex> lock(mutex_);
            if (n <= 0) {
                ::close(pfd.fd);
                pfd.fd = -1;
                --open;
                continue;
            }
            if (pfd.fd == errFd) {
                stderr_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            partial.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
                lines_.push_back(partial.substr(0, end));
                partial.erase(0, end + 1);
            }
            changed_.notify_all();
        }
    }
    for (const pollfd& pfd : fds) {
        if (pfd.fd >= 0) ::close(pfd.fd);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A last line without its newline still counts, and it is added before outputEnded_ lets the
    // waiters give up.
    if (!partial.empty()) lines_.push_back(partial);
    outputEnded_ = true;
    changed_.notify_all();
}

void SimProcess::FinishReading() {
    if (!reader_.joinable()) return;
    {
        // Output the simulator wrote is in once its pipes close; a program it
        // started may hold them open longer (wine's server does), so after the
        // exit the reader waits a bounded while only.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kOutputAfterExit, [this] { return outputEnded_; });
    }
    // The lock is released by now: the reader takes mutex_ once more on its way out, so joining it
    // with the lock held would deadlock.
    stopReading_.store(true);
    reader_.join();
}

// Polls until every gate's port is listened on. It gives up early when a set-up message appears or
// the simulator exits, and since the deadline is tested last, the ports are looked at once even
// when it has passed.
bool SimProcess::WaitUntilListening(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        bool all = true;
        for (int gate = 1; gate <= options_.gates && all; ++gate) all = ListensOnLoopback(pid_, Port(gate));
        if (all) return true;
        if (WaitForLine(ListenerFailure(), Ms(0)).has_value() || !Running()) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

// A pipe may take only part of a line, so the rest is written in further rounds. False means the
// input is closed or the simulator no longer reads it.
bool SimProcess::Send(const std::string& controlLine) {
    if (stdinFd_ < 0) return false;
    const std::string line = controlLine + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(stdinFd_, line.data() + sent, line.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> SimProcess::WaitForLine(const LineMatch& match, Ms timeout, std::size_t from,
                                                   std::size_t* index) {
    return WaitForLineUntil(match, Clock::now() + Scaled(timeout), from, index);
}

// Looks through the lines from index from on, then sleeps until more arrive; next moves forward
// only, so each line is tested once. The match runs with mutex_ held and must not call methods
// that lock it, such as Lines. To search on behind a hit, pass its index plus one.
std::optional<std::string> SimProcess::WaitForLineUntil(const LineMatch& match,
                                                        std::chrono::steady_clock::time_point deadline,
                                                        std::size_t from, std::size_t* index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t next = from;;) {
        for (; next < lines_.size(); ++next) {
            if (match(lines_[next])) {
                if (index != nullptr) *index = next;
                return lines_[next];
            }
        }
        // Tested after the scan, so lines that came in together with the end of output are still
        // found.
        if (outputEnded_) return std::nullopt;
        // A timeout ends the wait only if no unseen line came in with it; otherwise the loop scans
        // once more.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next >= lines_.size()) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> SimProcess::WaitForLine(const std::string& prefix, Ms timeout, std::size_t from,
                                                   std::size_t* index) {
    return WaitForLine(StartsWith(prefix), timeout, from, index);
}

// The tag is new for each call and compared as a whole line, since "t1" also begins "t10". The
// line count is taken before sending, so a quick answer cannot be missed. Standard output the
// simulator wrote ahead of the answer is in lines_ when this returns true.
bool SimProcess::Sync(Ms timeout) {
    const std::string tag = "t" + std::to_string(++syncCount_);
    const std::size_t from = LineCount();
    return Send("sync " + tag) && WaitForLine(Equals("SIM: sync " + tag), timeout, from).has_value();
}

std::vector<std::string> SimProcess::Lines() const { return LinesFrom(0); }

std::vector<std::string> SimProcess::LinesFrom(std::size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (from >= lines_.size()) return {};
    return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end());
}

std::size_t SimProcess::LineCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

std::string SimProcess::Stderr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stderr_;
}

// Gives at most 6000 bytes from the start of the line with the earliest mark, or an empty string.
// It sees only what has been read so far, so it is complete only after the exit.
std::string SimProcess::SanitizerReport() const {
    const std::string text = Stderr();
    std::size_t first = std::string::npos;
    // npos is the largest size_t, so a mark that is absent never wins the minimum.
    for (const char* mark : kSanitizerMarks) first = std::min(first, text.find(mark));
    if (first == std::string::npos) return "";
    const std::size_t start = text.rfind('\n', first);
    return text.substr(start == std::string::npos ? 0 : start + 1, 6000);
}

// Keeps failure messages bounded: the last 200 lines, each cut to 600 bytes, and the last 8000
// bytes of standard error. Of 250 lines, the first 50 shrink to a single note.
std::string SimProcess::Transcript() const {
    constexpr std::size_t kMaxShown = 200;
    std::string out;
    const std::vector<std::string> lines = Lines();
    const std::size_t skip = lines.size() > kMaxShown ? lines.size() - kMaxShown : 0;
    if (skip > 0) out += "[... " + std::to_string(skip) + " earlier lines]\n";
    for (std::size_t i = skip; i < lines.size(); ++i) out += lines[i].substr(0, 600) + "\n";
    const std::string err = Stderr();
    if (!err.empty()) out += "--- stderr ---\n" + (err.size() > 8000 ? err.substr(err.size() - 8000) : err);
    return out;
}

void SimProcess::CloseInput() {
    if (stdinFd_ >= 0) ::close(stdinFd_);
    // Makes a repeated call do nothing, where a second close could hit a descriptor reused
    // elsewhere.
    stdinFd_ = -1;
}

// Not a mere query: waitpid yields an exit status only once, so it is stored here. Afterwards the
// stored status answers, and the process number, which the system may reuse, is not asked about
// again.
bool SimProcess::Running() {
    if (pid_ <= 0 || exitStatus_.has_value()) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        exitStatus_ = DecodeStatus(status);
        return false;
    }
    return done == 0;
}

// Only waits; it neither signals the simulator nor closes its input. Empty means it was still
// running at the deadline, or that no status was ever collected. After an exit the remaining
// output is gathered first.
std::optional<int> SimProcess::WaitExit(Ms timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    while (Running()) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(Ms(10));
    }
    FinishReading();
    return exitStatus_;
}

void SimProcess::Kill() { Reap(true); }

// Can be called repeatedly, and before any start. Running comes first so that the signal goes only
// to a child not yet collected; with kill false the wait has no limit. The reader is finished
// last, to take in what the child left in its pipes.
void SimProcess::Reap(bool kill) {
    if (pid_ > 0 && Running()) {
        if (kill) ::kill(pid_, SIGKILL);
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) exitStatus_ = DecodeStatus(status);
    }
    CloseInput();
    FinishReading();
}

}  // namespace norvane::testkit
