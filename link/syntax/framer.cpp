#include "link/syntax/framer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "state/hot_path.h"

namespace norvane {
namespace {
constexpr std::string_view kHttpMethods[] = {"GET",     "POST",  "PUT",   "DELETE", "HEAD",
                                             "OPTIONS", "PATCH", "TRACE", "CONNECT"};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The keyword and parameters of line (without its terminator); when
// endedByCarriageReturn, the byte after line is its carriage return, which
// the parameters keep.
NORVANE_HOT std::pair<std::string_view, std::string_view> SplitView(std::string_view line, bool endedByCarriageReturn) {
    const std::size_t terminator = endedByCarriageReturn ? 1 : 0;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, std::string_view(line.data() + line.size(), terminator)};
    return {line.substr(0, blank), std::string_view(line.data() + blank + 1, line.size() - blank - 1 + terminator)};
}

// Keeps what the framer hands out, for callers that take it all at once.
class CollectingSink final : public FrameSink {
public:
    explicit CollectingSink(FrameResult& result) : result_(result) {}
    void Command(std::string_view keyword, std::string_view parameters) override {
        result_.commands.push_back({std::string(keyword), std::string(parameters)});
    }
    void Log(const std::string& line) override { result_.logLines.push_back(line); }

private:
    FrameResult& result_;
};
}  // namespace

FramedCommand SplitLine(const std::string& line, bool endedByCarriageReturn) {
    const std::string withTerminator = line + (endedByCarriageReturn ? "\r" : "");
    const auto [keyword, parameters] =
        SplitView(std::string_view(withTerminator).substr(0, line.size()), endedByCarriageReturn);
    return {std::string(keyword), std::string(parameters)};
}

namespace {
// Whether the line whose first word is given (blank: whether a blank follows
// it) is an HTTP request or header. Every line passes here: the methods are
// compared byte by byte only where length and first byte agree.
// By byte: the lengths (as bits) of the methods with that first byte, and of
// those with that second byte; a word no method can be is passed at a glance.
struct MethodBytes {
    std::uint16_t first[256] = {};
    std::uint16_t second[256] = {};
    constexpr MethodBytes() {
        for (const std::string_view method : kHttpMethods) {
            first[static_cast<unsigned char>(method[0])] |= static_cast<std::uint16_t>(1u << method.size());
            second[static_cast<unsigned char>(method[1])] |= static_cast<std::uint16_t>(1u << method.size());
        }
    }
};
constexpr MethodBytes kMethodBytes;

NORVANE_HOT bool IsCrossProtocolStart(std::string_view firstWord, bool blank) {
    if (firstWord.size() == 5 && EqualsIgnoreCase(firstWord, "Host:")) return true;
    if (!blank || firstWord.size() < 3 || firstWord.size() > 15) return false;
    if ((kMethodBytes.first[static_cast<unsigned char>(firstWord[0])] &
         kMethodBytes.second[static_cast<unsigned char>(firstWord[1])] & (1u << firstWord.size())) == 0) {
        return false;
    }
    for (const std::string_view method : kHttpMethods) {
        if (method.size() != firstWord.size() || method[0] != firstWord[0] || method[1] != firstWord[1]) continue;
        std::size_t i = 2;
        while (i < method.size() && method[i] == firstWord[i]) ++i;
        if (i == method.size()) return true;
    }
    return false;
}
}  // namespace

bool IsCrossProtocolLine(std::string_view line) {
    const std::size_t blank = line.find(' ');
    return IsCrossProtocolStart(line.substr(0, blank), blank != std::string_view::npos);
}

// Room for the longest line kept and its carriage return: pending bytes never
// make the framer allocate once it is made.
LineFramer::LineFramer(KeywordTest isKeyword) : isKeyword_(std::move(isKeyword)) {
    pending_.reserve(kMaxLineLength + 1);
}

NORVANE_HOT void LineFramer::TakeLine(std::string_view line, bool endedByCarriageReturn, FrameSink& sink) {
    if (line.empty()) return;
    const auto [keyword, parameters] = SplitView(line, endedByCarriageReturn);
    // A line without a blank has its terminator, if any, right after the keyword.
    if (IsCrossProtocolStart(keyword, keyword.size() < line.size())) {
        sink.Log("Controller link closed: an HTTP request arrived on the link port");
        closed_ = true;
        return;
    }
    sink.Command(keyword, parameters);
}

bool LineFramer::PendingIsBareKeyword() const {
    // isKeyword_ is tested for a target first, since calling an empty std::function throws.
    return !closed_ && !discarding_ && !pending_.empty() && isKeyword_ && isKeyword_(pending_);
}

void LineFramer::TakeBareKeyword(FrameSink& sink) {
    sink.Command(pending_, std::string_view());
    pending_.clear();
}

void LineFramer::FlushIdle(FrameSink& sink) {
    if (PendingIsBareKeyword()) TakeBareKeyword(sink);
}

FrameResult LineFramer::FlushIdle() {
    FrameResult result;
    CollectingSink sink(result);
    FlushIdle(sink);
    return result;
}

FrameResult LineFramer::Feed(const char* data, std::size_t size) {
    FrameResult result;
    CollectingSink sink(result);
    result.closeConnection = Feed(data, size, sink);
    return result;
}

NORVANE_HOT bool LineFramer::Feed(const char* data, std::size_t size, FrameSink& sink) {
    const bool wasClosed = closed_;
    // A bare keyword waits for the next bytes: a blank or a line end continues
    // its line (the rest of a command that TCP split right after the keyword);
    // anything else begins a new line, so the keyword runs on its own first.
    if (size > 0 && !pending_.empty() && data[0] != ' ' && data[0] != '\r' && data[0] != '\0' &&
        PendingIsBareKeyword()) {
        TakeBareKeyword(sink);
    }
    std::size_t i = 0;
    while (i < size && !closed_) {
        const char c = data[i];
        if (lineJustEnded_ && pending_.empty() && !discarding_ && (c == '\n' || c == '\0')) {
            ++i;
            continue;
        }
        lineJustEnded_ = false;
        if (discarding_) {
            // An over-long line is dropped up to its carriage return.
            const void* end = std::memchr(data + i, '\r', size - i);
            if (end == nullptr) break;
            i = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
            discarding_ = false;
            lineJustEnded_ = true;
            continue;
        }
        std::size_t end = i;
        while (end < size && data[end] != '\r' && data[end] != '\0') ++end;
        const std::size_t run = end - i;
        const std::size_t room = kMaxLineLength - pending_.size();
        if (run > room) {
            // The byte past the longest line ends it: the rest is dropped.
            sink.Log("Controller link: a line longer than " + std::to_string(kMaxLineLength) + " bytes was discarded");
            pending_.clear();
            discarding_ = true;
            i += room + 1;
            continue;
        }
        if (end == size) {
            pending_.append(data + i, run);  // the rest of the line comes with a later receive
            break;
        }
        const bool carriageReturn = data[end] == '\r';
        lineJustEnded_ = true;
        if (pending_.empty()) {
            // The whole line lies in data: taken from there.
            TakeLine(std::string_view(data + i, run), carriageReturn, sink);
        } else {
            pending_.append(data + i, run);
            if (carriageReturn) pending_.push_back('\r');
            TakeLine(std::string_view(pending_.data(), pending_.size() - (carriageReturn ? 1 : 0)), carriageReturn,
                     sink);
            pending_.clear();
        }
        i = end + 1;
    }
    return closed_ && !wasClosed;
}

}  // namespace norvane
