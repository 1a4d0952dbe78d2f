// UTF-8, written in one place for every layer: the plug-in's own names, the
// settings file's UTF-16 and the Commander's Latin-1 channel paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvane {
namespace utf8_detail {
inline bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts; 1 for anything else.
inline std::size_t SequenceLength(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xF0 && byte <= 0xF7) return 4;
    if (byte >= 0xE0) return byte <= 0xEF ? 3 : 1;
    if (byte >= 0xC0) return 2;
    return 1;
}
}  // namespace utf8_detail

// The length of the longest prefix of text, at most limit bytes, that ends on
// a whole UTF-8 character. Bytes that are not valid UTF-8 count as characters
// of one byte. Inline: the line builder cuts free texts with it on every
// host thread.
inline std::size_t WholeCharacterLength(std::string_view text, std::size_t limit) {
    using utf8_detail::IsContinuation;
    constexpr std::size_t kMaxSequence = 4;
    if (text.size() <= limit) return text.size();
    // text[limit] is the first byte left out; if it continues a character,
    // that character goes too.
    std::size_t start = limit;
    while (start > 0 && limit - start < kMaxSequence - 1 && IsContinuation(text[start])) --start;
    if (start < limit && !IsContinuation(text[start]) && start + utf8_detail::SequenceLength(text[start]) > limit) {
        return start;
    }
    return limit;
}
// text cut to at most limit bytes at a whole UTF-8 character.
inline std::string CutAtWholeCharacter(const std::string& text, std::size_t limit) {
    return text.substr(0, WholeCharacterLength(text, limit));
}

// Whether c is a Unicode scalar value: at most U+10FFFF and no surrogate.
inline bool IsScalarValue(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

// Appends the UTF-8 form of c, at most U+10FFFF. A surrogate is written as
// the three bytes its value gives, so that a lone one survives a round trip;
// callers that must not pass one check IsScalarValue first.
void AppendUtf8(std::string& out, char32_t c);

// Each byte taken as an ISO 8859-1 character, encoded as UTF-8.
std::string Latin1ToUtf8(const std::string& text);
// Whether text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsUtf8(const std::string& text);

}  // namespace norvane
