// Blocks the host hands to the plug-in. Each is malloc'ed and recorded, so the
// plug-in's freeMemory calls can be checked and what it never released counted.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace sim {

void* host_alloc(std::size_t size);  // zeroed, recorded
bool host_release(void* block);      // false: not a block of ours
std::size_t host_outstanding();

inline char* host_text(const std::string& text) {
    char* p = static_cast<char*>(host_alloc(text.size() + 1));
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// A 0-terminated id list as the host returns them.
template <class T>
T* host_id_list(const std::vector<T>& ids) {
    T* p = static_cast<T*>(host_alloc((ids.size() + 1) * sizeof(T)));
    for (std::size_t i = 0; i < ids.size(); ++i) p[i] = ids[i];
    p[ids.size()] = 0;
    return p;
}

}  // namespace sim
