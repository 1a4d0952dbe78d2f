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

}  // namespace sim
