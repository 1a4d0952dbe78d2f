/*
 * Turns arbitrary bytes into text a terminal shows instead of obeying. Shown makes one pass: ASCII
 * bytes go through a switch, higher ones through Utf8Sequence, whose decoded code point
 * IsHiddenControl then judges. The public functions only choose whether quotes are escaped or
 * compare the result with the input, and no state outlives a call.
 */
#include "testkit/printable.h"

#include <cstdio>

namespace norvane::testkit {
namespace {

// The length of the valid UTF-8 sequence at bytes[i] and its code point, or
// 0 where none starts there (overlong forms and surrogates are not valid).
std::size_t Utf8Sequence(const std::string& bytes, std::size_t i, char32_t* point) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    char32_t value = 0, lowest = 0;
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so none of them
    // is accepted as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (at(i + k) & 0x3F);
    }
    // E2 80 AE decodes as 2, 0x80, 0x202E and passes; E0 80 80 gives 0, below the 0x800 a
    // three-byte form must reach, and is refused.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *point = value;
    return length;
}

// Code points a terminal acts on rather than shows: C1 controls, and the
// bidirectional controls that reorder what follows them.
bool IsHiddenControl(char32_t point) {
    return (point >= 0x80 && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

std::string Shown(const std::string& bytes, bool quoteToo) {
    std::string out;
    out.reserve(bytes.size());
    char hex[16];
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            char32_t point = 0;
            const std::size_t length = Utf8Sequence(bytes, i, &point);
            if (length == 0) {
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                out += hex;
                // Only the bad byte is skipped, so what follows is judged afresh: E2 41 becomes
                // \xE2 and then A.
                ++i;
            } else if (IsHiddenControl(point)) {
                std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(point));
                out += hex;
                i += length;
            } else {
                out.append(bytes, i, length);
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += quoteToo ? "\\\"" : "\""; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                    out += hex;
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string Printable(const std::string& bytes) { return Shown(bytes, false); }

std::string PrintableQuoted(const std::string& bytes) { return Shown(bytes, true); }

// Every escape is longer than the bytes it replaces, so equality means nothing was escaped. A
// backslash makes text unprintable here; a double quote does not.
bool IsPrintable(const std::string& bytes) { return Shown(bytes, false) == bytes; }

}  // namespace norvane::testkit
