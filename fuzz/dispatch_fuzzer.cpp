// The Commander's bytes through the framer and the command dispatch, against
// the fake host, as the controller connection runs them. The input is split
// into receives at each byte 0x01 (and after 512 bytes, the receive buffer); an
// empty receive (0x01 0x01) stands for a quiet link, when a bare keyword runs.
// Checked: every line sent is one whole record ending with its carriage
// return and within the send bound; the framer keeps its own bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/dispatch.h"
#include "fuzz/fake_host.h"
#include "fuzz/fuzz_checks.h"
#include "link/controller_link.h"
#include "link/controller_socket.h"
#include "link/syntax/framer.h"

namespace {
using namespace norvane;

constexpr char kReceiveMark = '\x01';
// Ends the process by design; everything before its exit is covered elsewhere.
const std::string kSkippedKeyword = "EXITCLIENT";

fuzz::LineCapture* capture = nullptr;

void CheckCommand(const FramedCommand& command) {
    const std::string both = command.keyword + "|" + command.parameters;
    if (command.keyword.find_first_of(std::string(" \r\0", 3)) != std::string::npos) {
        fuzz::Fail("a keyword holds a blank, CR or NUL", both);
    }
    if (command.parameters.find('\0') != std::string::npos) fuzz::Fail("parameters hold a NUL", both);
    if (command.parameters.size() > kMaxLineLength + 1) fuzz::Fail("parameters over the line bound", both);
}

// Returns false once the framer closed the connection.
bool Run(const FrameResult& frame) {
    for (const FramedCommand& command : frame.commands) {
        CheckCommand(command);
        if (command.keyword == kSkippedKeyword) continue;
        ProcessRecvCommand(command.keyword, command.parameters);
        capture->Drain(kSendBufferSize - 1);
    }
    return !frame.closeConnection;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InstallFakeHost();
    capture = new fuzz::LineCapture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ResetFakeHost();
    capture->Drain(kSendBufferSize - 1);
    LineFramer framer(&IsCommandKeyword);
    const char* bytes = reinterpret_cast<const char*>(data);
    std::size_t pos = 0;
    bool open = true;
    while (open && pos <= size) {
        std::size_t end = pos;
        while (end < size && bytes[end] != kReceiveMark && end - pos < kReceiveBufferSize) ++end;
        if (end == pos && end < size && bytes[end] == kReceiveMark) {
            open = Run(framer.FlushIdle());
        } else if (end > pos) {
            open = Run(framer.Feed(bytes + pos, end - pos));
        }
        if (framer.PendingSize() > kMaxLineLength) fuzz::Fail("the framer keeps more than a line", "");
        if (end >= size) break;
        pos = bytes[end] == kReceiveMark ? end + 1 : end;
    }
    if (open) Run(framer.FlushIdle());
    return 0;
}
