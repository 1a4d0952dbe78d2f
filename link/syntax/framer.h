// Cuts the Commander's byte stream into commands. TCP joins and splits what
// the Commander sends, so bytes of an unfinished line are kept for the next
// receive. A line ends at a carriage return or a NUL byte.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct FramedCommand {
    std::string keyword;
    std::string parameters;  // after the keyword's blank, up to and including the line's carriage return
};

struct FrameResult {
    std::vector<FramedCommand> commands;  // in the order received
    bool closeConnection = false;         // a cross-protocol request was seen
    std::vector<std::string> logLines;    // why lines were dropped or the connection closed
};

constexpr std::size_t kMaxLineLength = 4096;

// Where the framer hands what it found, as it finds it: a command's views
// are valid only during the call.
class FrameSink {
public:
    virtual void Command(std::string_view keyword, std::string_view parameters) = 0;
    virtual void Log(const std::string& line) = 0;

protected:
    ~FrameSink() = default;
};

class LineFramer {
public:
    using KeywordTest = std::function<bool(const std::string&)>;
    explicit LineFramer(KeywordTest isKeyword);

    // Hands each command to sink as its line ends, taken from data where it
    // lies whole there, so a line that fits allocates nothing; true when a
    // cross-protocol request was seen: the connection is to be closed.
    bool Feed(const char* data, std::size_t size, FrameSink& sink);
    FrameResult Feed(const char* data, std::size_t size);
    // Called when no bytes came for a while: bytes that form exactly one
    // keyword and no terminator run now as that command without parameters.
    void FlushIdle(FrameSink& sink);
    FrameResult FlushIdle();
    std::size_t PendingSize() const { return pending_.size(); }

private:
    // line without its terminator; when endedByCarriageReturn, the byte after
    // it is that carriage return.
    void TakeLine(std::string_view line, bool endedByCarriageReturn, FrameSink& sink);
    bool PendingIsBareKeyword() const;
    void TakeBareKeyword(FrameSink& sink);

    KeywordTest isKeyword_;
    std::string pending_;
    bool discarding_ = false;  // inside an over-long line, until its carriage return
    bool lineJustEnded_ = false;
    bool closed_ = false;
};

// Splits one line into keyword and parameter text.
FramedCommand SplitLine(const std::string& line, bool endedByCarriageReturn);
// Whether a line is an HTTP request or header smuggled onto the link.
bool IsCrossProtocolLine(std::string_view line);

}  // namespace norvane
