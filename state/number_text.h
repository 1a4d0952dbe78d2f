// Numbers read from text by the C library's rules, without its undefined
// behaviour and whatever locale the host process set: the Commander's values,
// the settings file's and the slash command's.
#pragma once

#include <cstdint>
#include <string>

namespace norvane {

// White space as the C locale's isspace has it, whatever locale the host
// process set: every byte of every command passes here.
inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi's rules without its undefined behaviour on overflow: leading
// whitespace, optional sign, digits; anything else gives 0.
std::int32_t ParseNumber(const std::string& text);

// atof's syntax read in the C locale whatever the process's locale: leading
// whitespace, optional sign, digits with an optional decimal point and
// exponent; 0 when the text does not begin with a number. Values beyond the
// float range are clamped to it.
float ParseFraction(const std::string& text);

}  // namespace norvane
