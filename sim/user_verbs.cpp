// What the person at the voice client does: choose a menu entry, press a hotkey,
// type the slash command, look at the info panel, open the plug-in's settings.
#include "control.h"
#include "event_thread.h"
#include "output.h"
#include "plugin.h"
#include "registrations.h"
#include "ui_host.h"

namespace sim {

namespace {

// Hands a task to the event thread. A refused task is reported here and nowhere else: the verb
// that queued it still returns as if it had succeeded.
void post(std::function<void()> task) {
    if (!events().post(std::move(task))) sim_line("event dropped: the event thread has ended");
}

// Rejects an unknown id at once, with the returned text as the error; an empty string means the
// choice was queued. "menu 1 2 12" ends as onMenuItemEvent(1, type, 2, 12), the type coming from
// the registration. The task captures by value because the verb has returned by the time it may
// run.
std::string verb_menu(const Args& a) {
    uint64 sch = a.u64(0), selected = a.u64(2);
    int id = a.i32(1);
    if (!menu_entry(id)) return "the plug-in registered no menu entry " + a.text(1);
    // Checked when the choice is delivered: a slash command queued before may switch the entry.
    post([=] {
        // Dereferenced without a test, so an entry must stay registered once recorded; only its
        // enabled state may change in between.
        auto entry = menu_entry(id);
        if (!entry->enabled) {
            return sim_line("menu entry " + std::to_string(id) + " " + quote(entry->text.c_str()) +
                            " is disabled: nothing is delivered");
        }
        Plugin& p = gate();
        if (!p.on_menu_item) return sim_line("event onMenuItemEvent not exported by the plug-in");
        sim_line("event onMenuItemEvent(" + std::to_string(sch) + ", " + std::to_string(static_cast<int>(entry->type)) +
                 ", " + std::to_string(id) + ", " + std::to_string(selected) + ")");
        p.on_menu_item(sch, entry->type, id, selected);
    });
    return "";
}

// Checks the registration before queueing, but the plug-in's export only when the event is
// delivered, so a missing handler is printed rather than returned as an error.
std::string verb_hotkey(const Args& a) {
    std::string keyword = a.text(0);
    if (!hotkey_registered(keyword)) return "the plug-in registered no hotkey " + quote(keyword.c_str());
    post([=] {
        Plugin& p = gate();
        if (!p.on_hotkey) return sim_line("event onHotkeyEvent not exported by the plug-in");
        sim_line("event onHotkeyEvent(" + quote(keyword.c_str()) + ")");
        // The pointer belongs to the task's own copy of the keyword and is valid only while the
        // task exists.
        p.on_hotkey(keyword.c_str());
    });
    return "";
}

std::string verb_slash(const Args& a) {
    uint64 sch = a.u64(0);
    // Without a text the plug-in gets an empty string, not a null pointer.
    std::string text = a.has(1) ? a.text(1) : "";
    post([=] {
        Plugin& p = gate();
        if (!p.process_command) return sim_line("ts3plugin_processCommand not exported by the plug-in");
        sim_line("processCommand(" + std::to_string(sch) + ", " + quote(text.c_str()) + ")");
        // The result is only printed; it does not change the outcome of the verb, which has
        // already been given.
        int result = p.process_command(sch, text.c_str());
        sim_line("processCommand returned " + std::to_string(result));
    });
    return "";
}

// The words come as sch, type, id, while infoData takes the id before the type: "info 1 2 5" calls
// it with 1, 5, 2.
std::string verb_info(const Args& a) {
    uint64 sch = a.u64(0), id = a.u64(2);
    auto type = static_cast<PluginItemType>(a.i32(1));
    post([=] {
        Plugin& p = gate();
        if (!p.info_data) return sim_line("ts3plugin_infoData not exported by the plug-in");
        // Stays null if the plug-in sets nothing; then null is printed and nothing is released.
        char* data = nullptr;
        p.info_data(sch, id, type, &data);
        sim_line("info " + quote(p.info_title ? p.info_title() : "") + " " + quote(data));
        // The plug-in supplied this text, so its own function releases it, and only after the line
        // above has copied it into the output.
        if (data && p.free_memory) p.free_memory(data);
    });
    return "";
}

// Unlike the other verbs this one posts nothing: it runs on the calling thread and returns after
// the dialog is done. The export is tested here because run_configure calls the pointer without a
// check.
std::string verb_configure(const Args& a) {
    Plugin& p = gate();
    if (!p.configure) return "the plug-in exports no ts3plugin_configure";
    // Events stay in order: what was queued before the dialog has been delivered.
    events().wait_idle();
    // No word differs from an empty one: nullopt leaves the field alone and skips Enter, while a
    // text, even an empty one, replaces the field's content.
    run_configure(a.has(0) ? std::optional<std::string>(a.text(0)) : std::nullopt);
    return "";
}

}  // namespace

// Built on first use and never destroyed. The word list in each row must agree with the indexes
// and types its function reads from Args, since those functions do not check their words again.
const std::vector<Verb>& user_verbs() {
    static const std::vector<Verb>* verbs = new std::vector<Verb>{
        {"menu", "sch:u64 menu_id:i32 selected:u64",
         "choose a registered menu entry (its type as registered) on a channel or client: "
         "ts3plugin_onMenuItemEvent; a disabled entry delivers nothing",
         "menu 1 2 12", false, verb_menu},
        {"hotkey", "keyword:text", "press a registered hotkey: ts3plugin_onHotkeyEvent", "hotkey keyword_1", false,
         verb_hotkey},
        {"slash", "sch:u64 [text:text...]",
         "type \"/<command keyword> <text>\" in the chat input: ts3plugin_processCommand(sch, text), then "
         "\"SIM: processCommand returned <n>\"",
         "slash 1 join 12 secret", false, verb_slash},
        {"info", "sch:u64 type:i32 id:u64",
         "select a server (type 0), channel (1) or client (2): ts3plugin_infoData, printed as "
         "\"SIM: info <title> <text>\" and released with the plug-in's freeMemory",
         "info 1 2 5", false, verb_info},
        {"configure", "[text:text]",
         "open the plug-in's settings (ts3plugin_configure) on the host's user-interface thread, offscreen; "
         "with text: type it into the field replacing what it shows and press Enter, and if the dialog stays "
         "open press Escape. Prints what the dialog shows and when it closes. A simulator built without Qt has "
         "no QApplication: the plug-in's configure is called as is",
         "configure 27000", false, verb_configure},
    };
    return *verbs;
}

}  // namespace sim
