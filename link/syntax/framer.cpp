/*
 * Turns received bytes into commands that survive any TCP split. Feed walks the bytes and gathers
 * an unfinished line in pending_; at a line end TakeLine either splits the line into a command or
 * closes the link. The pending bytes and the three flags carry over between calls, while each call
 * returns a FrameResult of its own. Once closed_ is set, later bytes are ignored and FlushIdle
 * runs nothing.
 */
#include "link/syntax/framer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace norvane {
namespace {
constexpr std::string_view kHttpMethods[] = {"GET",     "POST",  "PUT",   "DELETE", "HEAD",
                                             "OPTIONS", "PATCH", "TRACE", "CONNECT"};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// The carriage return stays with the parameters: "go x=1" ended by CR gives "go" and "x=1\r", and
// a lone "go" gives "\r" as its parameters.
FramedCommand SplitLine(const std::string& line, bool endedByCarriageReturn) {
    const std::string terminator = endedByCarriageReturn ? "\r" : "";
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return {line, terminator};
    return {line.substr(0, blank), line.substr(blank + 1) + terminator};
}

bool IsCrossProtocolLine(const std::string& line) {
    // Every line passes here: a view, not a copy, of its first word.
    const std::size_t blank = line.find(' ');
    const std::string_view firstWord = std::string_view(line).substr(0, blank);
    // Tested before the blank check, so a bare "Host:" counts too. Methods must match in upper
    // case and be followed by a blank; "GET" alone is an ordinary command.
    if (EqualsIgnoreCase(firstWord, "Host:")) return true;
    if (blank == std::string::npos) return false;
    return std::find(std::begin(kHttpMethods), std::end(kHttpMethods), firstWord) != std::end(kHttpMethods);
}

LineFramer::LineFramer(KeywordTest isKeyword) : isKeyword_(std::move(isKeyword)) {}

void LineFramer::TakeLine(const std::string& line, bool endedByCarriageReturn, FrameResult& result) {
    if (line.empty()) return;
    if (IsCrossProtocolLine(line)) {
        result.closeConnection = true;
        result.logLines.push_back("Controller link closed: an HTTP request arrived on the link port");
        closed_ = true;
        return;
    }
    result.commands.push_back(SplitLine(line, endedByCarriageReturn));
}

bool LineFramer::PendingIsBareKeyword() const {
    // isKeyword_ is tested for a target first, since calling an empty std::function throws.
    return !closed_ && !discarding_ && !pending_.empty() && isKeyword_ && isKeyword_(pending_);
}

void LineFramer::TakeBareKeyword(FrameResult& result) {
    result.commands.push_back({pending_, ""});
    pending_.clear();
}

FrameResult LineFramer::FlushIdle() {
    FrameResult result;
    if (PendingIsBareKeyword()) TakeBareKeyword(result);
    return result;
}

FrameResult LineFramer::Feed(const char* data, std::size_t size) {
    FrameResult result;
    // A bare keyword waits for the next bytes: a blank or a line end continues
    // its line (the rest of a command that TCP split right after the keyword);
    // anything else begins a new line, so the keyword runs on its own first.
    if (size > 0 && data[0] != ' ' && data[0] != '\r' && data[0] != '\0' && PendingIsBareKeyword()) {
        TakeBareKeyword(result);
    }
    // Commands framed before an HTTP line stay in the result; the bytes after it are dropped.
    for (std::size_t i = 0; i < size && !closed_; ++i) {
        const char c = data[i];
        const bool endsLine = c == '\r' || c == '\0';
        // Swallows the LF or NUL after a line end. The flag stays set across the skip and between
        // calls, so "\r\n" split over two receives still works.
        if (lineJustEnded_ && pending_.empty() && !discarding_ && (c == '\n' || c == '\0')) continue;
        lineJustEnded_ = false;
        if (discarding_) {
            // Only a carriage return ends the discarding; a NUL inside the over-long line does
            // not.
            if (c == '\r') {
                discarding_ = false;
                lineJustEnded_ = true;
            }
            continue;
        }
        if (endsLine) {
            TakeLine(pending_, c == '\r', result);
            pending_.clear();
            lineJustEnded_ = true;
            continue;
        }
        pending_.push_back(c);
        // A line of exactly 4096 bytes passes; one byte more drops it, and is logged once because
        // discarding_ then takes over.
        if (pending_.size() > kMaxLineLength) {
            result.logLines.push_back("Controller link: a line longer than " + std::to_string(kMaxLineLength) +
                                      " bytes was discarded");
            pending_.clear();
            discarding_ = true;
        }
    }
    return result;
}

}  // namespace norvane
