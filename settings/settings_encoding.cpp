/*
 * Turns the bytes of a settings file into UTF-8 and back into the encoding they came in, which the
 * mark at their front decides. Decoding keeps the encoding and a left-over odd byte beside the
 * text, and encoding needs both to restore the same form. Only the two UTF-16 forms are converted;
 * UTF-8 passes through unchecked, with or without its mark.
 */
#include "settings/settings_encoding.h"

#include <cstdint>

#include "state/utf8.h"

namespace norvane {
namespace {
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LeMark = "\xFF\xFE";
const std::string kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// Bytes shorter than the mark, empty ones included, simply compare unequal, since compare stops at
// their end.
bool StartsWith(const std::string& bytes, const std::string& mark) { return bytes.compare(0, mark.size(), mark) == 0; }

void AppendUnit(std::string& out, std::uint16_t unit, bool bigEndian) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string Utf16ToUtf8(const std::string& bytes, std::size_t from, bool bigEndian) {
    const auto unitAt = [&](std::size_t at) -> char32_t {
        // Through unsigned char, because a negative char would fill the upper bits of the unit
        // with ones.
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string out;
    // Stops before a single last byte, which DecodeSettingsBytes keeps as oddByte.
    for (std::size_t at = from; at + 1 < bytes.size(); at += 2) {
        const char32_t unit = unitAt(at);
        if (IsHighSurrogate(unit) && at + 3 < bytes.size() && IsLowSurrogate(unitAt(at + 2))) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00));
            at += 2;
        } else {
            AppendUtf8(out, unit);  // a lone surrogate too, so that it goes back unchanged
        }
    }
    return out;
}

// The next code point of text at at, moving at past it; a byte that starts no
// well-formed sequence gives the replacement character. Three-byte forms of
// surrogates are taken as they are, since decoding made them.
char32_t NextCodePoint(const std::string& text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // C0 and C1 could only start two-byte forms of values below 0x80, so they are no lead bytes
    // here and the overlong test below needs only lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        // Only the lead byte is passed over, so what follows is tried again by itself: E2 82 at
        // the end of the text gives two replacement characters.
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    // The bytes E0 80 AF are well formed in their bits but yield 0x2F, which has a one-byte form,
    // so they are refused.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

std::string Utf8ToUtf16(const std::string& text, bool bigEndian) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCodePoint(text, at);
        if (c >= 0x10000) {
            // The reverse of the pairing in Utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give D83D and whose lower ten, 0x200, give DE00.
            AppendUnit(out, static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)), bigEndian);
            AppendUnit(out, static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), bigEndian);
        } else {
            AppendUnit(out, static_cast<std::uint16_t>(c), bigEndian);
        }
    }
    return out;
}
}  // namespace

SettingsText DecodeSettingsBytes(const std::string& bytes) {
    SettingsText text;
    if (StartsWith(bytes, kUtf8Mark)) {
        text.encoding = SettingsEncoding::Utf8WithMark;
        text.utf8 = bytes.substr(kUtf8Mark.size());
    } else if (StartsWith(bytes, kUtf16LeMark) || StartsWith(bytes, kUtf16BeMark)) {
        const bool bigEndian = StartsWith(bytes, kUtf16BeMark);
        text.encoding = bigEndian ? SettingsEncoding::Utf16Be : SettingsEncoding::Utf16Le;
        text.utf8 = Utf16ToUtf8(bytes, 2, bigEndian);
        // The mark takes two bytes, so an odd total means half a unit is left at the end; it goes
        // back behind the text on encoding.
        if (bytes.size() % 2 != 0) text.oddByte = bytes.substr(bytes.size() - 1);
    } else {
        text.utf8 = bytes;
    }
    return text;
}

std::string EncodeSettingsText(const SettingsText& text) {
    switch (text.encoding) {
        case SettingsEncoding::Utf8: return text.utf8;
        case SettingsEncoding::Utf8WithMark: return kUtf8Mark + text.utf8;
        case SettingsEncoding::Utf16Le: return kUtf16LeMark + Utf8ToUtf16(text.utf8, false) + text.oddByte;
        case SettingsEncoding::Utf16Be: return kUtf16BeMark + Utf8ToUtf16(text.utf8, true) + text.oddByte;
    }
    return text.utf8;
}

}  // namespace norvane
