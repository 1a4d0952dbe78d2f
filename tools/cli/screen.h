// Where the console writes: lines from the link and its own notes.
#pragma once

#include <functional>
#include <string>

#include "cli/shown_line.h"

namespace norvane::cli {

// Colour when the output is a terminal that takes it, unless switched off
// with the flag or NO_COLOR.
bool UseColour(bool switchedOff);

class Screen {
public:
    explicit Screen(Style style) : style_(style) {}

    // A line from the link. The empty line after a PONG's own carriage return
    // is shown only in raw mode.
    void Received(const std::string& line, LineKind kind);
    // Bytes sent or taken while connecting: shown in raw mode only.
    void Traced(bool sent, const std::string& bytes);
    // A note of the console's own, on standard error.
    void Note(const std::string& text);
    // Any other text of the session (the identity, latency figures).
    void Print(const std::string& text);

    const Style& style() const { return style_; }
    // Replaces the plain write of one finished text line (the interactive
    // prompt redraws itself around it).
    void SetWriter(std::function<void(const std::string&, bool toError)> writer) { writer_ = std::move(writer); }

private:
    void Write(const std::string& text, bool toError);

    Style style_;
    std::function<void(const std::string&, bool)> writer_;
};

}  // namespace norvane::cli
