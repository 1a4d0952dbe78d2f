#include "faults.h"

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
    std::map<std::string, Fault, std::less<>> by_op;
};
Faults& faults() {
    static Faults* f = new Faults;  // never destroyed (see output.cpp)
    return *f;
}
}  // namespace

void fault_set(const std::string& op, bool always, unsigned int code) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    faults().by_op[op] = Fault{always, code};
}

bool fault_clear(const std::string& op) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    return faults().by_op.erase(op) > 0;
}

void fault_clear_all() {
    std::lock_guard<std::mutex> lock(faults().mutex);
    faults().by_op.clear();
}

std::optional<unsigned int> fault_take(const char* op) {
    std::lock_guard<std::mutex> lock(faults().mutex);
    auto it = faults().by_op.find(std::string_view(op));
    if (it == faults().by_op.end()) return std::nullopt;
    unsigned int code = it->second.code;
    if (!it->second.always) faults().by_op.erase(it);
    return code;
}

}  // namespace sim
