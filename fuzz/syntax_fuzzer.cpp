// Caret escaping, parameter maps, number reading and the line builder on any
// bytes. Checked: an escaped text holds none of the escaped characters and
// unescapes to the original (unless that already held a caret code); a value
// escaped into a token comes back from the parameter map; the map keeps its
// bounds; numbers read as a saturating atoi; built lines stay within their
// capacity and end with their one carriage return.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "link/syntax/escaping.h"
#include "link/syntax/line_builder.h"
#include "link/syntax/param_map.h"
#include "state/number_text.h"

namespace {
using namespace norvane;

const std::string kEscaped(" |\r\n\t\v\\/\f\b\a=");
const std::string kCodeLetters("sprntvbcfdag");

bool HoldsCaretCode(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '^' && kCodeLetters.find(text[i + 1]) != std::string::npos) return true;
    }
    return false;
}

void CheckEscaping(const std::string& text) {
    const std::string escaped = string_escape(text);
    if (escaped.find_first_of(kEscaped) != std::string::npos) fuzz::Fail("escaped text keeps a reserved byte", text);
    if (text.find_first_of(kEscaped) == std::string::npos && escaped != text) {
        fuzz::Fail("escaping changed a text without reserved bytes", text);
    }
    if (!HoldsCaretCode(text) && string_unescape(escaped) != text) fuzz::Fail("escaping does not round-trip", text);

    const ParamMap map("scHandler=3 value=" + escaped + "\r");
    if (map.Raw("value") != escaped) fuzz::Fail("an escaped value did not come back from the map", text);
    if (map.Number("scHandler") != 3) fuzz::Fail("the token before an escaped value was lost", text);
    if (!HoldsCaretCode(text) && map.Text("value") != text) fuzz::Fail("the map's text is not the value", text);
}

void CheckParamMap(const std::string& text) {
    const ParamMap map(text);
    if (map.Size() > static_cast<std::size_t>(kMaxParamReads)) fuzz::Fail("the map holds more than 20 keys", text);
    if (!map.Has("scHandler") && !map.Raw("scHandler").empty()) fuzz::Fail("an absent key has a value", text);
}

void CheckNumber(const std::string& text) {
    if (text.find('\0') != std::string::npos) return;
    errno = 0;
    long long expected = std::strtoll(text.c_str(), nullptr, 10);
    if (expected > INT32_MAX) expected = INT32_MAX;
    if (expected < INT32_MIN) expected = INT32_MIN;
    // strtoll takes a "0x" or other prefix no differently in base 10.
    if (ParseNumber(text) != expected) fuzz::Fail("a number does not read as atoi would", text);
}

void CheckLines(const std::string& text) {
    for (const LineLimits& limits : {kCommandLine, kEventLine, kRelayLine}) {
        for (const char* terminator : {kTerminator, kEventTerminator}) {
            const std::string line = LineBuilder(limits, "FUZZ")
                                         .Text(" text=", text)
                                         .Number(" number=", ParseNumber(text))
                                         .Id(" id=", static_cast<std::uint64_t>(text.size()) << 31)
                                         .Text(" more=", text)
                                         .Piece(" fixed=0")
                                         .Finish(terminator);
            if (line.size() > limits.line - 1) fuzz::Fail("a built line is over its capacity", line);
            if (line.compare(0, 4, "FUZZ") != 0) fuzz::Fail("a built line lost its keyword", line);
            const std::string end(terminator);
            if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0) {
                fuzz::Fail("a built line does not end with its terminator", line);
            }
            if (line.find('\r') != line.size() - 1) fuzz::Fail("a built line has a CR before its end", line);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckEscaping(text);
    CheckParamMap(text);
    CheckNumber(text);
    CheckLines(text);
    return 0;
}
