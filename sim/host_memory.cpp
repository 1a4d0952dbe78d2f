#include "host_memory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

namespace sim {

namespace {
struct Registry {
    std::mutex mutex;
    std::unordered_set<void*> blocks;
};
// Never destroyed (see output.cpp).
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}
}  // namespace

void* host_alloc(std::size_t size) {
    void* p = std::calloc(1, size ? size : 1);
    if (!p) throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().blocks.insert(p);
    return p;
}

bool host_release(void* block) {
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        if (registry().blocks.erase(block) == 0) return false;
    }
    std::free(block);
    return true;
}

std::size_t host_outstanding() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().blocks.size();
}

}  // namespace sim
