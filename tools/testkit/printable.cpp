/*
 * Turns raw bytes into visible text, one pass, byte by byte; bytes from 0x80 up pass through
 * unchanged.
 */
#include "testkit/printable.h"

#include <cstdio>

namespace norvane::testkit {

std::string Printable(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, 0xE9 would be negative and pass the test below 0x20; as unsigned
        // it is 233.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace norvane::testkit
