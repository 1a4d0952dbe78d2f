// What the fuzz targets check beyond "no crash": the lines the plug-in sends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "link/socket_calls.h"

namespace norvane::fuzz {

// Prints what failed with the bytes concerned and aborts, so libFuzzer keeps
// the input.
[[noreturn]] void Fail(const std::string& what, const std::string& bytes);

// A whole outbound line: not empty, at most bound bytes, one upper-case
// keyword first, ended by a carriage return, no NUL byte.
void CheckOutboundLine(const std::string& line, std::size_t bound);

// The controller connection for a target: one end of a socket pair that keeps
// message boundaries, so each send call of the plug-in arrives as one record
// and a line sent in pieces shows as pieces.
class LineCapture {
public:
    LineCapture();
    ~LineCapture();
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    // Every record sent since the last call, each checked as a line of at most
    // bound bytes. A connection the plug-in ended is replaced by a new one.
    std::vector<std::string> Drain(std::size_t bound);

private:
    void Attach();
    std::vector<std::string> ReadRecords();
    int own_ = -1;   // the plug-in's end
    int peer_ = -1;  // the Commander's end
    net::WakeUp wake_;
    bool ended_ = false;
};

}  // namespace norvane::fuzz
