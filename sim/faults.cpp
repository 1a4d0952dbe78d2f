/*
 * Keeps one table of operation names, each with the code it is to fail with, shared by every gate
 * and thread. Each change to the table also updates the armed count under the same mutex, which
 * lets fault_take leave without locking while the count is zero.
 */
#include "faults.h"

#include <atomic>
#include <map>
#include <mutex>

namespace sim {

namespace {
struct Fault {
    bool always;
    unsigned int code;
};
struct Faults {
    std::mutex mutex;
    // std::less<> allows the lookup by string_view in fault_take, without building a std::string.
    std::map<std::string, Fault, std::less<>> by_op;
    // Entries in by_op, so a call with nothing armed needs no lock (host
    // threads under load would queue on it).
    std::atomic<std::size_t> armed{0};
};
Faults& faults() {
    static Faults* f = new Faults;  // never destroyed (see output.cpp)
    return *f;
}
}  // namespace

void fault_set(const std::string& op, bool always, unsigned int code) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    // Setting an operation again replaces its entry, so the count does not grow.
    faults().by_op[op] = Fault{always, code};
    faults().armed = faults().by_op.size();
}

bool fault_clear(const std::string& op) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    const bool cleared = faults().by_op.erase(op) > 0;
    faults().armed = faults().by_op.size();
    return cleared;
}

void fault_clear_all() {
    std::lock_guard<std::mutex> lock(faults().mutex);
    faults().by_op.clear();
    faults().armed = 0;
}

std::optional<unsigned int> fault_take(const char* op) {
    if (faults().armed.load() == 0) return std::nullopt;
    std::lock_guard<std::mutex> lock(faults().mutex);
    auto it = faults().by_op.find(std::string_view(op));
    if (it == faults().by_op.end()) return std::nullopt;
    unsigned int code = it->second.code;
    // Lookup and removal share one lock, so a "once" fault goes to a single caller even when two
    // threads race for it. The code is copied first because erase invalidates the iterator.
    if (!it->second.always) {
        faults().by_op.erase(it);
        faults().armed = faults().by_op.size();
    }
    return code;
}

}  // namespace sim
