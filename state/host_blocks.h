// Blocks the plug-in hands to the host (menu, hotkey and info-panel records).
// They come from malloc, because ts3plugin_freeMemory gives them back to free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace norvane {

// A zeroed block for count records of T; null when memory is short.
template <typename T>
T* AllocateForHost(std::size_t count = 1) {
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Copies text into a buffer of size bytes, cut to size - 1 bytes, always ending with its NUL.
inline void CopyBounded(char* buffer, std::size_t size, const char* text) {
    if (buffer == nullptr || size == 0) return;
    std::size_t length = 0;
    if (text != nullptr) {
        const void* end = std::memchr(text, '\0', size - 1);
        length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size - 1;
    }
    if (length > 0) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace norvane
