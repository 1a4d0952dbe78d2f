/*
 * Sends the console's text through one Write, which hands it to the installed writer or else to
 * standard output or standard error. Received and Traced format bytes from the link by the shared
 * style, and Note marks the console's own messages.
 */
#include "cli/screen.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace norvane::cli {

bool UseColour(bool switchedOff) {
    const char* noColor = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    if (switchedOff || (noColor != nullptr && noColor[0] != '\0')) return false;
#ifdef _WIN32
    if (!_isatty(_fileno(stdout))) return false;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // The flag is added to the current console mode; if either call fails, colour stays off and no
    // escape sequences are printed.
    return GetConsoleMode(out, &mode) && SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

void Screen::Received(const std::string& line, LineKind kind) {
    if (!style_.raw && line == "\r") return;
    Write(ShowReceived(line, kind, TimeOfDay(), style_), false);
}

void Screen::Traced(bool sent, const std::string& bytes) {
    if (!style_.raw) return;
    Write(sent ? ShowSent(bytes) : ShowReceived(bytes, LineKind::Answer, "", style_), false);
}

void Screen::Note(const std::string& text) { Write("norvane_cli: " + text, true); }

void Screen::Print(const std::string& text) { Write(text, false); }

void Screen::Write(const std::string& text, bool toError) {
    if (writer_) {
        writer_(text, toError);
        return;
    }
    std::FILE* out = toError ? stderr : stdout;
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    // Flushing each line lets a reader at the other end of a pipe see it at once.
    std::fflush(out);
}

}  // namespace norvane::cli
