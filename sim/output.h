// Printing for the simulator: one item per line, flushed at once, never torn
// by other threads, every byte that could break a line escaped.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// C-style escape of control bytes, 0x7F and backslash; inside quotes also the
// double quote. Bytes >= 0x80 pass unchanged so UTF-8 stays readable.
std::string escape(std::string_view text, bool quoted);

// "text" with escapes, or null for a null pointer.
std::string quote(const char* text);

// Writes "<prefix>: <body>\n" and flushes, under the output mutex.
void emit(const char* prefix, const std::string& body);

inline void sim_line(const std::string& body) { emit("SIM", body); }

// While set, the calling thread's host calls print no CALL record (bursts of
// load would otherwise flood the output); log and chat lines still print.
void set_thread_quiet(bool quiet);
bool thread_quiet();

// --timing: "SIM: timing <what> <value>" lines for measurements.
void enable_timing();
void timing_line(const std::string& what, long long value);

}  // namespace sim
