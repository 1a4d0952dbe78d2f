/*
 * Holds the registered menu entries and hotkeys in one process-wide store. Every function locks
 * the same mutex for its whole access, so recording, switching and looking up may happen on
 * different threads. Nothing is ever removed, so an id or keyword once found stays known.
 */
#include "registrations.h"

#include <map>
#include <mutex>
#include <set>

namespace sim {

namespace {
struct Registrations {
    std::mutex mutex;
    std::map<int, MenuEntry> menus;
    std::set<std::string> hotkeys;
};
// Never destroyed (see world.cpp).
Registrations& registrations() {
    static Registrations* r = new Registrations;
    return *r;
}
}  // namespace

void record_menu_entry(const MenuEntry& entry) {
    std::lock_guard<std::mutex> lock(registrations().mutex);
    // A second entry with the same id replaces the first, including its enabled flag.
    registrations().menus[entry.id] = entry;
}

void record_hotkey(const std::string& keyword) {
    std::lock_guard<std::mutex> lock(registrations().mutex);
    registrations().hotkeys.insert(keyword);
}

bool set_menu_enabled(int id, bool enabled) {
    std::lock_guard<std::mutex> lock(registrations().mutex);
    auto found = registrations().menus.find(id);
    if (found == registrations().menus.end()) return false;
    found->second.enabled = enabled;
    return true;
}

// Returns a copy, usable after the lock is released. A later set_menu_enabled does not show in it,
// so callers that need the current state must ask again.
std::optional<MenuEntry> menu_entry(int id) {
    std::lock_guard<std::mutex> lock(registrations().mutex);
    auto found = registrations().menus.find(id);
    if (found == registrations().menus.end()) return std::nullopt;
    return found->second;
}

bool hotkey_registered(const std::string& keyword) {
    std::lock_guard<std::mutex> lock(registrations().mutex);
    return registrations().hotkeys.count(keyword) != 0;
}

}  // namespace sim
