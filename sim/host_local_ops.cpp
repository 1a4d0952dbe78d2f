// The local client: memory, log, chat tab, paths, return codes, plug-in
// commands, menus and audio settings.
#include "events.h"
#include "host_memory.h"
#include "host_ops.h"
#include "plugin.h"
#include "registrations.h"
#include "world.h"

namespace sim::ops {

namespace {

// For operations that check nothing but the armed failure: their arguments are reported as given
// and accepted.
unsigned int accept(const HostCall& call) {
    SIM_RETURN_IF_INJECTED(call);
    return call.ok();
}

// Covers the null pointer here, so log and chat lines can be written for it too.
std::string plain(const char* text) { return text ? escape(text, false) : "null"; }

}  // namespace

unsigned int freeMemory(void* pointer) {
    // Not printed when it succeeds: the count of unreleased blocks at the end
    // shows whether every block came back.
    if (auto code = fault_take("freeMemory")) return HostCall("freeMemory").fail(*code);
    // Releasing null is accepted as nothing to do and leaves no line.
    if (!pointer) return ERROR_ok;
    // Only a recorded block is freed. One released before is no longer on record, so it is
    // reported here instead of being freed twice.
    if (!host_release(pointer)) {
        sim_line("freeMemory of unknown pointer");
        return ERROR_parameter_invalid;
    }
    return ERROR_ok;
}

unsigned int logMessage(const char* message, LogLevel severity, const char* channel, uint64 log_id) {
    // Takes the armed failure directly, because a HostCall is wanted only for the failing case;
    // success writes a LOG line instead.
    if (auto code = fault_take("logMessage"))
        return HostCall("logMessage", message, severity, channel, log_id).fail(*code);
    emit("LOG", std::to_string(static_cast<int>(severity)) + " " + plain(channel) + " " + std::to_string(log_id) + " " +
                    plain(message));
    return ERROR_ok;
}

void printMessageToCurrentTab(const char* message) { emit("CHAT", plain(message)); }

void getAppPath(char* path, std::size_t max_len) {
    std::string value;
    {
        // Held only while the path is copied, so neither the caller's buffer nor the output is
        // touched under the world's lock.
        WorldLock lock(world().mutex);
        value = world().app_path;
    }
    // Must come before the report, which reads the buffer back and so shows what the plug-in
    // really got. With max_len 5, "/opt/app" is reported as "/opt".
    copy_out(path, max_len, value);
    HostCall call("getAppPath", max_len);
    // With no buffer or no room copy_out wrote nothing, so there is no text to read back.
    if (path && max_len) call.done(std::string(path));
    else call.done();
}

void createReturnCode(const char* plugin_id, char* return_code, std::size_t max_len) {
    unsigned long long n;
    {
        WorldLock lock(world().mutex);
        // Counted up under the lock, so two threads cannot draw the same number. The count belongs
        // to the world, not to a gate, and moves on even when the buffer is null.
        n = ++world().return_codes;
    }
    // Plug-in id "abc" and number 7 give "PR:abc:7". A short buffer cuts from the end, so the
    // number is lost first.
    copy_out(return_code, max_len, "PR:" + std::string(plugin_id ? plugin_id : "") + ":" + std::to_string(n));
    HostCall call("createReturnCode", plugin_id, max_len);
    if (return_code && max_len) call.done(std::string(return_code));
    else call.done();
}

void sendPluginCommand(uint64 sch, const char* plugin_id, const char* command, int target_mode, const anyID* target_ids,
                       const char* return_code) {
    HostCall("sendPluginCommand", sch, plugin_id, command, target_mode, ids(target_ids), return_code).done();
    std::vector<anyID> targets;
    // The ids up to the closing 0 are gathered, so {5, 9, 0} gives 5 and 9. A null list gives no
    // targets, and at most 4096 ids are taken.
    for (std::size_t i = 0; target_ids && target_ids[i] != 0 && i < 4096; ++i) targets.push_back(target_ids[i]);
    // The queued command does not carry plugin_id; that appears only in the reported call.
    queue_plugin_command(sch, command ? command : "", target_mode, targets);
}

void setPluginMenuEnabled(const char* plugin_id, int menu_id, int enabled) {
    HostCall("setPluginMenuEnabled", plugin_id, menu_id, enabled).done();
    // Only the plug-in's own id changes its entries, as in the voice client.
    if (!plugin_id || gate().id != plugin_id) return;
    // Any non-zero value enables the entry. The operation has no result, so an unknown menu id can
    // only show up as a line of output.
    if (!set_menu_enabled(menu_id, enabled != 0)) sim_line("no menu entry " + std::to_string(menu_id));
}

unsigned int setPreProcessorConfigValue(uint64 sch, const char* ident, const char* value) {
    return accept(HostCall("setPreProcessorConfigValue", sch, ident, value));
}
// Unlike setPreProcessorConfigValue, this one requires the handler to exist. The value itself is
// not kept.
unsigned int setPlaybackConfigValue(uint64 sch, const char* ident, const char* value) {
    HostCall call("setPlaybackConfigValue", sch, ident, value);
    SIM_RETURN_IF_INJECTED(call);
    WorldLock lock(world().mutex);
    if (!world().handler(sch)) return call.fail(ERROR_server_invalid_id);
    return call.ok();
}
unsigned int playWaveFile(uint64 sch, const char* path) {
    HostCall call("playWaveFile", sch, path);
    SIM_RETURN_IF_INJECTED(call);
    WorldLock lock(world().mutex);
    // The handler belongs to the world, so the lock stays held until its status has been read.
    Handler* h = world().handler(sch);
    if (!h) return call.fail(ERROR_server_invalid_id);
    // Only a disconnected handler is turned away; one that is still connecting passes. The path is
    // not opened, so a missing file does not fail.
    if (h->status == STATUS_DISCONNECTED) return call.fail(ERROR_not_connected);
    return call.ok();
}
unsigned int registerCustomDevice(const char* device_id, const char* display_name, int cap_frequency, int cap_channels,
                                  int play_frequency, int play_channels) {
    return accept(HostCall("registerCustomDevice", device_id, display_name, cap_frequency, cap_channels, play_frequency,
                           play_channels));
}
unsigned int openCaptureDevice(uint64 sch, const char* mode, const char* device) {
    return accept(HostCall("openCaptureDevice", sch, mode, device));
}
unsigned int processCustomCaptureData(const char* device, const short* buffer, int samples) {
    // The samples are never read; the report tells only whether a buffer was given.
    return accept(HostCall("processCustomCaptureData", device, Raw{buffer ? "buffer" : "null"}, samples));
}

}  // namespace sim::ops
