/*
 * Encodes code points as UTF-8 and checks whether bytes are well-formed. AppendUtf8 picks the
 * length by the size of the value, and Latin1ToUtf8 feeds it one byte at a time. IsUtf8 is
 * stricter than the encoder: a surrogate that AppendUtf8 writes is rejected there.
 */
#include "state/utf8.h"

namespace norvane {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Six bits go in each continuation byte and the rest in the lead: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Latin1ToUtf8(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    // Through unsigned char, since a negative char would widen to a huge code point; 0xE9 becomes
    // C3 A9.
    for (const char c : text) AppendUtf8(result, static_cast<unsigned char>(c));
    return result;
}

bool IsUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The second byte's range depends on the first (RFC 3629's table);
        // later continuation bytes are 0x80 to 0xBF.
        std::size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong below U+10000
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            // A stray continuation byte, C0 or C1, which could only start overlong forms, or F5
            // and above.
            return false;
        }
        // at is below the size here, so the subtraction cannot wrap; a sequence cut off by the end
        // of the text fails.
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return false;
        }
        at += length;
    }
    return true;
}

}  // namespace norvane
