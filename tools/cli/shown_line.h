// A line from the link as a person reads it.
#pragma once

#include <string>

namespace norvane::cli {

enum class LineKind {
    Answer,
    Event
};

struct Style {
    bool colour = false;
    bool raw = false;  // the exact bytes instead of keyword and values
};

// The keyword of a received line: the bytes before its first blank or its
// carriage return.
std::string LineKeyword(const std::string& line);

// A value as typed back: unchanged when it is plain, else in double quotes,
// shown harmlessly as testkit::PrintableQuoted shows it.
std::string Quoted(const std::string& value);

// Keyword and fields of one received line (its terminator dropped), values
// unescaped and quoted where needed; an event with its time in front
// ("[event 17:20:03.412] "). Raw: "<- " and the bytes made visible.
std::string ShowReceived(const std::string& line, LineKind kind, const std::string& time, const Style& style);
// Raw only: "-> " and the bytes made visible.
std::string ShowSent(const std::string& bytes);

// The local time of day as HH:MM:SS.mmm.
std::string TimeOfDay();

}  // namespace norvane::cli
