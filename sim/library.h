// Opening a plug-in library and finding its entry points: dlopen on POSIX
// systems, LoadLibrary on Windows, as the voice client does on each.
#pragma once

#include <string>

namespace sim {

// Null on failure, with the system's reason in *why.
void* open_library(const std::string& path, std::string* why);
// Null when the library does not export name.
void* library_symbol(void* library, const char* name);
void close_library(void* library);
// Standard input and output carry bytes unchanged (no line-end translation).
void use_binary_stdio();
// Gives the calling thread, and the threads it starts from then on, a working
// directory of its own (dir), as if they ran in a process of their own. False,
// with the reason in *why, where the system keeps one per process.
bool use_own_working_directory(const std::string& dir, std::string* why);

}  // namespace sim
