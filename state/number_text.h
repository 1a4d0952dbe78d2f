// Numbers read from text by the C library's rules, without its undefined
// behaviour and whatever locale the host process set: the Commander's values,
// the settings file's and the slash command's.
#pragma once

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

namespace norvane {

// White space as the C locale's isspace has it, whatever locale the host
// process set: every byte of every command passes here.
inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

namespace number_text_detail {
// Steps over a '+' or '-' at pos; true for '-'.
inline bool TakeSign(const std::string& text, std::size_t& pos) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
    return text[pos++] == '-';
}

// Steps over leading white space and a sign; true for '-'.
inline bool TakeSpaceAndSign(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && IsCSpace(text[pos])) ++pos;
    return TakeSign(text, pos);
}
}  // namespace number_text_detail

// atoi's rules without its undefined behaviour on overflow: leading
// whitespace, optional sign, digits; anything else gives 0. Inline: every
// command's "scHandler" is read with it.
inline std::int32_t ParseNumber(const std::string& text) {
    std::size_t pos = 0;
    const bool negative = number_text_detail::TakeSpaceAndSign(text, pos);
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        value = value * 10 + (text[pos] - '0');
        if (value > kLimit) value = kLimit;
        ++pos;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return value >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}

// atof's syntax read in the C locale whatever the process's locale: leading
// whitespace, optional sign, digits with an optional decimal point and
// exponent; 0 when the text does not begin with a number. Values beyond the
// float range are clamped to it.
float ParseFraction(const std::string& text);

}  // namespace norvane
