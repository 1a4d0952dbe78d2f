/*
 * Turns each message into one complete line and writes it to stdout in a single locked call.
 * sim_line and timing_line both end in emit, which writes the body as given, so text from outside
 * has to pass through escape or quote first. The quiet flag is only kept here, one per thread;
 * emit does not consult it.
 */
#include "output.h"

#include <cstdio>
#include <mutex>

#include "gates.h"

namespace sim {

namespace {
// Never destroyed: a plug-in thread may call exit() while others still print.
std::mutex& output_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
thread_local bool quiet_thread = false;
bool timing = false;  // set before any other thread runs
}  // namespace

void set_thread_quiet(bool quiet) { quiet_thread = quiet; }
bool thread_quiet() { return quiet_thread; }

void enable_timing() { timing = true; }

void timing_line(const std::string& what, long long value) {
    if (timing) sim_line("timing " + what + " " + std::to_string(value));
}

std::string escape(std::string_view text, bool quoted) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, because as negative chars the UTF-8 bytes from 0x80 up would fall below 0x20 and
    // be escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += quoted ? "\\\"" : "\""; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // Four characters and the terminating null: byte 0x1B becomes \x1B.
                    char buf[5];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string quote(const char* text) {
    if (!text) return "null";
    return "\"" + escape(text, true) + "\"";
}

void emit(const char* prefix, const std::string& body) {
    std::string line;
    line.reserve(body.size() + 8);
    line += prefix;
    line += ": ";
    // Gate 1 speaks plainly, so a run with one gate reads as it always did.
    if (current_gate() > 1) line += "[gate " + std::to_string(current_gate()) + "] ";
    line += body;
    line += '\n';
    // Taken once the line is complete, so building it holds up no other thread.
    std::lock_guard<std::mutex> lock(output_mutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace sim
