/*
 * Turns lines of the link into text for a terminal. A received line is cut into a keyword and
 * blank-separated fields, each field is split at its first equals sign, and the parts are
 * unescaped, quoted where needed and painted last. Raw mode leaves early and shows the bytes in
 * printable form instead. Nothing is kept between calls: the style and the time of an event come
 * from the caller.
 */
#include "cli/shown_line.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>

#include "link/syntax/escaping.h"
#include "testkit/printable.h"

namespace norvane::cli {
namespace {

constexpr const char* kReset = "\033[0m";
constexpr const char* kAnswerColour = "\033[1;32m";
constexpr const char* kEventColour = "\033[1;33m";
constexpr const char* kErrorColour = "\033[1;31m";
constexpr const char* kKeyColour = "\033[36m";
constexpr const char* kTimeColour = "\033[2m";

// Lines that report a failure or the end of the link.
const std::set<std::string> kErrorKeywords = {"GW_ERROR", "ERROR", "ERRORMSG", "PERMERROR", "PING_ERROR", "QUIT"};

// Expects text already made printable. Painting has to come last, or the colour sequences
// themselves would be turned into visible characters.
std::string Painted(const std::string& text, const char* colour, const Style& style) {
    return style.colour ? colour + text + kReset : text;
}

}  // namespace

// With neither a blank nor a carriage return, find_first_of gives npos and the whole line is the
// keyword.
std::string LineKeyword(const std::string& line) { return line.substr(0, line.find_first_of(" \r")); }

std::string Quoted(const std::string& value) {
    // An empty value is never plain, so it shows up as a pair of quotes. The characters tested
    // below are ones SplitTyped treats specially, so a value holding them has to be quoted to be
    // typed back.
    bool plain = !value.empty() && testkit::IsPrintable(value);
    for (const char c : value) {
        if (c == ' ' || c == '"' || c == '\\' || c == '\'') plain = false;
    }
    return plain ? value : "\"" + testkit::PrintableQuoted(value) + "\"";
}

std::string ShowReceived(const std::string& line, LineKind kind, const std::string& time, const Style& style) {
    std::string shown;
    if (kind == LineKind::Event) shown = Painted("[event " + time + "]", kTimeColour, style) + " ";
    if (style.raw) return shown + "<- " + testkit::Printable(line);

    std::string body = line;
    while (!body.empty() && (body.back() == '\r' || body.back() == ' ')) body.pop_back();
    const std::string keyword = body.substr(0, body.find(' '));
    // An error keyword decides the colour before the kind does, so a QUIT that arrives as an event
    // is still red.
    const char* colour = kErrorKeywords.count(keyword) != 0 ? kErrorColour
                         : kind == LineKind::Event          ? kEventColour
                                                            : kAnswerColour;
    // Every part of the line, the keyword and the keys too, may carry bytes
    // another client on the server chose.
    shown += Painted(testkit::Printable(keyword), colour, style);
    std::size_t pos = keyword.size();
    while (pos < body.size()) {
        // Skips a run of blanks, so "KEY  a=1" starts its field at index 5 and is shown with one
        // blank.
        const std::size_t start = body.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        std::size_t end = body.find(' ', start);
        if (end == std::string::npos) end = body.size();
        const std::string field = body.substr(start, end - start);
        // Splitting comes before unescaping: a blank or equals sign that was escaped in a value
        // must not be taken for a separator.
        const std::size_t equals = field.find('=');
        shown += ' ';
        if (equals == std::string::npos) {
            shown += Quoted(string_unescape(field));
        } else {
            // Further equals signs stay in the value. An empty value is shown as "key=" without
            // quotes, unlike an empty string given to Quoted.
            const std::string value = field.substr(equals + 1);
            shown += Painted(Quoted(string_unescape(field.substr(0, equals))), kKeyColour, style) + "=" +
                     (value.empty() ? std::string() : Quoted(string_unescape(value)));
        }
        pos = end;
    }
    return shown;
}

std::string ShowSent(const std::string& bytes) { return "-> " + testkit::Printable(bytes); }

std::string TimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    // The two platform calls take their arguments in opposite order.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace norvane::cli
