/*
 * Puts the platform's dynamic loader, the mode of the standard streams and a per-thread working
 * directory behind one set of functions, with a Windows half and a POSIX half chosen at compile
 * time. A library handle travels as void*, so callers need no system header: what open_library
 * returns goes to library_symbol and at the end to close_library. Where a function takes why, it
 * writes there only on failure, and why may be null.
 */
#include "library.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>
#else
#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace sim {

#if defined(_WIN32)
namespace {
// UTF-8 to the system's wide text; empty when the text is not UTF-8.
std::wstring widen(const std::string& text) {
    // The first call has no output buffer and only counts the wide characters; the length is
    // passed explicitly, so no terminator is counted.
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string system_message(DWORD code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the cast
    // of &text; that buffer must go back through LocalFree.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text ? std::string(text, length) : "";
    if (text) LocalFree(text);
    // System messages end in a line break, which would split the one-line result.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return "error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
}
}  // namespace

void* open_library(const std::string& path, std::string* why) {
    const std::wstring wide = widen(path);
    HMODULE library = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
    // GetLastError is read straight after the load, before another system call can replace the
    // code.
    if (!library && why) *why = wide.empty() ? "the path is not UTF-8" : system_message(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void use_binary_stdio() {
    // In text mode the C runtime would turn "\n" into "\r\n" on output and the reverse on input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool use_own_working_directory(const std::string&, std::string* why) {
    if (why) *why = "Windows keeps one working directory per process";
    return false;
}
#else
void* open_library(const std::string& path, std::string* why) {
    // Clears an error left by an earlier call, so that the text read below belongs to this dlopen.
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
        // A null reason must not reach the std::string assignment.
        const char* reason = dlerror();
        *why = reason ? reason : "unknown reason";
    }
    return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

void close_library(void* library) { dlclose(library); }

void use_binary_stdio() {}

bool use_own_working_directory(const std::string& dir, std::string* why) {
    // Threads share their file-system context (working directory among it)
    // unless one takes a copy of its own; those it starts then share that copy.
    if (::unshare(CLONE_FS) == 0 && ::chdir(dir.c_str()) == 0) return true;
    // The && stops at the first call that fails, so errno is that call's.
    if (why) *why = std::strerror(errno);
    return false;
}
#endif

}  // namespace sim
