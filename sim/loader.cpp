// Loads, starts and unloads the plug-in the way the voice client does.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define NORVANE_SIM_HAS_VALGRIND 1
#endif
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "client_api.h"
#include "event_thread.h"
#include "gates.h"
#include "host_functions.h"
#include "host_memory.h"
#include "library.h"
#include "output.h"
#include "plugin.h"
#include "process_threads.h"
#include "registrations.h"

namespace sim {

namespace {
int g_loaded = 0;                  // gates loaded so far; written before the plug-ins run
bool g_short_shutdown = false;     // --short-shutdown; set before any other thread runs
std::set<ThreadId> g_before_init;  // the process's threads before the first init, with it
}  // namespace

void enable_short_shutdown() { g_short_shutdown = true; }

Plugin& gate(int n) {
    static Plugin* gates = new Plugin[kMaxGates];  // never destroyed (see world.cpp)
    return gates[(n < 1 || n > kMaxGates ? 1 : n) - 1];
}

Plugin& gate() { return gate(current_gate()); }

namespace {

#if defined(_WIN32)
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

template <class Fn>
bool resolve(void* library, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(library_symbol(library, name));
    return *out != nullptr;
}

// "lib/norvane_link_linux_amd64.so" -> "norvane_link_linux_amd64", as the
// voice client names a plug-in after its file.
std::string id_from_path(const std::string& path) {
    std::string base = path.substr(path.find_last_of(kSeparators) + 1);
    auto dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string bounded(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

void release(void* block) {
    if (block && gate().free_memory) gate().free_memory(block);
}

void ask_for_menus() {
    Plugin& p = gate();
    if (!p.init_menus) return;
    PluginMenuItem** items = nullptr;
    char* icon = nullptr;
    p.init_menus(&items, &icon);
    for (std::size_t i = 0; items && items[i]; ++i) {
        const PluginMenuItem& m = *items[i];
        record_menu_entry(MenuEntry{m.type, m.id, bounded(m.text, sizeof m.text), true});
        sim_line("menu type " + std::to_string(static_cast<int>(m.type)) + " id " + std::to_string(m.id) + " text " +
                 quote(bounded(m.text, sizeof m.text).c_str()) + " icon " +
                 quote(bounded(m.icon, sizeof m.icon).c_str()));
        release(items[i]);
    }
    sim_line("menu icon " + quote(icon));
    release(items);
    release(icon);
}

void ask_for_hotkeys() {
    Plugin& p = gate();
    if (!p.init_hotkeys) return;
    PluginHotkey** keys = nullptr;
    p.init_hotkeys(&keys);
    for (std::size_t i = 0; keys && keys[i]; ++i) {
        record_hotkey(bounded(keys[i]->keyword, sizeof keys[i]->keyword));
        sim_line("hotkey " + quote(bounded(keys[i]->keyword, sizeof keys[i]->keyword).c_str()) + " " +
                 quote(bounded(keys[i]->description, sizeof keys[i]->description).c_str()));
        release(keys[i]);
    }
    release(keys);
}

bool load_into(Plugin& p, const std::string& given) {
    // A bare file name would make the loader search the library path; the
    // voice client always names the file itself.
    const std::string path = given.find_first_of(kSeparators) == std::string::npos ? "./" + given : given;
    std::string why;
    void* library = open_library(path, &why);
    if (!library) {
        emit("ERROR", "cannot load " + path + ": " + why);
        return false;
    }
    sim_line("loaded " + quote(path.c_str()));

    std::vector<std::string> missing;
    auto required = [&](const char* name, auto* out) {
        if (!resolve(library, name, out)) missing.push_back(name);
    };
    required("ts3plugin_name", &p.name);
    required("ts3plugin_version", &p.version);
    required("ts3plugin_apiVersion", &p.api_version);
    required("ts3plugin_author", &p.author);
    required("ts3plugin_description", &p.description);
    required("ts3plugin_setFunctionPointers", &p.set_function_pointers);
    required("ts3plugin_init", &p.init);
    required("ts3plugin_shutdown", &p.shutdown);
    if (!missing.empty()) {
        std::string list;
        for (auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        emit("ERROR", "plug-in lacks required entry points: " + list);
        close_library(library);
        return false;
    }
    // The first thing the client asks; a plug-in of another API is unloaded at once.
    const ClientApi& client = client_api();
    int api = p.api_version();
    if (api < client.minimum || api > client.current) {
        emit("ERROR", "Plugin failed to load: Api version is not compatible: " + std::to_string(api) + " (minimum: " +
                          std::to_string(client.minimum) + ", current: " + std::to_string(client.current) + ")");
        close_library(library);
        return false;
    }
    sim_line("plugin name " + quote(p.name()));
    sim_line("plugin version " + quote(p.version()));
    sim_line("plugin api " + std::to_string(api));
    sim_line("plugin author " + quote(p.author()));
    sim_line("plugin description " + quote(p.description()));

    resolve(library, "ts3plugin_registerPluginID", &p.register_plugin_id);
    resolve(library, "ts3plugin_freeMemory", &p.free_memory);
    resolve(library, "ts3plugin_initMenus", &p.init_menus);
    resolve(library, "ts3plugin_initHotkeys", &p.init_hotkeys);
    resolve(library, "ts3plugin_commandKeyword", &p.command_keyword);
    resolve(library, "ts3plugin_processCommand", &p.process_command);
    resolve(library, "ts3plugin_infoTitle", &p.info_title);
    resolve(library, "ts3plugin_infoData", &p.info_data);
    resolve(library, "ts3plugin_offersConfigure", &p.offers_configure);
    resolve(library, "ts3plugin_configure", &p.configure);
    resolve(library, "ts3plugin_onConnectStatusChangeEvent", &p.on_connect_status);
    resolve(library, "ts3plugin_onTalkStatusChangeEvent", &p.on_talk_status);
    resolve(library, "ts3plugin_onClientMoveEvent", &p.on_client_move);
    resolve(library, "ts3plugin_onClientMoveMovedEvent", &p.on_client_move_moved);
    resolve(library, "ts3plugin_onTextMessageEvent", &p.on_text_message);
    resolve(library, "ts3plugin_onClientPokeEvent", &p.on_client_poke);
    resolve(library, "ts3plugin_onPluginCommandEvent", &p.on_plugin_command);
    resolve(library, "ts3plugin_onMenuItemEvent", &p.on_menu_item);
    resolve(library, "ts3plugin_onHotkeyEvent", &p.on_hotkey);
    resolve(library, "ts3plugin_onClientSelfVariableUpdateEvent", &p.on_self_variable);
    resolve(library, "ts3plugin_onServerErrorEvent", &p.on_server_error);
    resolve(library, "ts3plugin_onServerPermissionErrorEvent", &p.on_permission_error);
    resolve(library, "ts3plugin_onClientDBIDfromUIDEvent", &p.on_dbid_from_uid);
    resolve(library, "ts3plugin_onChannelPermListEvent", &p.on_channel_perm);
    resolve(library, "ts3plugin_onChannelPermListFinishedEvent", &p.on_channel_perm_finished);
    resolve(library, "ts3plugin_onClientPermListEvent", &p.on_client_perm);
    resolve(library, "ts3plugin_onClientPermListFinishedEvent", &p.on_client_perm_finished);
    if (p.command_keyword) sim_line("plugin command keyword " + quote(p.command_keyword()));
    if (p.info_title) sim_line("plugin info title " + quote(p.info_title()));
    if (p.offers_configure) sim_line("plugin offers configure " + std::to_string(p.offers_configure()));
    p.library = library;
    p.path = path;
    p.id = id_from_path(path);
    return true;
}

// The steady clock is the system's monotonic clock, the same in every process,
// so another process can compare its own readings with these.
long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int start_one(int n) {
    Plugin& p = gate(n);
    client_api().hand_over(reinterpret_cast<void (*)()>(p.set_function_pointers), make_host_functions(n));
    if (p.register_plugin_id) {
        // A buffer of our own that is scribbled over afterwards: the plug-in
        // must have taken its own copy.
        std::vector<char> scratch(p.id.begin(), p.id.end());
        scratch.push_back('\0');
        p.register_plugin_id(scratch.data());
        std::memset(scratch.data(), '#', scratch.size() - 1);
        sim_line("plugin id " + quote(p.id.c_str()));
    }
    timing_line("init_called_ns", steady_ns());
    int result = p.init();
    sim_line("init returned " + std::to_string(result));
    if (result != 0) return result;
    ask_for_menus();
    ask_for_hotkeys();
    return 0;
}

// A further gate starts on a thread of its own that first takes a working
// directory of its own (threads the plug-in starts from there inherit it), as
// if it ran in a voice client process of its own.
int start_in_own_directory(int n) {
    int result = 1;
    std::thread starter([n, &result] {
        GateScope scope(n);
        std::string why;
        if (!use_own_working_directory(gate(n).dir, &why)) {
            emit("ERROR", "cannot run the gate in " + gate(n).dir + ": " + why);
            return;
        }
        result = start_one(n);
    });
    starter.join();
    return result;
}

}  // namespace

bool load_plugin(const std::string& path) {
    GateScope scope(1);
    if (!load_into(gate(1), path)) return false;
    g_loaded = 1;
    return true;
}

bool load_gate(const std::string& path, const std::string& dir) {
    const int n = g_loaded + 1;
    if (n > kMaxGates) {
        emit("ERROR", "at most " + std::to_string(kMaxGates) + " gates");
        return false;
    }
    GateScope scope(n);
    // Its own copy of the file: the same path would give the same globals.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path copy = fs::path(dir) / fs::path(path).filename();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
    if (error) {
        emit("ERROR", "cannot copy " + path + " to " + copy.string() + ": " + error.message());
        return false;
    }
    if (!load_into(gate(n), fs::absolute(copy).string())) return false;
    gate(n).dir = dir;
    g_loaded = n;
    return true;
}

int start_plugin() {
    events().start();
    if (g_short_shutdown) g_before_init = process_threads();
    int first_failure = 0;
    for (int n = 1; n <= g_loaded; ++n) {
        int result;
        if (n == 1) {
            GateScope scope(1);
            result = start_one(1);
        } else {
            result = start_in_own_directory(n);
        }
        if (result != 0 && first_failure == 0) first_failure = result;
    }
    return first_failure;
}

namespace {

void check_leaks() {
#if defined(__SANITIZE_ADDRESS__)
    // Once unloaded, whatever the library's globals still point to looks leaked;
    // check now, while they are mapped, so only true leaks are reported.
    __lsan_do_leak_check();
#endif
#if defined(NORVANE_SIM_HAS_VALGRIND)
    // The same under valgrind's memcheck (run it with --leak-check=no, so the
    // check at exit, after the unload, does not report the globals' blocks).
    if (RUNNING_ON_VALGRIND) VALGRIND_DO_LEAK_CHECK;
#endif
}

void report_unreleased() { sim_line("unreleased host memory blocks: " + std::to_string(host_outstanding())); }

// --short-shutdown: once every thread the plug-ins started has ended, all that
// is left of their shutdown is the wait before it returns; the process then
// checks and exits from here, the library still loaded, instead of waiting it out.
class ShutdownWatch {
public:
    explicit ShutdownWatch(int exit_status) : exit_status_(exit_status) {
        std::set<ThreadId> plugin_threads = process_threads();
        for (ThreadId id : g_before_init) plugin_threads.erase(id);
        // Without a thread of the plug-in (a failed start) nothing would tell
        // that its shutdown has got past its stops and its goodbye.
        if (g_before_init.empty() || plugin_threads.empty()) return;
        watching_ = true;
        watcher_ = std::thread([this] { watch(); });
    }
    ~ShutdownWatch() {
        if (watcher_.joinable()) watcher_.join();
    }
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // A thread of the simulator's own that runs during the shutdown.
    void own(ThreadId id) {
        std::lock_guard<std::mutex> lock(mutex_);
        own_.insert(id);
    }
    // Every shutdown returned: the watch ends and the caller goes on. Never
    // returns once the watch has begun to cut the wait short.
    void returned() {
        std::unique_lock<std::mutex> lock(mutex_);
        watching_ = false;
        changed_.notify_all();
        if (cut_) changed_.wait(lock, [] { return false; });  // the watcher ends the process
    }

private:
    bool plugin_thread_left() {
        for (ThreadId id : process_threads()) {
            if (g_before_init.count(id) == 0 && own_.count(id) == 0) return true;
        }
        return false;
    }
    void watch() {
        own(current_thread_id());
        std::unique_lock<std::mutex> lock(mutex_);
        while (watching_) {
            if (!plugin_thread_left()) {
                cut_ = true;
                lock.unlock();
                sim_line("shutdown wait cut short: every thread of the plug-in has ended");
                check_leaks();
                report_unreleased();
                sim_line("exit");
                std::fflush(nullptr);
                // Without the handlers and destructors of a normal exit: the
                // library's globals stay as the sleeping shutdown left them.
                std::_Exit(exit_status_);
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    const int exit_status_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<ThreadId> own_;
    bool watching_ = false;
    bool cut_ = false;
    std::thread watcher_;
};

}  // namespace

void stop_plugin(int exit_status) {
    events().stop();
    std::unique_ptr<ShutdownWatch> watch;
    if (g_short_shutdown) watch = std::make_unique<ShutdownWatch>(exit_status);
    const auto shut_down = [&watch](int n) {
        if (watch) watch->own(current_thread_id());
        GateScope scope(n);
        sim_line("shutdown");
        const long long shutdown_called = steady_ns();
        timing_line("shutdown_called_ns", shutdown_called);
        gate(n).shutdown();
        timing_line("shutdown_took_us", (steady_ns() - shutdown_called) / 1000);
        sim_line("shutdown returned");
    };
    // Further gates side by side, as each plug-in's shutdown takes its own
    // seconds; the first on this thread, as the voice client's main thread.
    std::vector<std::thread> stops;
    for (int n = 2; n <= g_loaded; ++n) stops.emplace_back(shut_down, n);
    if (g_loaded >= 1) shut_down(1);
    for (auto& t : stops) t.join();
    if (watch) watch->returned();
    check_leaks();
    for (int n = 1; n <= g_loaded; ++n) {
        GateScope scope(n);
        close_library(gate(n).library);
        gate(n).library = nullptr;
        sim_line("unloaded");
    }
    report_unreleased();
}

}  // namespace sim
