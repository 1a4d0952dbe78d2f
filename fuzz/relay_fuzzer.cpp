// What any client on the server can send: relay texts into the receiving end
// (the plug-in command callback) and private texts into the chat-command
// splitter and the text message callback, on a controlled connection of the
// fake host. The input is one text; both paths get it.
// Checked: one line per text at most, within its buffer (255 bytes for
// PLUGINCMD, 1023 for REMOTE and PRIVMSG), ended by its one carriage return,
// beginning with its keyword; the splitter's pieces join back to the message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "events/chat_command.h"
#include "fuzz/fake_host.h"
#include "fuzz/fuzz_checks.h"
#include "link/syntax/relay_text.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace {
using namespace norvane;

constexpr uint64 kHandler = 1;  // established in the fake host, own client 7
constexpr anyID kOwnClient = 7;
constexpr anyID kSender = 5;
constexpr std::size_t kRelayBound = 255;
constexpr std::size_t kEventBound = 1023;

fuzz::LineCapture* capture = nullptr;

void Control(TS3StatusData& slot) {
    slot.active.store(1);
    slot.connected.store(1);
    slot.ownClientId.store(kOwnClient);
    slot.ownChannelId.store(12);
}

void CheckLines(const std::string& keyword, std::size_t bound, const std::string& input) {
    const auto lines = capture->Drain(bound);
    if (lines.size() > 1) fuzz::Fail("one text gave several lines", input);
    for (const std::string& line : lines) {
        if (line.compare(0, keyword.size() + 1, keyword + " ") != 0) fuzz::Fail("a line of another keyword", line);
        if (line.find('\r') != line.size() - 1) fuzz::Fail("a CR inside a line", line);
        if (line.find('\n') != std::string::npos) fuzz::Fail("a line feed inside a line", line);
        if (line.compare(line.size() - 2, 2, " \r") != 0) fuzz::Fail("a line without its terminator", line);
    }
}

void CheckRelay(const std::string& text) {
    // The pure pieces, for handler ids of every width.
    for (const std::int32_t handler : {1, -2147483647 - 1, 2147483647}) {
        const auto line = PluginCmdLine(handler, ParseRelayText(text));
        if (line && line->size() > kRelayBound) fuzz::Fail("a PLUGINCMD line over 255 bytes", *line);
        if (line && line->find('\r') != line->size() - 1) fuzz::Fail("a CR inside a PLUGINCMD line", *line);
    }
    // The callback as the host calls it, with a C text.
    ts3plugin_onPluginCommandEvent(kHandler, "norvane_link", text.c_str(), kSender, "Sender", "SenderUID=");
    CheckLines("PLUGINCMD", kRelayBound, text);
}

void CheckSplit(const std::string& message) {
    if (message.empty() || message[0] != '#') return;
    const ChatCommand command = SplitChatCommand(message);
    const std::string text = message.substr(1);
    std::size_t blanks = 0;
    for (const char c : text) blanks += c == ' ' ? 1 : 0;
    std::string joined = command.word;
    const std::size_t pieces = blanks < kChatCommandParams ? blanks : kChatCommandParams;
    for (std::size_t i = 0; i < pieces; ++i) joined += " " + command.params[i];
    if (joined != text) fuzz::Fail("the chat command's pieces do not join back to the message", message);
    for (std::size_t i = pieces; i < kChatCommandParams; ++i) {
        if (!command.params[i].empty()) fuzz::Fail("a parameter beyond the message's blanks", message);
    }
}

void CheckMessage(const std::string& message) {
    CheckSplit(message);
    const std::string uid = message.substr(0, 40);
    const int result = ts3plugin_onTextMessageEvent(kHandler, 1, kOwnClient, kSender, message.c_str(), uid.c_str(),
                                                    message.c_str(), 0);
    if (result != 1) fuzz::Fail("a message to the own client was not taken", message);
    const auto lines = capture->Drain(kEventBound);
    if (lines.size() != 1) fuzz::Fail("a message to the own client did not give one line", message);
    const std::string& line = lines.front();
    const std::string keyword = IsChatCommand(message) ? "REMOTE " : "PRIVMSG ";
    if (line.compare(0, keyword.size(), keyword) != 0) fuzz::Fail("a message line of the wrong keyword", line);
    if (line.find('\r') != line.size() - 1) fuzz::Fail("a CR inside a message line", line);
    if (line.compare(line.size() - 2, 2, " \r") != 0) fuzz::Fail("a message line without its terminator", line);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InstallFakeHost();
    capture = new fuzz::LineCapture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ResetFakeHost();
    Control(TabArray[kHandler]);
    capture->Drain(kEventBound);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));  // what a C text can carry
    CheckRelay(text);
    CheckMessage(text);
    return 0;
}
