// UTF-8, written in one place for every layer: the plug-in's own names, the
// settings file's UTF-16 and the Commander's Latin-1 channel paths.
#pragma once

#include <string>

namespace norvane {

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
