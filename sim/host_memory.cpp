#include "host_memory.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include "world_mutex.h"

namespace sim {

namespace {
// Host threads under load allocate and release several blocks per event; one
// record for all of them would make them queue on its lock. A block goes into
// the record of the thread that allocated it, which is the one that releases it
// almost always, so the search starts there.
struct alignas(64) Record {
    std::mutex mutex;
    std::unordered_set<void*> blocks;
};
constexpr std::size_t kRecords = 16;
using Registry = std::array<Record, kRecords>;
// Never destroyed (see output.cpp).
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}
std::size_t own_record() { return thread_slot() % kRecords; }

bool erase_from(Record& record, void* block) {
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.blocks.erase(block) > 0;
}
}  // namespace

void* host_alloc(std::size_t size) {
    void* p = std::calloc(1, size ? size : 1);
    if (!p) throw std::bad_alloc();
    Record& record = registry()[own_record()];
    try {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.blocks.insert(p);
    } catch (...) {
        std::free(p);
        throw;
    }
    return p;
}

bool host_release(void* block) {
    const std::size_t own = own_record();
    bool found = erase_from(registry()[own], block);
    for (std::size_t i = 0; i < kRecords && !found; ++i) {
        if (i != own) found = erase_from(registry()[i], block);
    }
    if (!found) return false;
    std::free(block);
    return true;
}

std::size_t host_outstanding() {
    std::size_t count = 0;
    for (Record& record : registry()) {
        std::lock_guard<std::mutex> lock(record.mutex);
        count += record.blocks.size();
    }
    return count;
}

}  // namespace sim
